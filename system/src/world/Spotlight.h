#pragma once
#include "math/Color.h"
#include "math/Mtx.h"
#include "math/Vec.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "render/Draw.h"
#include "render/Poll.h"
#include "render/Trans.h"
#include "world/LightPreset.h"

class BinStream;
class RndEnviron;
class RndFlare;
class RndGroup;
class RndMat;
class RndMesh;
class WorldDir;

// A stage lamp aimed along its local +y at a target: a light can, beams and cones, a lens board,
// a flare and a spot on the floor where the beam lands, all tinted by its colour times its
// intensity through the shared environment. In a venue the world directory draws the spotlights
// together, grouped by that colour; elsewhere a spotlight draws itself.
class Spotlight : public RndDrawable, public RndTransformable, public RndPollable {
    ORV_DECLARE_OBJECT(Spotlight)
public:
    static const int REV = 20;

    // One beam or cone; its mesh is generated from the rest.
    struct BeamDef {
        explicit BeamDef(Orv::Object *owner);
        // Every definition owns its own mesh: a copy copies the source's.
        BeamDef(const BeamDef &b);
        BeamDef &operator=(const BeamDef &b);
        ~BeamDef();
        void OnSetMat(RndMat *mat);
        void Save(BinStream &s) const;
        void Load(BinStream &s, int rev);

        RndMesh *mBeam;
        bool mIsCone;
        float mLength;
        float mTopRadius;
        float mBottomRadius;
        float mTopSideBorder;
        float mBottomSideBorder;
        float mBottomBorder;
        float mOffset;
        Vector2 mAngleOffset;
        ObjPtr<RndMat> mMat;
    };

    // Registers the class and makes the environment every spotlight draws through.
    static void Init();
    static RndEnviron *sEnviron;
    static RndEnviron *SharedEnviron();

    Spotlight();
    virtual ~Spotlight();

    void Highlight() override;
    // Aims at the target, or applies the rotation a preset left.
    void Poll() override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    void UpdateSphere() override;
    bool MakeWorldSphere(Sphere &s, bool full) override;
    void DrawShowing(DrawType type) override;
    void ListDrawChildren(std::list<RndDrawable *> &children) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;

    // Tells the world directory the old effective colour so it can move this light's entry.
    void SetColorIntensity(const Orv::Color &color, float intensity);
    // Unpacks 0xBBGGRR, alpha 1.
    void SetColor(int packed);
    void SetIntensity(float i) { SetColorIntensity(mColor, i); }
    // Colour times intensity, all four components.
    Orv::Color EffectiveColor() const;
    const Orv::Color &Color() const { return mColor; }
    float Intensity() const { return mIntensity; }
    RndTransformable *Target() const { return mTarget; }
    Symbol TargetSubpart() const { return mTargetSubpart; }
    bool TargetFound() const { return mTargetFound; }
    bool TargetShadow() const { return mTargetShadow; }
    // What to aim at: the target, or the named part inside it.
    RndTransformable *ResolveTarget();
    void SetSubpart(RndTransformable *part);
    RndTransformable *GetSubpart();

    // The rotation that turns the local +y at the aim object; false, leaving m alone, when the
    // aim is at the lamp or straight along x (no direction or no up to take).
    bool CalculateDirection(RndTransformable *aim, Orv::Matrix3 &m);
    // The current look, packed into a preset's entry: mask 1 the colouring, 2 the targeting.
    void FillPresetData(LightPreset::SpotlightEntry &e, int mask);
    // Moves the look towards a preset's entry by blend.
    void AnimateFromPreset(const LightPreset::SpotlightEntry &e, float blend);
    bool AnimateFromPreset() const { return mAnimateFromPreset; }
    void PropogateToPresets(int mask);

    // Rebuilds the beams, the floor spot and the lens, then places everything.
    void Generate();
    void BuildBeam(BeamDef &beam);
    void BuildCone(BeamDef &beam);
    void BuildBoard();
    void UpdateTransforms();

    ObjVector<BeamDef> &Beams() { return mBeams; }
    RndFlare *Flare() const { return mFlare; }
    RndMesh *FloorSpotMesh() const { return mFloorSpotMesh; }
    RndMesh *LensMesh() const { return mLensMesh; }
    RndGroup *LightCan() const { return mLightCan; }
    const Transform &LightCanXfm() const { return mLightCanXfm; }
    RndMat *SpotMaterial() const { return mSpotMaterial; }
    RndMat *LensMaterial() const { return mLensMaterial; }
    ObjPtrList<RndDrawable> &AdditionalObjects() { return mAdditionalObjects; }

    // The spotlights' pass after the venue directory has drawn: by colour group, five kinds of
    // part each over the whole group.
    static void DrawWorld(WorldDir *dir, RndDrawable::DrawType type);

private:
    bool Unlit() const;
    void PlaceBeam(BeamDef &b);
    void PlaceLightCan();
    void DrawAdditional(DrawType type);
    void DrawLens();
    void DrawBeams();
    void DrawFlare();
    void DrawFloorSpot();
    // Light-can members with the can's placement and showing for a test; restored by Restore.
    void PrepareCan(std::vector<std::pair<RndDrawable *, bool> > &saved);
    static void RestoreCan(std::vector<std::pair<RndDrawable *, bool> > &saved);
    void ClearMeshes();
    void OldRevisionFixup();

    ObjPtr<RndMat> mSpotMaterial;
    RndFlare *mFlare;
    bool mFlareEnabled;
    bool mFlareSkipTest;
    float mFlareOffset;
    float mSpotScale;
    float mSpotHeight;
    RndMesh *mFloorSpotMesh;
    RndMesh *mLensMesh;
    Orv::Color mColor;
    float mLensSize;
    float mLensOffset;
    ObjPtr<RndMat> mLensMaterial;
    float mIntensity;
    ObjVector<BeamDef> mBeams;
    ObjPtr<RndGroup> mLightCan;
    Transform mLightCanXfm;
    float mLightCanOffset;
    ObjPtr<RndTransformable> mTarget;
    bool mTargetFound;
    Symbol mTargetSubpart;
    bool mTargetShadow;
    Orv::Matrix3 mAimRotation;
    bool mSnap;
    float mDampingConstant;
    ObjPtrList<RndDrawable> mAdditionalObjects;
    Vector3 mLastTargetPos;
    bool mAnimateFromPreset;
    bool mPresetPending;
    Orv::Quat mPresetRotation;
    // Set while it draws: spotlights listing each other as additional objects stop here.
    bool mDrawing;
};

bool PropSync(Spotlight::BeamDef &b, DataNode &val, DataArray *prop, int i, PropOp op);
