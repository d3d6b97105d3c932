/*
 * Plays keyed colours, emission rate, speed, life and start size onto a particle system's
 * settings. The keys may belong to another animation: playing, recording and the end frame go
 * through Owner(), while the target system is this object's own. SetFrame writes the emitter's
 * ranges and leaves the live particles alone, so new values show in particles born later. Saving
 * and loading handle this object's own key lists plus the reference to the owner, and Copy decides
 * between sharing the keys and duplicating them.
 */
#include "render/PartAnim.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Part.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <algorithm>

namespace {

// Weighted towards b: wb of 0 gives a, 1 gives b.
Orv::Color Mix(const Orv::Color &a, const Orv::Color &b, float wb) {
    float wa = 1 - wb;
    return Orv::Color(b.r * wb + a.r * wa, b.g * wb + a.g * wa, b.b * wb + a.b * wa, b.a * wb + a.a * wa);
}

// A colour range moved to the keyed low colour, its width kept.
void PlayColor(const Keys<Orv::Color, Orv::Color> &keys, float frame, float blend, Orv::Color &lo, Orv::Color &hi) {
    if (keys.empty()) return;
    KeyPlace at = keys.Place(frame);
    Orv::Color low = Mix(keys[at.prev].value, keys[at.next].value, at.r);
    // Keeps the current spread per channel: with red lo 0.2, hi 0.5 and a keyed low of 0.6, high
    // becomes 0.9. A blend of 0.5 then gives 0.4 and 0.7. Both ends are worked out in locals,
    // because lo and hi are still needed until the end.
    Orv::Color high(low.r + hi.r - lo.r, low.g + hi.g - lo.g, low.b + hi.b - lo.b, low.a + hi.a - lo.a);
    if (blend != 1) {
        low = Mix(lo, low, blend);
        high = Mix(hi, high, blend);
    }
    lo = low;
    hi = high;
}

void PlayRange(const Keys<Vector2, Vector2> &keys, float frame, float blend, Vector2 &range) {
    Vector2 v;
    if (!keys.At(frame, v)) return;
    // Goes part of the way from the current range to the keyed one: (1, 2) towards (3, 6) at blend
    // 0.5 gives (2, 4).
    if (blend != 1) v = range + (v - range) * blend;
    range = v;
}

}

RndParticleSysAnim::RndParticleSysAnim() : mParticleSys(this), mKeysOwner(this, this) {}

Orv::Object *RndParticleSysAnim::AnimTarget() {
    RndParticleSys *p = mParticleSys;
    return p;
}

void RndParticleSysAnim::SetFrame(float frame, float blend) {
    mFrame = frame;
    RndParticleSys *p = mParticleSys;
    if (!p) return;
    RndParticleSysAnim *o = Owner();
    PlayColor(o->mStartColorKeys, frame, blend, p->mStartColorLow, p->mStartColorHigh);
    PlayColor(o->mEndColorKeys, frame, blend, p->mEndColorLow, p->mEndColorHigh);
    PlayRange(o->mEmitRateKeys, frame, blend, p->mEmitRate);
    PlayRange(o->mSpeedKeys, frame, blend, p->mSpeed);
    PlayRange(o->mLifeKeys, frame, blend, p->mLife);
    PlayRange(o->mStartSizeKeys, frame, blend, p->mStartSize);
}

// The latest last frame among the owner's six tracks, so playback lasts until the longest one has
// ended.
float RndParticleSysAnim::EndFrame() {
    RndParticleSysAnim *o = Owner();
    return std::max({o->mStartColorKeys.LastFrame(), o->mEndColorKeys.LastFrame(), o->mEmitRateKeys.LastFrame(),
                     o->mSpeedKeys.LastFrame(), o->mLifeKeys.LastFrame(), o->mStartSizeKeys.LastFrame()});
}

