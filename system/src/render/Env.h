#pragma once
#include "math/Color.h"
#include "obj/ObjPtrList.h"
#include "obj/Object.h"

class RndLight;

// A lighting environment: the lights that light what is drawn under it, ambient light, linear
// fog and a distance fade. Directories and groups select theirs around their drawing; one
// environment is current at a time.
class RndEnviron : public virtual Orv::Object {
    ORV_CLASSNAME(Environ)
    ORV_SETTYPE(Environ)
    ORV_NEWOBJECT(RndEnviron)
public:
    static const int ENVIRON_REV = 5;

    RndEnviron();
    virtual ~RndEnviron();

    // The back end's override loads the environment into its state, then calls this.
    virtual void Select() { sCurrent = this; }

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    void AddLight(RndLight *light);
    void RemoveLight(RndLight *light);

    const ObjPtrList<RndLight> &Lights() const { return mLights; }
    const Orv::Color &AmbientColor() const { return mAmbientColor; }
    bool FogEnable() const { return mFogEnable; }
    float FogStart() const { return mFogStart; }
    float FogEnd() const { return mFogEnd; }
    const Orv::Color &FogColor() const { return mFogColor; }
    bool FadeOut() const { return mFadeOut; }
    float FadeStart() const { return mFadeStart; }
    float FadeEnd() const { return mFadeEnd; }
    bool AnimateFromPreset() const { return mAnimateFromPreset; }
    void SetAmbientColor(const Orv::Color &c) { mAmbientColor = c; }
    void SetFogColor(const Orv::Color &c) { mFogColor = c; }
    void SetFogRange(float start, float end) {
        mFogStart = start;
        mFogEnd = end;
    }

    static RndEnviron *sCurrent;

private:
    ObjPtrList<RndLight> mLights;
    Orv::Color mAmbientColor;
    bool mFogEnable;
    float mFogStart;
    float mFogEnd;
    Orv::Color mFogColor;
    bool mFadeOut;
    float mFadeStart;
    float mFadeEnd;
    bool mAnimateFromPreset;
};
