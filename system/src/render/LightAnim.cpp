/*
 * Plays a colour track onto a light and records the light's colour back into it. Sampling, keying
 * and the end frame go through Owner(), so an animation that borrows another's keys reads and
 * changes that other's track. Replacing, loading, copying and the copy_keys message decide whose
 * track that is, and leave a null owner meaning the object itself.
 */
#include "render/LightAnim.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Lit.h"
#include "render/Utl.h"
#include "utl/MakeString.h"

RndLightAnim::RndLightAnim() : mLight(this), mKeysOwner(this, this) {}

Orv::Object *RndLightAnim::AnimTarget() {
    RndLight *light = mLight;
    return light;
}

// The frame is stored even without a light. When the track yields no colour, the light keeps the
// one it has.
void RndLightAnim::SetFrame(float frame, float blend) {
    mFrame = frame;
    RndLight *light = mLight;
    if (!light) return;
    Orv::Color c;
    if (!Owner()->mColorKeys.At(frame, c)) return;
    // A partial blend mixes the key with the light's present colour: key red 1, present red 0.2
    // and blend 0.25 give 1 * 0.25 + 0.2 * 0.75 = 0.4.
    if (blend != 1) {
        const Orv::Color &now = light->GetColor();
        float s = 1 - blend;
        c.Set(c.r * blend + now.r * s, c.g * blend + now.g * s, c.b * blend + now.b * s, c.a * blend + now.a * s);
    }
    light->SetColor(c);
}

float RndLightAnim::EndFrame() { return Owner()->mColorKeys.LastFrame(); }

void RndLightAnim::SetKey(float frame) {
    RndLight *light = mLight;
    if (light) Owner()->mColorKeys.Add(light->GetColor(), frame, true);
}

// A replacement light animation hands over its own keys owner, not itself, because Owner() follows
// one link and no further. Anything else, null included, makes this animation its own owner.
void RndLightAnim::Replace(Orv::Object *from, Orv::Object *to) {
    if (from != mKeysOwner.Target()) return;
    RndLightAnim *other = dynamic_cast<RndLightAnim *>(to);
    SetKeysOwner(other ? other->KeysOwner() : nullptr);
}

DataNode RndLightAnim::OnCopyKeys(DataArray *msg) {
    RndLightAnim *from = dynamic_cast<RndLightAnim *>(msg->GetObj(2));
    float factor = msg->Float(3);
    if (!from) {
        TheDebug.Notify(MakeString("%s: copy_keys needs a light animation", PathName(this)));
        return DataNode(0);
    }
    // Taken by value before ownership changes: the source may be this object or share its track,
    // and scaling must not alter the source's keys.
    Keys<Orv::Color, Orv::Color> keys = from->Owner()->mColorKeys;
    for (Key<Orv::Color> &k : keys) {
        Orv::Color &c = k.value;
        c.Set(c.r * factor, c.g * factor, c.b * factor, c.a * factor);
    }
    mKeysOwner = this;
    mColorKeys = keys;
    return DataNode(0);
}

DataNode RndLightAnim::Handle(DataArray *msg, bool warn) {
    static Symbol copy_keys("copy_keys");
    if (msg->Sym(1) == copy_keys) return OnCopyKeys(msg);
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndLightAnim::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndAnimatable::SyncProperty(path, val, op);
}

void RndLightAnim::Save(BinStream &s) {
    s << LIGHTANIM_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    s << mLight << mColorKeys << mKeysOwner;
}

void RndLightAnim::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > LIGHTANIM_REV) {
        TheDebug.Notify(MakeString("Can't load new LightAnim"));
        return;
    }
    if (rev >= 2) Orv::Object::Load(s);
    RndAnimatable::Load(s);
    s >> mLight;
    // The first records kept two more colour tracks, no longer played.
    Keys<Orv::Color, Orv::Color> dropped;
    if (rev == 0) s >> dropped;
    s >> mColorKeys;
    if (rev == 0) s >> dropped;
    s >> mKeysOwner;
    if (!mKeysOwner) mKeysOwner = this;
}

void RndLightAnim::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndLightAnim *a = dynamic_cast<const RndLightAnim *>(from);
    ORV_ASSERT(a);
    if (!a) return;
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    mLight = a->mLight;
    const RndLightAnim *owner = a->mKeysOwner ? a->mKeysOwner.Ptr() : a;
    // An instance shares the source's keys. A merge shares them only if the source itself borrows,
    // and otherwise falls through to a copy of its own.
    if (type == Orv::kCopyInstance || (type == Orv::kCopyMerge && owner != a)) {
        SetKeysOwner(const_cast<RndLightAnim *>(owner));
        return;
    }
    Keys<Orv::Color, Orv::Color> keys = owner->mColorKeys;
    mKeysOwner = this;
    mColorKeys = keys;
}
