/*
 * Declares an animation that drives one light's colour and can lend its keys to others or borrow
 * theirs. Playback and keying resolve the track through the keys owner.
 */
#pragma once
#include "math/Key.h"
#include "obj/ObjRef_p.h"
#include "render/Anim.h"

class RndLight;

// Animates a light's colour from one key track, the track of its keys owner (itself unless it
// shares another's).
class RndLightAnim : public RndAnimatable {
    ORV_CLASSNAME(LightAnim)
    ORV_SETTYPE(LightAnim)
    ORV_NEWOBJECT(RndLightAnim)
public:
    static const int LIGHTANIM_REV = 2;

    RndLightAnim();
    virtual ~RndLightAnim() {}

    void SetFrame(float frame, float blend) override;
    float EndFrame() override;
    Orv::Object *AnimTarget() override;
    void SetKey(float frame) override;

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    RndLight *Light() const { return mLight; }
    void SetLight(RndLight *light) { mLight = light; }
    RndLightAnim *KeysOwner() const { return mKeysOwner; }
    // None makes the animation its own keys owner.
    void SetKeysOwner(RndLightAnim *owner) { mKeysOwner = owner ? owner : this; }
    Keys<Orv::Color, Orv::Color> &ColorKeys() { return mColorKeys; }

private:
    // Falls back to this object when the owner reference is empty. It takes a single step, so the
    // owner set should be one that holds its own keys.
    RndLightAnim *Owner() { return mKeysOwner ? mKeysOwner.Ptr() : this; }
    DataNode OnCopyKeys(DataArray *msg);

    ObjPtr<RndLight> mLight;
    // Left unused by playback while another animation owns the keys; ColorKeys() still returns
    // this track, not the owner's.
    Keys<Orv::Color, Orv::Color> mColorKeys;
    ObjOwnerPtr<RndLightAnim> mKeysOwner;
};
