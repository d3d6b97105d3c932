/*
 * Turns a clip's stored keyframes into bone values for a given frame. The three sample sets share
 * one memory block: their headers tell how much each needs, Allocate() makes the block and points
 * the sets into it, and only then can sample data be read or copied in. The facing set keeps
 * offsets into the full set instead, so its Set() must run again whenever that set's channels
 * change. In play, ScaleAdd() converts the frame to a fraction of the clip and adds all four sets
 * to the target bones.
 */
#include "char/CharClipSamples.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

int gVer = CharClipSamples::CLIP_SAMPLES_REV;

const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;
const float kHalfPi = 1.5707964f;

float Wrap(float d) {
    // fmod keeps the sign of its argument, hence the two cases below: an angle of 4 becomes 0.858
    // - 3.142 = -2.283, and -4 becomes 2.283.
    float t = std::fmod(d + kPi, kTwoPi);
    return t < 0 ? t + kPi : t - kPi;
}

// NaN fails the first test and gives 0.
float Clamp01(float f) { return f >= 0 ? (f > 1 ? 1 : f) : 0; }

}

void CharClipSamples::FacingSet::Set() {
    ClearBones();
    mRotOffset = -1;
    static Symbol facingPos("bone_facing.pos"), facingRot("bone_facing.rotz"), deltaPos("bone_facing_delta.pos"),
        deltaRot("bone_facing_delta.rotz");
    mPosOffset = mSamples.FindOffset(facingPos);
    // Without a position channel the set stays empty, even if there is a rotation, and
    // EvaluateFacing() does nothing.
    if (mPosOffset < 0) return;
    std::vector<Symbol> names{deltaPos};
    mRotOffset = mSamples.FindOffset(facingRot);
    if (mRotOffset >= 0) names.push_back(deltaRot);
    AddBones(names);
}