// Records the system's present settings into the owner's lists, so other animations sharing those
// keys change too. For colours just the low end is stored, as PlayColor derives the high end from
// the spread at playback.
void RndParticleSysAnim::SetKey(float frame) {
    RndParticleSys *p = mParticleSys;
    if (!p) return;
    RndParticleSysAnim *o = Owner();
    o->mStartColorKeys.Add(p->mStartColorLow, frame, true);
    o->mEndColorKeys.Add(p->mEndColorLow, frame, true);
    o->mEmitRateKeys.Add(p->mEmitRate, frame, true);
    o->mSpeedKeys.Add(p->mSpeed, frame, true);
    o->mLifeKeys.Add(p->mLife, frame, true);
    o->mStartSizeKeys.Add(p->mStartSize, frame, true);
}

void RndParticleSysAnim::Replace(Orv::Object *from, Orv::Object *to) {
    if (from != mKeysOwner.Target()) return;
    RndParticleSysAnim *other = dynamic_cast<RndParticleSysAnim *>(to);
    // Takes the replacement's own keys owner and not the replacement itself, which avoids a chain
    // of borrowers. A replacement of another type counts as null.
    SetKeysOwner(other ? other->KeysOwner() : nullptr);
}

DataNode RndParticleSysAnim::Handle(DataArray *msg, bool warn) {
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndParticleSysAnim::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndAnimatable::SyncProperty(path, val, op);
}

// The order of fields is the record format and must match Load, including mKeysOwner between the
// rate and speed keys.
void RndParticleSysAnim::Save(BinStream &s) {
    s << PARTANIM_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    s << mParticleSys << mStartColorKeys << mEndColorKeys << mEmitRateKeys << mKeysOwner << mSpeedKeys << mLifeKeys
      << mStartSizeKeys;
}

void RndParticleSysAnim::Load(BinStream &s) {
    int rev;
    s >> rev;
    // A newer record is given up right after its revision number; the rest stays unread in the
    // stream.
    if (rev > PARTANIM_REV) {
        TheDebug.Notify(MakeString("Can't load new ParticleSysAnim"));
        return;
    }
    if (rev >= 3) Orv::Object::Load(s);
    RndAnimatable::Load(s);
    s >> mParticleSys >> mStartColorKeys >> mEndColorKeys;
    Keys<float, float> oldRate;
    if (rev >= 2) {
        s >> mEmitRateKeys;
    } else {
        s >> oldRate;
    }
    s >> mKeysOwner;
    if (!mKeysOwner) mKeysOwner = this;
    if (rev >= 2) {
        s >> mSpeedKeys >> mLifeKeys >> mStartSizeKeys;
        return;
    }
    // The first records kept one rate, the high end a ratio of it.
    float ratio = 1;
    if (rev == 1) s >> ratio;
    mEmitRateKeys.clear();
    // Revision 1 with rate 4 and ratio 1.5 becomes the range (4, 6); revision 0 has no ratio, so
    // both ends are equal. Frames are kept.
    for (const Key<float> &k : oldRate) mEmitRateKeys.push_back(Key<Vector2>(Vector2(k.value, k.value * ratio), k.frame));
}

void RndParticleSysAnim::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndParticleSysAnim *a = dynamic_cast<const RndParticleSysAnim *>(from);
    ORV_ASSERT(a);
    if (!a) return;
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    mParticleSys = a->mParticleSys;
    const RndParticleSysAnim *owner = a->mKeysOwner ? a->mKeysOwner.Ptr() : a;
    // An instance shares the source's keys. A merge shares them only if the source was itself
    // borrowing; otherwise the keys are duplicated below.
    if (type == Orv::kCopyInstance || (type == Orv::kCopyMerge && owner != a)) {
        SetKeysOwner(const_cast<RndParticleSysAnim *>(owner));
        return;
    }
    // The source borrows from this very object, so the keys are already here.
    if (owner == this) return;
    // Owning the duplicated keys keeps later SetKey calls from reaching the source's lists.
    mKeysOwner = this;
    mStartColorKeys = owner->mStartColorKeys;
    mEndColorKeys = owner->mEndColorKeys;
    mEmitRateKeys = owner->mEmitRateKeys;
    mSpeedKeys = owner->mSpeedKeys;
    mLifeKeys = owner->mLifeKeys;
    mStartSizeKeys = owner->mStartSizeKeys;
}
