#pragma once
#include "math/Key.h"
#include "obj/ObjRef_p.h"
#include "render/Anim.h"

class RndEnviron;

// Animates an environment's ambient colour, fog colour and fog range from key tracks. The
// tracks played are those of its keys owner, itself unless it shares another's.
class RndEnvAnim : public RndAnimatable {
    ORV_CLASSNAME(EnvAnim)
    ORV_SETTYPE(EnvAnim)
    ORV_NEWOBJECT(RndEnvAnim)
public:
    static const int ENVANIM_REV = 4;

    RndEnvAnim();
    virtual ~RndEnvAnim() {}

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

    RndEnviron *Environ() const { return mEnviron; }
    void SetEnviron(RndEnviron *env) { mEnviron = env; }
    RndEnvAnim *KeysOwner() const { return mKeysOwner; }
    // None makes the animation its own keys owner.
    void SetKeysOwner(RndEnvAnim *owner);
    Keys<Orv::Color, Orv::Color> &FogColorKeys() { return mFogColorKeys; }
    Keys<Vector2, Vector2> &FogRangeKeys() { return mFogRangeKeys; }
    Keys<Orv::Color, Orv::Color> &AmbientColorKeys() { return mAmbientColorKeys; }

private:
    // The owner whose tracks are played; this one should the reference ever be empty.
    RndEnvAnim *Owner();

    ObjPtr<RndEnviron> mEnviron;
    Keys<Orv::Color, Orv::Color> mFogColorKeys;
    Keys<Vector2, Vector2> mFogRangeKeys;
    Keys<Orv::Color, Orv::Color> mAmbientColorKeys;
    ObjOwnerPtr<RndEnvAnim> mKeysOwner;
};
