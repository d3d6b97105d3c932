#pragma once
#include "char/CharBones.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "obj/Object.h"
#include <list>

class RndTransformable;

// A pose bound to the character's bones: each channel to the bone of its name in the
// directory this object lives in (a dummy transformable when there is none). Binding reads the
// bones' current pose; PoseMeshes writes the block into them.
class CharBonesMeshes : public CharBonesAlloc, public virtual Orv::Object {
public:
    CharBonesMeshes();
    ~CharBonesMeshes() override;
    void ReallocateInternal() override;
    void Replace(Orv::Object *from, Orv::Object *to) override;

    void PoseMeshes();
    void StuffMeshes(std::list<Orv::Object *> &out) const;
    RndTransformable *DummyMesh() const { return mDummyMesh; }
    RndTransformable *Mesh(int channel) const { return mMeshes[channel]; }
    int DeltaCycle() const { return mDeltaCycle; }

private:
    ObjVector<ObjOwnerPtr<RndTransformable>> mMeshes;
    RndTransformable *mDummyMesh;
    int mDeltaCycle;
};
