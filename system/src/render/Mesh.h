#pragma once
#include "math/BSP.h"
#include "math/Color.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "math/Striper.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include <cstdint>
#include <list>
#include <vector>

class BinStream;
class RndMat;

// The triangle mesh: vertices, faces, a material, up to four skinning bones and a collision
// volume. Meshes may share one set of geometry: every geometry operation goes through the
// geometry owner (the mesh itself unless it shares another's). A change of geometry is always
// followed by Sync with the bits of the parts changed, which cuts the faces into patches here
// and lets the back end rebuild its packets; parts not marked mutable may then be dropped by
// the back end.
class RndMesh : public RndDrawable, public RndTransformable {
    ORV_CLASSNAME(Mesh)
    ORV_SETTYPE(Mesh)
    ORV_NEWOBJECT(RndMesh)
public:
    static const int MESH_REV = 28;

    enum Volume : int { kVolumeEmpty = 0, kVolumeTriangles = 1, kVolumeBSP = 2, kVolumeBox = 3 };
    // The geometry parts, for Sync and for mMutable.
    enum {
        kSyncPos = 1,
        kSyncNorm = 4,
        kSyncColor = 8,
        kSyncTex = 16,
        kSyncFaces = 32,
        kSyncVerts = 31,
        kSyncAll = 63,
        kSyncKeepPatches = 128,
        kSyncLinearPatches = 256,
    };
    // The most faces one patch entry can count.
    static const int kMaxPatchFaces = 255;

    // On a mesh with bones the colour holds the weights of bones 0 to 3.
    struct Vert {
        Vert() : norm(0, 1, 0), color(1, 1, 1, 1) { oldWeights[0] = oldWeights[1] = 0; }
        Vector3 pos;
        Vector3 norm;
        Orv::Color color;
        Vector2 tex;
        // Bone weights of records before revision 23, only while one is read.
        float oldWeights[2];
    };

    struct Face {
        Face() { idx[0] = idx[1] = idx[2] = 0; }
        Face(uint16_t a, uint16_t b, uint16_t c) {
            idx[0] = a;
            idx[1] = b;
            idx[2] = c;
        }
        bool operator==(const Face &f) const { return idx[0] == f.idx[0] && idx[1] == f.idx[1] && idx[2] == f.idx[2]; }
        uint16_t idx[3];
    };

    // The vertex array: one block of 64-byte aligned vertices.
    class VertVector {
    public:
        VertVector() : mVerts(nullptr), mCount(0) {}
        ~VertVector() { clear(); }
        VertVector(const VertVector &) = delete;
        VertVector &operator=(const VertVector &v);
        // Keeps the first vertices; new ones get the defaults.
        void resize(int n);
        // A new block of n vertices whose fields the caller writes, every one of them.
        void Allocate(int n);
        void swap(VertVector &v);
        void clear() { resize(0); }
        int size() const { return mCount; }
        bool empty() const { return mCount == 0; }
        Vert &operator[](int i) { return mVerts[i]; }
        const Vert &operator[](int i) const { return mVerts[i]; }
        Vert *begin() { return mVerts; }
        Vert *end() { return mVerts + mCount; }
        const Vert *begin() const { return mVerts; }
        const Vert *end() const { return mVerts + mCount; }

    private:
        Vert *mVerts;
        int mCount;
    };

    typedef std::vector<Face> FaceVector;
    typedef std::vector<unsigned char> PatchVector;

    // Skinning bones, used from 0 up, each with its offset transform. Bone 0 is the mesh's own
    // reference: its replacement is decided by the mesh's Replace.
    struct Bones {
        explicit Bones(RndMesh *owner) : bone0(owner), bone1(owner), bone2(owner), bone3(owner) {
            for (Transform &t : xfms) t.Reset();
        }
        Bones(const Bones &) = delete;
        Bones &operator=(const Bones &b);
        static void *operator new(size_t bytes);
        static void operator delete(void *mem);

        RndTransformable *Bone(int i) const;
        void SetBone(int i, RndTransformable *t);

        ObjOwnerPtr<RndTransformable> bone0;
        ObjPtr<RndTransformable> bone1;
        ObjPtr<RndTransformable> bone2;
        ObjPtr<RndTransformable> bone3;
        Transform xfms[4];
    };

    RndMesh();
    virtual ~RndMesh();

