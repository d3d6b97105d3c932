#pragma once
#include "math/Color.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "render/Poll.h"
#include "render/Trans.h"
#include "world/LightPreset.h"

class WorldDir;

// A venue light aimed along its local +y: its colour and intensity group it in the world
// directory's colour table, and a target that casts the character shadow. Its beams and its
// drawing in the world pass are still to come; for now the pass draws nothing. It aims at its
// target each frame (smoothed by damping_constant) and takes lighting presets' looks.
class Spotlight : public RndDrawable, public RndTransformable, public RndPollable {
    ORV_DECLARE_OBJECT(Spotlight)
public:
    static const int REV = 0;

    Spotlight();
    virtual ~Spotlight();

    void Highlight() override {}
    // Aims at the target, or applies the rotation a preset left.
    void Poll() override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // Tells the world directory the old effective colour so it can move this light's entry.
    void SetColorIntensity(const Orv::Color &color, float intensity);
    // Colour times intensity, all four components.
    Orv::Color EffectiveColor() const;
    const Orv::Color &Color() const { return mColor; }
    float Intensity() const { return mIntensity; }
    RndTransformable *Target() const { return mTarget; }
    Symbol TargetSubpart() const { return mTargetSubpart; }
    bool TargetFound() const { return mTargetFound; }
    bool TargetShadow() const { return mTargetShadow; }

    // The rotation that turns the local +y at the aim object; false, leaving m alone, when the
    // aim is at the lamp or straight along x (no direction or no up to take).
    bool CalculateDirection(RndTransformable *aim, Orv::Matrix3 &m);
    // The current look, packed into a preset's entry: mask 1 the colouring, 2 the targeting.
    void FillPresetData(LightPreset::SpotlightEntry &e, int mask);
    // Moves the look towards a preset's entry by blend.
    void AnimateFromPreset(const LightPreset::SpotlightEntry &e, float blend);
    bool AnimateFromPreset() const { return mAnimateFromPreset; }

    // The spotlights' pass after the directory has drawn.
    static void DrawWorld(WorldDir *dir, RndDrawable::DrawType type);

private:
    Orv::Color mColor;
    float mIntensity;
    ObjPtr<RndTransformable> mTarget;
    bool mTargetShadow;
    bool mAnimateFromPreset;
    bool mTargetFound;
    Symbol mTargetSubpart;
    Orv::Matrix3 mAimRotation;
    bool mSnap;
    float mDampingConstant;
    Vector3 mLastTargetPos;
    bool mPresetPending;
    Orv::Quat mPresetRotation;
    bool mFlareEnabled;
};
