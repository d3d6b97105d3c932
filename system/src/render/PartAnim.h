#pragma once
#include "math/Key.h"
#include "obj/ObjRef_p.h"
#include "render/Anim.h"

class RndParticleSys;

// Animates a particle system's emission: its start and end colours (a key moves the low colour
// and the high one follows at the width the range has), emit rate, speed, life and start size
// (ranges keyed as low and high). The keys played and recorded are those of its keys owner.
class RndParticleSysAnim : public RndAnimatable {
    ORV_CLASSNAME(ParticleSysAnim)
    ORV_SETTYPE(ParticleSysAnim)
    ORV_NEWOBJECT(RndParticleSysAnim)
public:
    static const int PARTANIM_REV = 3;

    RndParticleSysAnim();
    virtual ~RndParticleSysAnim() {}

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

    RndParticleSys *ParticleSys() const { return mParticleSys; }
    void SetParticleSys(RndParticleSys *p) { mParticleSys = p; }
    RndParticleSysAnim *KeysOwner() const { return mKeysOwner; }
    // None makes the animation its own keys owner.
    void SetKeysOwner(RndParticleSysAnim *owner) { mKeysOwner = owner ? owner : this; }
    Keys<Orv::Color, Orv::Color> &StartColorKeys() { return mStartColorKeys; }
    Keys<Orv::Color, Orv::Color> &EndColorKeys() { return mEndColorKeys; }
    Keys<Vector2, Vector2> &EmitRateKeys() { return mEmitRateKeys; }
    Keys<Vector2, Vector2> &SpeedKeys() { return mSpeedKeys; }
    Keys<Vector2, Vector2> &LifeKeys() { return mLifeKeys; }
    Keys<Vector2, Vector2> &StartSizeKeys() { return mStartSizeKeys; }

private:
    RndParticleSysAnim *Owner() { return mKeysOwner ? mKeysOwner.Ptr() : this; }

    ObjPtr<RndParticleSys> mParticleSys;
    Keys<Orv::Color, Orv::Color> mStartColorKeys;
    Keys<Orv::Color, Orv::Color> mEndColorKeys;
    Keys<Vector2, Vector2> mEmitRateKeys;
    ObjOwnerPtr<RndParticleSysAnim> mKeysOwner;
    Keys<Vector2, Vector2> mSpeedKeys;
    Keys<Vector2, Vector2> mLifeKeys;
    Keys<Vector2, Vector2> mStartSizeKeys;
};