void CharClipSamples::FacingSet::EvaluateFacing(CharBones &target, float weight, float from, float to) {
    if (mBones.empty()) return;
    // Fractions outside the clip are held to its ends, so a step that reaches back past the start
    // counts only from the start.
    from = Clamp01(from);
    to = Clamp01(to);
    Vector3 p1, p0;
    mSamples.EvaluateChannel(&p1, mPosOffset, to);
    mSamples.EvaluateChannel(&p0, mPosOffset, from);
    Vector3 &d = *(Vector3 *)mStart[TYPE_POS];
    d.Set(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    if (mRotOffset >= 0) {
        float r1 = 0, r0 = 0;
        mSamples.EvaluateChannel(&r1, mRotOffset, to);
        mSamples.EvaluateChannel(&r0, mRotOffset, from);
        *(float *)mStart[TYPE_ROTZ] = Wrap(r1 - r0);
        // c and s are the cosine and sine of -r0. If the clip faces a quarter turn at `from`, a
        // move of (0, 1) becomes (1, 0) in that facing's own frame.
        float c = Sine(-r0 + kHalfPi), s = Sine(-r0);
        float x = d.x, y = d.y;
        d.x = x * c - y * s;
        d.y = x * s + y * c;
    }
    ScaleAdd(target, weight);
}

CharClipSamples::CharClipSamples() : mFacing(mFull), mSamplesSize(0), mSamplesData(nullptr) {}

CharClipSamples::~CharClipSamples() { FreeSamples(); }

void CharClipSamples::FreeSamples() {
    MemFree(mSamplesData);
    mSamplesData = nullptr;
    mSamplesSize = 0;
    // The sets point into the block, so they are detached when it goes.
    mFull.Allocate(nullptr);
    mOne.Allocate(nullptr);
    mDelta.Allocate(nullptr);
}

float CharClipSamples::Fraction(float frame) const {
    float span = mEndFrame - mStartFrame;
    if (span == 0) span = 1;
    return (frame - mStartFrame) / span;
}

void CharClipSamples::SetRelative(bool b) {
    if (b == mRelative) return;
    mRelative = b;
    if (b) {
        Relativize();
    } else {
        // Samples made relative cannot be turned back, so the flag returns to true.
        TheDebug.Notify(MakeString("%s cannot de-relativize clip, must reexport", PathName(this)));
        mRelative = true;
    }
}

void CharClipSamples::Relativize() {
    if (mFull.Compression()) TheDebug.Notify(MakeString("%s relativizing compressed clip, should reexport", PathName(this)));
    ORV_ASSERT_MSG(mRelative, "mRelative");
    mFull.Relativize();
    mDelta.Relativize();
    mOne.Relativize();
}

float CharClipSamples::SamplesPerSec() {
    float length = mEndFrame - mStartFrame;
    // A clip of no length has no rate.
    if (length == 0 || mFramesPerSec == 0) return 0;
    // For example, 60 frames at 30 per second last 2 seconds, and 30 samples then make 15 per
    // second.
    return (float)mFull.NumSamples() / (length / mFramesPerSec);
}

void CharClipSamples::StuffBones(std::list<Symbol> &bones) {
    mFull.ListBones(bones);
    mOne.ListBones(bones);
    mDelta.ListBones(bones);
    mFacing.ListBones(bones);
}

void CharClipSamples::StuffBones(CharBones &bones) {
    std::list<Symbol> names;
    StuffBones(names);
    bones.AddBones(names);
}

void CharClipSamples::ScaleAdd(CharBones &bones, float weight, float frame, float dframe) {
    // The constant channels are read from sample 0 whatever the frame.
    mOne.ScaleAddSample(bones, weight, 0);
    float span = mEndFrame - mStartFrame;
    ORV_ASSERT_MSG(span >= 0, "deltaFrame >= 0");
    if (span == 0) span = 1;
    float to = (frame - mStartFrame) / span;
    mFull.ScaleAddFrac(bones, weight, to);
    // With frames 0 to 10, frame 4 and a step of 1, `to` is 0.4 and `from` is 0.3; the delta and
    // facing sets add the motion between the two.
    float from = to - dframe / span;
    mDelta.EvaluateDelta(bones, weight, from, to);
    mFacing.EvaluateFacing(bones, weight, from, to);
}

void CharClipSamples::ScaleDown(CharBones &bones, float scale) {
    mFull.ScaleDown(bones, scale);
    mOne.ScaleDown(bones, scale);
    mDelta.ScaleDown(bones, scale);
    mFacing.ScaleDown(bones, scale);
}

void CharClipSamples::Rotate(CharBones &bones, float frame) {
    float f = Clamp01(Fraction(frame));
    mFull.RotateFrac(bones, f);
    mOne.RotateFrac(bones, 0);
    mDelta.RotateFrac(bones, f);
}

int CharClipSamples::AllocSize() { return CharClip::AllocSize() + mSamplesSize + (int)sizeof(CharClipSamples); }

void *CharClipSamples::GetChannel(Symbol name) {
    // The handle is the channel's offset plus 1, so that offset 0 differs from null. Offsets in
    // mOne are counted on from the end of mFull: if that has a total size of 64, offset 8 in mOne
    // gives 73. A handle holds only while the sets keep their layout.
    int off = mFull.FindOffset(name);
    if (off >= 0) return (void *)(intptr_t)(1 + off);
    off = mOne.FindOffset(name);
    if (off >= 0) return (void *)(intptr_t)(1 + mFull.TotalSize() + off);
    return nullptr;
}

void CharClipSamples::EvaluateChannel(void *out, const void *channel, float frame) {
    // Undoes GetChannel(): 73 becomes 72, which lies past the 64 of mFull and leaves 8 for mOne. A
    // null handle becomes -1 and leaves `out` untouched.
    intptr_t h = (intptr_t)channel - 1;
    if (h < 0) return;
    float f = Clamp01(Fraction(frame));
    if (h < mFull.TotalSize()) {
        mFull.EvaluateChannel(out, (int)h, f);
        return;
    }
    intptr_t h2 = h - mFull.TotalSize();
    if (h2 >= mOne.TotalSize()) {
        ORV_FAIL("Could not find offset %d %d in %s\n", (int)h, (int)h2, Name());
        return;
    }
    mOne.EvaluateChannel(out, (int)h2, f);
}

void CharClipSamples::SetInterp(bool b) {
    mFull.SetInterp(b);
    mDelta.SetInterp(b);
}

void CharClipSamples::Allocate() {
    ORV_ASSERT_MSG(mSamplesData == nullptr, "mSamplesData == NULL");
    FreeSamples();
    // Added up in 64 bits, so that a sum past the int range is caught; the sets then stay without
    // memory.
    int64_t size = (int64_t)mFull.AllocateSize() + mOne.AllocateSize() + mDelta.AllocateSize();
    if (size > INT32_MAX) {
        ORV_FAIL("%s: samples of %lld bytes", PathName(this), (long long)size);
        return;
    }
    mSamplesSize = (int)size;
    if (mSamplesSize > 0) {
        mSamplesData = (char *)MemAlloc(mSamplesSize, "CharClipSamples", 16);
        memset(mSamplesData, 0, mSamplesSize);
    }
    // Each call returns where the next set begins. Copy() relies on this fixed order when it
    // copies the block whole.
    char *p = mFull.Allocate(mSamplesData);
    p = mOne.Allocate(p);
    mDelta.Allocate(p);
}

DataNode CharClipSamples::Handle(DataArray *msg, bool warn) {
    DataNode r = CharClip::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharClipSamples::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol interp("interp"), full("full"), one("one");
    Symbol name = path->Sym(0);
    if (name == interp) {
        if (op == kPropGet) {
            val = DataNode(GetInterp() ? 1 : 0);
        } else if (op == kPropSet) {
            SetInterp(val.Int() != 0);
        }
        return true;
    }
    if (name == full) return mFull.PropSync(val, path, 1, op);
    if (name == one) return mOne.PropSync(val, path, 1, op);
    return CharClip::SyncProperty(path, val, op);
}

void CharClipSamples::Save(BinStream &s) {
    s << CLIP_SAMPLES_REV;
    CharClip::Save(s);
    // The headers all come before the data, because Load() has to size the block from them before
    // it can read samples.
    mFull.SaveHeader(s);
    mOne.SaveHeader(s);
    mDelta.SaveHeader(s);
    mFull.SaveData(s);
    mOne.SaveData(s);
    mDelta.SaveData(s);
}

void CharClipSamples::Load(BinStream &s) {
    s >> gVer;
    CharBonesSamples::SetVer(gVer);
    int rev = gVer;
    // Whatever the record holds replaces what the clip held.
    FreeSamples();
    // Emptied first, so that a record LoadClip() refuses leaves the clip without channels instead
    // of with its old ones.
    mFull.Set(std::vector<Symbol>(), 0, false);
    mOne.Set(std::vector<Symbol>(), 0, false);
    mDelta.Set(std::vector<Symbol>(), 0, false);
    mFacing.Set();
    if (!LoadClip(s)) return;
    const char *name = Name() ? Name() : "clip";
    mFull.LoadHeader(s, name);
    mOne.LoadHeader(s, name);
    // Records before revision 8 have no delta set, and mDelta stays empty.
    if (rev >= 8) mDelta.LoadHeader(s, name);
    Allocate();
    mFull.LoadData(s);
    mOne.LoadData(s);
    if (rev >= 8) mDelta.LoadData(s);
    if (!mFull.Bones().empty() && mFull.NumSamples() == 0) {
        TheDebug.Notify(MakeString("%s has no samples in mFull but %d channels\n", name, (int)mFull.Bones().size()));
    }
    if (mEndFrame == mStartFrame && mFull.NumSamples() >= 2) {
        TheDebug.Notify(MakeString("%s has endframe == startframe == %.3f but %d samples!\n", name, mStartFrame,
                                   mFull.NumSamples()));
    }
    mFacing.Set();
}

void CharClipSamples::Copy(const Orv::Object *from, Orv::CopyType type) {
    CharClip::Copy(from, type);
    const CharClipSamples *c = dynamic_cast<const CharClipSamples *>(from);
    // Copying a clip onto itself would free the samples before they are read.
    if (!c || c == this) return;
    FreeSamples();
    mFull.Set(c->mFull);
    mOne.Set(c->mOne);
    mDelta.Set(c->mDelta);
    mFacing.Set();
    Allocate();
    ORV_ASSERT_MSG(mSamplesSize == c->mSamplesSize, "mSamplesSize == c->mSamplesSize");
    if (mSamplesData && c->mSamplesData && mSamplesSize == c->mSamplesSize) memcpy(mSamplesData, c->mSamplesData, mSamplesSize);
}
