/*
 * Maps the filter's own frame onto a target animatable's frames and passes the result on. SetFrame
 * applies Scale and FrameOffset and then the clamp, wrap or bounce, while StartFrame and EndFrame
 * run the mapping backwards so that a task knows how long to play the filter. The script, load and
 * copy paths all set the target through SetTarget, which keeps the chain of targets from leading
 * back to the filter.
 */
#include "render/AnimFilter.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <cmath>

RndAnimFilter::RndAnimFilter()
    : mAnim(this), mPeriod(0), mStart(0), mEnd(0), mScale(1), mOffset(0), mType(kRange) {}

// A target that led back here would make SetFrame call itself without end. Null is accepted and
// clears the target.
bool RndAnimFilter::SetTarget(RndAnimatable *anim) {
    if (anim && LeadsBack(this, anim)) return false;
    mAnim = anim;
    return true;
}

// Clearing the target leaves the rate and the range as they were.
bool RndAnimFilter::SetAnim(RndAnimatable *anim) {
    if (!SetTarget(anim)) return false;
    if (anim) {
        mRate = anim->Rate();
        mStart = anim->StartFrame();
        mEnd = anim->EndFrame();
    }
    return true;
}

// A period overrides the stored scale: a range of 0 to 60 with period 4 at 30 frames a unit gives
// 60 / 120 = 0.5. The subtraction makes a backward range negative by itself; without a period the
// sign is added here.
float RndAnimFilter::Scale() {
    if (mPeriod != 0) return (mEnd - mStart) / (mPeriod * FramesPerUnit());
    return mStart > mEnd ? -mScale : mScale;
}

// For a range of 60 to 0 with scale 1 and offset 0 this gives 60, so frame 0 lands on 60 and frame
// 60 on 0.
float RndAnimFilter::FrameOffset() { return mStart > mEnd ? mOffset + (mStart - mEnd) : mOffset; }

void RndAnimFilter::SetFrame(float frame, float blend) {
    mFrame = frame;
    if (!mAnim) return;
    float g = frame * Scale() + FrameOffset();
    // The range may run backwards, so the limits are put in order before clamping or wrapping.
    float lo = mStart < mEnd ? mStart : mEnd, hi = mStart < mEnd ? mEnd : mStart;
    float range = hi - lo;
    switch (mType) {
    case kLoop:
        g = LoopFrame(g, lo, hi);
        break;
    case kRange:
        g = g < lo ? lo : g > hi ? hi : g;
        break;
    case kPingPong:
        // Nothing to bounce within: the one frame there is.
        if (range == 0) {
            g = mStart;
        } else {
            // Counted in floats: a frame far out must not overflow an integer.
            float n = std::floor((g - lo) / range);
            // Folds the frame into the first pass, then mirrors it on odd passes: in 0 to 10,
            // frame 13 has n = 1, becomes 3 and ends at 7.
            g -= n * range;
            if (std::fmod(n, 2.0f) != 0) g = mStart + mEnd - g;
        }
        break;
    default:
        break;
    }
    mAnim->SetFrame(g, blend);
}

// Solves the mapping for the filter's frame: with start 10, end 50, scale 2 and offset 10 the
// filter runs from 0 to 20. A zero scale is replaced by 1 to avoid the division by zero.
float RndAnimFilter::StartFrame() {
    if (!mAnim) return 0;
    float s = Scale();
    return (mStart - FrameOffset()) / (s != 0 ? s : 1);
}

float RndAnimFilter::EndFrame() {
    if (!mAnim) return 0;
    float s = Scale();
    float end = (mEnd - FrameOffset()) / (s != 0 ? s : 1);
    // The way back needs as many frames again: a range of 0 to 10 at scale 1 ends at 20.
    return mType == kPingPong ? end * 2 : end;
}

void RndAnimFilter::ListAnimChildren(std::list<RndAnimatable *> &children) {
    if (mAnim) children.push_back(mAnim);
}

