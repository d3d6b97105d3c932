/*
 * Ties a camera reference to a track of float keys and to the animation whose track counts. The
 * private Owner() picks the track to play or edit, with this object standing in when no owner is
 * set.
 */
#pragma once
#include "math/Key.h"
#include "obj/ObjRef_p.h"
#include "render/Anim.h"

class RndCam;

// Animates a camera's vertical field of view from one key track, the track of its keys owner
// (itself unless it shares another's).
class RndCamAnim : public RndAnimatable {
    ORV_CLASSNAME(CamAnim)
    ORV_SETTYPE(CamAnim)
    ORV_NEWOBJECT(RndCamAnim)
public:
    // Goes up with the layout that Save writes, since Load refuses a record with a greater number.
    static const int CAMANIM_REV = 2;

    RndCamAnim();
    virtual ~RndCamAnim() {}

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

    RndCam *Cam() const { return mCam; }
    void SetCam(RndCam *cam) { mCam = cam; }
    RndCamAnim *KeysOwner() const { return mKeysOwner; }
    Keys<float, float> &FovKeys() { return mFovKeys; }

private:
    RndCamAnim *Owner() { return mKeysOwner ? mKeysOwner.Ptr() : this; }

    ObjPtr<RndCam> mCam;
    // Kept and saved even while another animation's track is in use; FovKeys() hands out this one,
    // not the owner's.
    Keys<float, float> mFovKeys;
    ObjOwnerPtr<RndCamAnim> mKeysOwner;
};