    // The back end's: called after every change of geometry with the parts changed.
    virtual void Sync(int flags);

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }

    void UpdateSphere() override;
    bool MakeWorldSphere(Sphere &s, bool exact) override;
    RndMat *Mat() const override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    // The face's side of a plane in the mesh's local space: 1, -1, or 0 when it straddles.
    int CollidePlane(const Face &face, const Plane &plane);
    // A world point against the owner's tree; false without one.
    bool PointCollide(const Vector3 &world);

    void SetMat(RndMat *mat);
    // On the owner: keeps the kind and builds its collision tree.
    void SetVolume(Volume v);
    void ScaleBones(float s);
    void ReplaceBones(RndTransformable *b0, RndTransformable *b1, RndTransformable *b2, RndTransformable *b3);
    bool CacheStrips() const;
    void CreateStrip(int first, int count, Striper &striper, STRIPERRESULT &result, bool oneSided);
    static bool PatchOkay(int verts, int faces);

    RndMesh *GeometryOwner() const { return mGeomOwner; }
    void SetGeometryOwner(RndMesh *owner) { mGeomOwner = owner ? owner : this; }
    // The owner's arrays, as every geometry operation uses them.
    VertVector &Verts() { return Owner()->mVerts; }
    FaceVector &Faces() { return Owner()->mFaces; }
    PatchVector &Patches() { return Owner()->mPatches; }
    // This mesh's own arrays, which a sharing mesh keeps empty.
    const VertVector &OwnVerts() const { return mVerts; }
    const FaceVector &OwnFaces() const { return mFaces; }
    const PatchVector &OwnPatches() const { return mPatches; }
    int Mutable() { return Owner()->mMutable; }
    void SetMutable(int flags) { Owner()->mMutable = flags; }
    Volume GetVolume() { return Owner()->mVolume; }
    const BSPNode *BSPTree() { return Owner()->mBSPTree; }
    BSPNode *EditBSPTree() { return Owner()->mBSPTree; }
    // The owner takes the tree, deleting the one it had.
    void SetBSPTree(BSPNode *tree);
    Bones *GetBones() const { return mBones; }
    // A new bones block when there is none.
    Bones *MakeBones();
    void ClearBones();

    // Strip sets read from a cached record, one per patch, waiting for the back end's face
    // packets; each block holds the cumulative strip ends, then the indices.
    static std::list<STRIPERRESULT> sStriperResults;
    // Frees the blocks of every strip set still waiting.
    static void FreeStriperResults();

protected:
    RndMesh *Owner() const {
        RndMesh *o = mGeomOwner;
        ORV_ASSERT(o);
        return o;
    }
    DataNode OnCompareEdgeVerts(DataArray *msg);
    void UnitizeNormals();

    VertVector mVerts;
    FaceVector mFaces;
    ObjPtr<RndMat> mMat;
    PatchVector mPatches;
    ObjOwnerPtr<RndMesh> mGeomOwner;
    Bones *mBones;
    int mMutable;
    Volume mVolume;
    BSPNode *mBSPTree;

private:
    // A record's arrays, taken by the mesh only once the whole of them has been read and checked.
    struct LoadedGeometry;
    // Each returns false, with the failure reported, when the record does not fit the mesh.
    bool LoadGeometry(BinStream &s, int rev, LoadedGeometry &g);
    bool LoadBones(BinStream &s, int rev, VertVector &verts);
    bool LoadStrips(BinStream &s, LoadedGeometry &g);
    bool CacheStrips(const LoadedGeometry &g) const;
    void SaveStrips(BinStream &s);
    bool FacesInRange() const;
    void CutPatchesLinear();
    void CutPatchesGreedy();
    void BuildBoxTree();
    void BuildFaceTree();
};

// The mean of the face's three positions, from the owner's vertices.
void FaceCenter(RndMesh *mesh, RndMesh::Face *face, Vector3 &out);
// The index of v in the vertices of the patch being cut, searched from the last; -1 without.
int FindPatchVert(int v);

BinStream &operator<<(BinStream &s, const RndMesh::Vert &v);
BinStream &operator<<(BinStream &s, const RndMesh::Face &f);
BinStream &operator<<(BinStream &s, const RndMesh::VertVector &v);
// A strip set: strip and index counts, the cumulative strip ends, the indices; the numbers
// little-endian whatever the stream's order.
BinStream &operator<<(BinStream &s, const STRIPERRESULT &r);
// Into one block tagged "STRIPERRESULT" that the set's lengths point at; a corrupt set is a
// failure that leaves the result empty.
BinStream &operator>>(BinStream &s, STRIPERRESULT &r);
// The same, false when the set was refused.
bool ReadStripSet(BinStream &s, STRIPERRESULT &r);
// The index count of a strip set (the last cumulative end).
int StripIndexCount(const STRIPERRESULT &r);
void FreeStripBlock(STRIPERRESULT &r);
