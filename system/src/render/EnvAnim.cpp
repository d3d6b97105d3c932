/*
 * Animates an environment's ambient colour, fog colour and fog range from keyframes. The keys may
 * belong to another animation: playing and recording go through Owner, while the environment
 * written to is this object's own. Several animations can thus drive different environments from
 * one set of keys. The keys owner is meant to be non-null, with the object itself standing for
 * unshared keys, and SetKeysOwner, Load and Copy restore that.
 */
#include "render/EnvAnim.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Env.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>

RndEnvAnim::RndEnvAnim() : mEnviron(this), mKeysOwner(this, this) {}

RndEnvAnim *RndEnvAnim::Owner() {
    RndEnvAnim *owner = mKeysOwner;
    ORV_ASSERT(owner);
    // Falls back to the object's own keys if the pointer is empty, so callers can use the result
    // without a check.
    return owner ? owner : this;
}

void RndEnvAnim::SetKeysOwner(RndEnvAnim *owner) { mKeysOwner = owner ? owner : this; }

Orv::Object *RndEnvAnim::AnimTarget() {
    RndEnviron *env = mEnviron;
    return env;
}

void RndEnvAnim::SetFrame(float frame, float blend) {
    // Stored before the environment check, so the current frame is kept up even with nothing to
    // animate.
    mFrame = frame;
    RndEnviron *env = mEnviron;
    if (!env) return;
    RndEnvAnim *owner = Owner();
    // Each keyed value moves the environment's by the blend's share of the way.
    Orv::Color c;
    if (owner->mAmbientColorKeys.At(frame, c)) {
        // With ambient red at 0.2, a key value of 0.6 and a blend of 0.25, red becomes 0.3. A
        // blend of 1 takes the key value as it is.
        if (blend != 1) Interp(env->AmbientColor(), c, blend, c);
        env->SetAmbientColor(c);
    }
    if (owner->mFogColorKeys.At(frame, c)) {
        if (blend != 1) Interp(env->FogColor(), c, blend, c);
        env->SetFogColor(c);
    }
    // Fog start and end travel as one key, start in x and end in y, so both change together.
    Vector2 range;
    if (owner->mFogRangeKeys.At(frame, range)) {
        if (blend != 1) Interp(Vector2(env->FogStart(), env->FogEnd()), range, blend, range);
        env->SetFogRange(range.x, range.y);
    }
}

float RndEnvAnim::EndFrame() {
    RndEnvAnim *owner = Owner();
    return std::max(owner->mFogColorKeys.LastFrame(), owner->mAmbientColorKeys.LastFrame());
}

// Records the environment's present values as keys at this frame. They go into the owner's tracks,
// so with shared keys the change shows in the other animations using that owner too.
void RndEnvAnim::SetKey(float frame) {
    RndEnviron *env = mEnviron;
    if (!env) return;
    RndEnvAnim *owner = Owner();
    owner->mFogColorKeys.Add(env->FogColor(), frame, true);
    owner->mFogRangeKeys.Add(Vector2(env->FogStart(), env->FogEnd()), frame, true);
    owner->mAmbientColorKeys.Add(env->AmbientColor(), frame, true);
}

void RndEnvAnim::Replace(Orv::Object *from, Orv::Object *to) {
    if (from != mKeysOwner.Target()) return;
    RndEnvAnim *other = dynamic_cast<RndEnvAnim *>(to);
    // Links to the replacement's own keys owner rather than to the replacement, which avoids a
    // chain: if it borrows its keys from a third animation, this one borrows from that third one
    // directly. A replacement that is null or of another type brings back this object's own keys.
    SetKeysOwner(other ? other->KeysOwner() : nullptr);
}

DataNode RndEnvAnim::Handle(DataArray *msg, bool warn) {
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndEnvAnim::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndAnimatable::SyncProperty(path, val, op);
}

void RndEnvAnim::Save(BinStream &s) {
    s << ENVANIM_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    // The fog tracks come last because Load reads them only from revisions 2 and 3 on; the order
    // must stay the same in both.
    s << mEnviron << mAmbientColorKeys << mKeysOwner << mFogColorKeys << mFogRangeKeys;
}

void RndEnvAnim::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > ENVANIM_REV) {
        TheDebug.Notify(MakeString("Can't load new EnvAnim"));
        return;
    }
    if (rev >= 4) Orv::Object::Load(s);
    RndAnimatable::Load(s);
    s >> mEnviron >> mAmbientColorKeys >> mKeysOwner;
    // An owner that could not be resolved becomes this object, so its own keys are played.
    if (!mKeysOwner) mKeysOwner = this;
    if (rev >= 2) s >> mFogColorKeys;
    if (rev >= 3) s >> mFogRangeKeys;
}

void RndEnvAnim::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndEnvAnim *a = dynamic_cast<const RndEnvAnim *>(from);
    ORV_ASSERT(a);
    if (!a) return;
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    mEnviron = a->mEnviron;
    // An instance shares the source's keys and copies none. The other copy types get their own set
    // below.
    if (type == Orv::kCopyInstance) {
        SetKeysOwner(a->mKeysOwner);
        return;
    }
    const RndEnvAnim *src = a->mKeysOwner ? a->mKeysOwner.Ptr() : a;
    // Read before the owner changes: the source may be this animation's own keys owner.
    Keys<Orv::Color, Orv::Color> fog = src->mFogColorKeys, ambient = src->mAmbientColorKeys;
    Keys<Vector2, Vector2> range = src->mFogRangeKeys;
    // From here SetKey edits this object's copies and no longer the source's keys.
    mKeysOwner = this;
    mFogColorKeys = fog;
    mAmbientColorKeys = ambient;
    mFogRangeKeys = range;
}