// Lists the animatables in the given directory that could become the target. The filter itself and
// those that contain it are left out, and a null entry closes the list.
DataNode RndAnimFilter::OnSafeAnims(DataArray *msg) {
    ObjectDir *dir = dynamic_cast<ObjectDir *>(msg->GetObj(2));
    DataArray *result = new DataArray(512);
    int n = 0;
    for (ObjDirItr<RndAnimatable> it(dir, true); it != nullptr; ++it) {
        RndAnimatable *candidate = it;
        if (candidate == this || AnimContains(candidate, this)) continue;
        // Room for the candidate and the closing null entry.
        if (n + 1 >= result->Size()) result->Resize(result->Size() * 2);
        result->Node(n++) = DataNode(candidate);
    }
    result->Node(n++) = DataNode((Orv::Object *)nullptr);
    result->Resize(n);
    DataNode ret(result, kDataArray);
    result->Release();
    return ret;
}

// The base handlers run with warn off, so an unknown message is warned about just once, at the
// end.
DataNode RndAnimFilter::Handle(DataArray *msg, bool warn) {
    static Symbol safe_anims("safe_anims");
    if (msg->Sym(1) == safe_anims) return OnSafeAnims(msg);
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndAnimFilter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol anim("anim"), scale("scale"), offset("offset"), period("period"), start("start"), end("end"),
        type("type");
    Symbol name = path->Sym(0);
    if (name == anim) {
        ORV_ASSERT(path->Size() == 1 && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode(AnimTarget());
        } else {
            // This also overwrites the rate, start and end, so a script that wants its own range
            // has to set it after anim.
            SetAnim(dynamic_cast<RndAnimatable *>(val.GetObj()));
        }
        return true;
    }
    if (name == scale) {
        bool ret = PropSync(mScale, val, path, 1, op);
        // The stored scale is a magnitude; the direction comes from the order of start and end.
        if (op != kPropGet) mScale = std::fabs(mScale);
        return ret;
    }
    if (name == offset) return PropSync(mOffset, val, path, 1, op);
    if (name == period) return PropSync(mPeriod, val, path, 1, op);
    if (name == start) return PropSync(mStart, val, path, 1, op);
    if (name == end) return PropSync(mEnd, val, path, 1, op);
    if (name == type) return PropSync(mType, val, path, 1, op);
    return RndAnimatable::SyncProperty(path, val, op);
}

void RndAnimFilter::Save(BinStream &s) {
    s << ANIMFILTER_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    s << mAnim;
    s << mScale << mOffset << mStart << mEnd << mType << mPeriod;
}

void RndAnimFilter::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > ANIMFILTER_REV) {
        TheDebug.Notify(MakeString("Can't load new AnimFilter"));
        return;
    }
    Orv::Object::Load(s);
    RndAnimatable::Load(s);
    ObjPtr<RndAnimatable> target(this);
    s >> target;
    // SetAnim would replace the rate just read with the target's. A refused target leaves none,
    // not the previous one.
    if (!SetTarget(target)) mAnim = nullptr;
    s >> mScale >> mOffset >> mStart >> mEnd;
    if (rev >= 1) {
        s >> mType >> mPeriod;
    } else {
        // Revision 0 has a loop flag in place of the type and holds no period, so mPeriod keeps
        // its value.
        unsigned char loop;
        s >> loop;
        mType = loop ? kLoop : kRange;
    }
}

void RndAnimFilter::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    const RndAnimFilter *f = dynamic_cast<const RndAnimFilter *>(from);
    // A merge stops here with the frame and rate already copied, but keeps its own mapping and
    // target.
    if (!f || type == Orv::kCopyMerge) return;
    mScale = f->mScale;
    mOffset = f->mOffset;
    mStart = f->mStart;
    mEnd = f->mEnd;
    mType = f->mType;
    mPeriod = f->mPeriod;
    if (!SetTarget(f->mAnim)) mAnim = nullptr;
}
