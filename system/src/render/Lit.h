#pragma once
#include "math/Color.h"
#include "render/Trans.h"

// A light source: a colour, a kind and a range, placed by its world transform. Environments
// list the lights they use; the back end reads them when an environment is selected.
class RndLight : public RndTransformable {
    ORV_CLASSNAME(Light)
    ORV_SETTYPE(Light)
    ORV_NEWOBJECT(RndLight)
public:
    // The back end acts on these two; a record may carry any value.
    enum Type : int { kPoint = 0, kDirectional = 1 };
    static const int LIGHT_REV = 6;

    RndLight();

    virtual void SetColor(const Orv::Color &c) { mColor = c; }
    virtual void SetLightType(Type t) { mType = t; }
    virtual void SetRange(float r) { mRange = r; }
    // Red in the low byte; the alpha stays.
    void SetColor(int packed);

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    const Orv::Color &GetColor() const { return mColor; }
    float Range() const { return mRange; }
    Type LightType() const { return mType; }
    bool AnimateColorFromPreset() const { return mAnimateColorFromPreset; }
    bool AnimatePositionFromPreset() const { return mAnimatePositionFromPreset; }

private:
    Orv::Color mColor;
    float mRange;
    Type mType;
    bool mAnimateColorFromPreset;
    bool mAnimatePositionFromPreset;
};
