#pragma once
#include "math/Key.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "render/Anim.h"

class RndMesh;

// Deforms a target mesh into the weighted sum of pose meshes: each pose but the first has a
// weight over frames, times the intensity, and the first (the base) takes what is left of 1.
// Positions, and normals when asked, are written into the target's vertices.
class RndMorph : public RndAnimatable {
    ORV_CLASSNAME(Morph)
    ORV_SETTYPE(Morph)
    ORV_NEWOBJECT(RndMorph)
public:
    static const int MORPH_REV = 4;

    struct Pose {
        explicit Pose(Orv::Object *owner) : mesh(owner) {}
        ObjPtr<RndMesh> mesh;
        Keys<float, float> weightKeys;
    };

    RndMorph();
    virtual ~RndMorph() {}

    void SetFrame(float frame, float blend) override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    RndMesh *Target() const { return mTarget; }
    void SetTarget(RndMesh *mesh) { mTarget = mesh; }
    ObjVector<Pose> &Poses() { return mPoses; }
    bool Normals() const { return mNormals; }
    bool Spline() const { return mSpline; }
    float Intensity() const { return mIntensity; }
    void SetNormals(bool b) { mNormals = b; }
    void SetSpline(bool b) { mSpline = b; }
    void SetIntensity(float f) { mIntensity = f; }
    // A pose's weight at the frame, eased between keys with spline; 0 without keys.
    float InterpWeight(const Keys<float, float> &keys, float frame) const;

private:
    // The pose the message's node 2 names; null, after a notice, when there is none.
    Pose *PoseAt(DataArray *msg);
    // False, after the mesh animations' notice, when the target must not be written.
    bool TargetWritable(RndMesh *target);

    ObjVector<Pose> mPoses;
    ObjPtr<RndMesh> mTarget;
    bool mNormals;
    bool mSpline;
    float mIntensity;
};

BinStream &operator<<(BinStream &s, const RndMorph::Pose &p);
BinStream &operator>>(BinStream &s, RndMorph::Pose &p);
