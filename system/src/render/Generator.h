#pragma once
#include "math/Mtx.h"
#include "math/Vec.h"
#include "obj/ObjRef_p.h"
#include "render/Anim.h"
#include "render/Draw.h"
#include "render/MultiMesh.h"
#include "render/Trans.h"
#include <list>

class RndMesh;
class RndParticleSys;
class RndTransAnim;
struct RndParticle;

// Spawns instances at random intervals and sends each along a path (a transform animation
// played from its start frame to its end frame over the instance's life), each with a random
// rotation and uniform scale, placed where the generator stood at its birth. An instance is
// shown as a mesh drawn once each, one transform of a multi-mesh drawn once for all, or one
// particle of a particle system drawn once for all. Setting a frame ends and starts instances;
// drawing places them.
class RndGenerator : public RndAnimatable, public RndTransformable, public RndDrawable {
    ORV_CLASSNAME(Generator)
    ORV_SETTYPE(Generator)
    ORV_NEWOBJECT(RndGenerator)
public:
    static const int GENERATOR_REV = 11;
    // No frame seen yet.
    static constexpr float kNoFrame = -9999999.0f;

    struct Instance {
        float frame;
        Transform xfm;
        Vector3 scale;
    };

    RndGenerator();
    virtual ~RndGenerator();

    void SetFrame(float frame, float blend) override;
    float StartFrame() override;
    float EndFrame() override;
    void ListAnimChildren(std::list<RndAnimatable *> &children) override;

    void UpdateSphere() override;
    bool MakeWorldSphere(Sphere &s, bool total) override;
    void DrawShowing(DrawType type) override;
    void ListDrawChildren(std::list<RndDrawable *> &children) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // -1 for start or end takes the path's own.
    void SetPath(RndTransAnim *path, float start, float end);
    // One instance born at the frame.
    void Generate(float frame);
    void ResetInstances();

    void SetMesh(RndMesh *mesh) { mMesh = mesh; }
    void SetMultiMesh(RndMultiMesh *mm) { mMultiMesh = mm; }
    void SetParticleSys(RndParticleSys *ps) { mParticleSys = ps; }
    void SetRateVar(float low, float high) { mRateVar.Set(low, high); }
    void SetScaleVar(float low, float high) { mScaleVar.Set(low, high); }
    void SetPathVar(const Vector3 &v) { mPathVar = v; }

    const std::list<Instance> &Instances() const { return mInstances; }
    RndTransAnim *Path() const { return mPath; }
    float PathStart() const { return mPathStart; }
    float PathEnd() const { return mPathEnd; }
    RndMesh *Mesh() const { return mMesh; }
    RndMultiMesh *MultiMesh() const { return mMultiMesh; }
    RndParticleSys *ParticleSys() const { return mParticleSys; }
    float NextFrame() const { return mNextFrame; }
    const Vector2 &RateVar() const { return mRateVar; }
    const Vector2 &ScaleVar() const { return mScaleVar; }
    const Vector3 &PathVar() const { return mPathVar; }

private:
    void DrawMesh(DrawType type, const Transform &xfm, float age);
    void DrawMultiMesh(DrawType type, const Transform &xfm, float age);
    void DrawParticleSys(DrawType type, const Transform &xfm, float age);

    // Newest first.
    std::list<Instance> mInstances;
    ObjPtr<RndTransAnim> mPath;
    float mPathStart;
    float mPathEnd;
    ObjPtr<RndMesh> mMesh;
    ObjPtr<RndMultiMesh> mMultiMesh;
    ObjPtr<RndParticleSys> mParticleSys;
    float mNextFrame;
    Vector2 mRateVar;
    Vector2 mScaleVar;
    Vector3 mPathVar;
    // Cursors of a walk: the particle standing for the next instance, the next transform.
    RndParticle *mNextParticle;
    RndMultiMesh::InstanceList::iterator mNextXfm;
};
