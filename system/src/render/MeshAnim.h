#pragma once
#include "math/Key.h"
#include "obj/ObjRef_p.h"
#include "render/Anim.h"
#include "render/Mesh.h"
#include <vector>

// Animates a mesh's vertices from keys that each hold a whole vector of positions, UVs or
// colours, one element per vertex, written straight into the vertex array of the mesh's
// geometry owner. The keys played are those of its keys owner, itself unless it shares another's.
class RndMeshAnim : public RndAnimatable {
    ORV_CLASSNAME(MeshAnim)
    ORV_SETTYPE(MeshAnim)
    ORV_NEWOBJECT(RndMeshAnim)
public:
    static const int MESHANIM_REV = 1;

    typedef Keys<std::vector<Vector3>, std::vector<RndMesh::Vert> > VertPointsKeys;
    typedef Keys<std::vector<Vector2>, std::vector<RndMesh::Vert> > VertTexKeys;
    typedef Keys<std::vector<Orv::Color>, std::vector<RndMesh::Vert> > VertColorsKeys;

    RndMeshAnim();
    virtual ~RndMeshAnim() {}

    void SetFrame(float frame, float blend) override;
    float EndFrame() override;
    Orv::Object *AnimTarget() override;

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // In every key of the keys owner's lists element to takes element from's value; false, with
    // a notice and nothing changed, when either lies outside a key's vector.
    bool CopyVert(int from, int to);

    RndMesh *Mesh() const { return mMesh; }
    void SetMesh(RndMesh *mesh) { mMesh = mesh; }
    RndMeshAnim *KeysOwner() const { return mKeysOwner; }
    // None makes the animation its own keys owner.
    void SetKeysOwner(RndMeshAnim *owner) { mKeysOwner = owner ? owner : this; }
    VertPointsKeys &VertPointsKeyList() { return mVertPointsKeys; }
    VertTexKeys &VertTexKeyList() { return mVertTexKeys; }
    VertColorsKeys &VertColorsKeyList() { return mVertColorsKeys; }

private:
    RndMeshAnim *Owner() { return mKeysOwner ? mKeysOwner.Ptr() : this; }

    ObjPtr<RndMesh> mMesh;
    VertPointsKeys mVertPointsKeys;
    VertTexKeys mVertTexKeys;
    VertColorsKeys mVertColorsKeys;
    ObjOwnerPtr<RndMeshAnim> mKeysOwner;
};

// Writes the blend of key vectors a and b by r into the vertices, blended by blend with what
// they hold; only as many vertices as the shorter vector and the array both have.
void InterpVerts(const std::vector<Vector3> &a, const std::vector<Vector3> &b, float r, RndMesh::VertVector &verts,
                 float blend);
void InterpVerts(const std::vector<Vector2> &a, const std::vector<Vector2> &b, float r, RndMesh::VertVector &verts,
                 float blend);
void InterpVerts(const std::vector<Orv::Color> &a, const std::vector<Orv::Color> &b, float r,
                 RndMesh::VertVector &verts, float blend);

// False, after the mesh animations' notice (given once per text), when none of the mesh's
// vertex parts is mutable: the back end may have dropped the arrays an animation would write.
bool AnimatedMeshMutable(RndMesh *mesh);
// The same notice for another reason, once per text.
void AnimatedMeshNotice(const char *text);

BinStream &operator>>(BinStream &s, RndMeshAnim::VertPointsKeys &keys);
BinStream &operator>>(BinStream &s, RndMeshAnim::VertTexKeys &keys);
BinStream &operator>>(BinStream &s, RndMeshAnim::VertColorsKeys &keys);
