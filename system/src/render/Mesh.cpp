// The mesh: its arrays, its record, copying and replacing, and the strip cache.
#include "render/Mesh.h"
#include "obj/LoadMgr.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <algorithm>
#include <cstring>
#include <new>

// Vertex blocks are allocated on 64-byte boundaries, so this size keeps each vertex in the array
// aligned too.
static_assert(sizeof(RndMesh::Vert) == 64, "a vertex is four four-float rows");
// CreateStrip hands the striper a pointer into the face array as one flat run of 16-bit indices,
// which works only while faces have no padding.
static_assert(sizeof(RndMesh::Face) == 6, "a face is three 16-bit indices");

std::list<STRIPERRESULT> RndMesh::sStriperResults;

namespace {
// Bones blocks let go of while an object they still referred to was being deleted or replaced:
// that object's walk of its referrers reaches their references yet, so they are freed later.
std::vector<RndMesh::Bones *> gRetiredBones;

// Does nothing while sDeleting is set, so retired blocks wait for a later call from MakeBones,
// ClearBones or a mesh destructor.
void FreeRetiredBones() {
    if (Orv::Object::sDeleting) return;
    for (RndMesh::Bones *b : gRetiredBones) delete b;
    gRetiredBones.clear();
}
}

RndMesh::VertVector &RndMesh::VertVector::operator=(const VertVector &v) {
    if (&v == this) return *this;
    if (mCount != v.mCount) {
        // Clearing first leaves resize no old vertices to carry over, since the copy below
        // overwrites the whole block. Equal counts reuse the block already there.
        clear();
        resize(v.mCount);
    }
    if (mCount) memcpy((void *)mVerts, (const void *)v.mVerts, sizeof(Vert) * mCount);
    return *this;
}

// A change of count moves the array to a new block, so pointers and references into the old one go
// stale. Growing from 4 to 6 constructs six default vertices, then copies the old four over the
// first of them. A count of zero or less frees the block.
void RndMesh::VertVector::resize(int n) {
    if (n == mCount) return;
    if (n <= 0) {
        MemFree(mVerts);
        mVerts = nullptr;
        mCount = 0;
        return;
    }
    Vert *verts = (Vert *)MemAlloc((int)sizeof(Vert) * n, "Vert", 64);
    for (int i = 0; i < n; i++) new (&verts[i]) Vert;
    int keep = std::min(n, mCount);
    if (keep) memcpy((void *)verts, (const void *)mVerts, sizeof(Vert) * keep);
    MemFree(mVerts);
    mVerts = verts;
    mCount = n;
}

void RndMesh::VertVector::Allocate(int n) {
    clear();
    if (n <= 0) return;
    mVerts = (Vert *)MemAlloc((int)sizeof(Vert) * n, "Vert", 64);
    mCount = n;
}

void RndMesh::VertVector::swap(VertVector &v) {
    std::swap(mVerts, v.mVerts);
    std::swap(mCount, v.mCount);
}

RndMesh::Bones &RndMesh::Bones::operator=(const Bones &b) {
    for (int i = 0; i < 4; i++) {
        SetBone(i, b.Bone(i));
        xfms[i] = b.xfms[i];
    }
    return *this;
}

void *RndMesh::Bones::operator new(size_t bytes) { return MemAlloc((int)bytes, "RndBones", 16); }

void RndMesh::Bones::operator delete(void *mem) { MemFree(mem); }

RndTransformable *RndMesh::Bones::Bone(int i) const {
    switch (i) {
    case 0: return bone0;
    case 1: return bone1;
    case 2: return bone2;
    default: return bone3;
    }
}

void RndMesh::Bones::SetBone(int i, RndTransformable *t) {
    switch (i) {
    case 0: bone0 = t; break;
    case 1: bone1 = t; break;
    case 2: bone2 = t; break;
    default: bone3 = t; break;
    }
}

RndMesh::RndMesh()
    : mMat(this), mGeomOwner(this, this), mBones(nullptr), mMutable(0), mVolume(kVolumeTriangles),
      mBSPTree(nullptr) {}

RndMesh::~RndMesh() {
    FreeRetiredBones();
    delete mBones;
    mBones = nullptr;
    delete mBSPTree;
    mBSPTree = nullptr;
    mGeomOwner = nullptr;
    mMat = nullptr;
}

RndMesh::Bones *RndMesh::MakeBones() {
    FreeRetiredBones();
    if (!mBones) mBones = new Bones(this);
    return mBones;
}

void RndMesh::ClearBones() {
    FreeRetiredBones();
    delete mBones;
    mBones = nullptr;
}

RndMat *RndMesh::Mat() const { return mMat; }

void RndMesh::SetMat(RndMat *mat) { mMat = mat; }

void RndMesh::ScaleBones(float s) {
    if (!mBones) return;
    for (int i = 0; i < 4; i++) {
        // Bone 0's offset is scaled even when its reference is empty, the others only when their
        // bone is set.
        if (i == 0 || mBones->Bone(i)) mBones->xfms[i].v *= s;
    }
}

void RndMesh::ReplaceBones(RndTransformable *b0, RndTransformable *b1, RndTransformable *b2, RndTransformable *b3) {
    if (!mBones) return;
    RndTransformable *b[4] = {b0, b1, b2, b3};
    for (int i = 0; i < 4; i++) mBones->SetBone(i, b[i]);
}

bool RndMesh::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    if (RndTransformable::SyncProperty(path, val, op)) return true;
    return RndDrawable::SyncProperty(path, val, op);
}

// Tests a patch's weighted vertex and face cost against a fixed budget. 60 vertices and 100 faces
// cost 258.6 + 25 = 283.6 and pass; 70 and 110 cost 301.7 + 27.5 = 329.2 and do not.
bool RndMesh::PatchOkay(int verts, int faces) { return (float)verts * 4.31f + (float)faces * 0.25f < 329.0f; }

void FaceCenter(RndMesh *mesh, RndMesh::Face *face, Vector3 &out) {
    RndMesh::VertVector &v = mesh->Verts();
    out = v[face->idx[0]].pos + v[face->idx[1]].pos + v[face->idx[2]].pos;
    out *= 0.33333334f;
}

// CreateStrip reads this mesh's own faces, so a mesh drawing another's geometry has no strips to
// write.
bool RndMesh::CacheStrips() const {
    return TheLoadMgr.CacheMode() && TheLoadMgr.GetPlatform() == kPlatformPS2 && mGeomOwner.Ptr() == this &&
           !mFaces.empty() && !mVerts.empty();
}

// Strips count faces starting at face first, then turns the strip lengths into cumulative ends:
// lengths 5, 3 and 4 become 5, 8 and 12. The stream operators and StripIndexCount depend on that
// form.
void RndMesh::CreateStrip(int first, int count, Striper &striper, STRIPERRESULT &result, bool oneSided) {
    STRIPERCREATE sc;
    sc.faceCount = (unsigned int)count;
    sc.indices16 = mFaces[first].idx;
    sc.shortOutput = true;
    sc.oneSided = oneSided;
    sc.leastConnectedFirst = false;
    sc.joinStrips = false;
    bool ok = striper.Init(sc);
    ORV_ASSERT_MSG(ok, "striper.Init(sc)");
    ok = ok && striper.Compute(result);
    ORV_ASSERT_MSG(ok, "striper.Compute(sr)");
    // An empty set skips the summing below, and SaveStrips still writes one set for the patch.
    if (!ok) {
        result = STRIPERRESULT();
        return;
    }
    for (unsigned int i = 1; i < result.stripCount; i++) result.lengths[i] += result.lengths[i - 1];
}

void RndMesh::FreeStriperResults() {
    for (STRIPERRESULT &r : sStriperResults) FreeStripBlock(r);
    sStriperResults.clear();
}

void RndMesh::Save(BinStream &s) {
    s << MESH_REV;
    Orv::Object::Save(s);
    RndTransformable::Save(s);
    RndDrawable::Save(s);
    s << mMat;
    s << mGeomOwner;
    s << mMutable << (int)mVolume;
    s << (const BSPNode *)mBSPTree;
    // These are the mesh's own arrays, not the owner's; a sharing mesh relies on the owner
    // reference written above for its geometry.
    s << mVerts;
    s << (int)mFaces.size();
    for (const Face &f : mFaces) s << f;
    s << (int)mPatches.size();
    for (unsigned char p : mPatches) s << p;
    // Without a bone 0 to name the record has no way to hold the others: the mesh is written
    // rigid.
    if (mBones && *ObjStream::RefName(mBones->Bone(0))) {
        for (int i = 0; i < 4; i++) s << ObjStream::RefName(mBones->Bone(i));
        for (const Transform &t : mBones->xfms) s << t;
    } else {
        s << "";
    }
    if (CacheStrips()) SaveStrips(s);
}

// Each patch entry is a face count, so the running sum gives the patch's first face: entries 100,
// 80 and 50 start at faces 0, 100 and 180.
void RndMesh::SaveStrips(BinStream &s) {
    int first = 0;
    for (unsigned char count : mPatches) {
        Striper striper;
        STRIPERRESULT r;
        CreateStrip(first, count, striper, r, false);
        s << r;
        first += count;
    }
}

void RndMesh::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndTransformable::Copy(from, type);
    RndDrawable::Copy(from, type);
    const RndMesh *m = dynamic_cast<const RndMesh *>(from);
    if (m) {
        mMat = m->mMat.Ptr();
        // A merge adds the source's flags to those already set: 1 merged with 32 gives 33.
        mMutable = type == Orv::kCopyMerge ? mMutable | m->mMutable : m->mMutable;
        RndMesh *srcOwner = m->mGeomOwner;
        if (!srcOwner) srcOwner = const_cast<RndMesh *>(m);
        // An instance shares the source's geometry owner, and a merge does so only when the source
        // is itself sharing. Otherwise this mesh becomes its own owner and takes copies of the
        // arrays.
        if (type == Orv::kCopyInstance || (type == Orv::kCopyMerge && srcOwner != m)) {
            mGeomOwner = srcOwner;
        } else {
            mGeomOwner = this;
            // The source may be sharing this mesh's geometry, in which case the arrays are already
            // here.
            if (srcOwner != this) {
                mVerts = srcOwner->mVerts;
                mFaces = srcOwner->mFaces;
                mPatches = srcOwner->mPatches;
            }
            // Comes after the owner and arrays are set, because SetVolume works on the owner and
            // builds the tree from its geometry. A merge keeps the volume this mesh had.
            if (type != Orv::kCopyMerge) SetVolume(srcOwner->mVolume);
        }
        // Dropping the old block first leaves the mesh rigid when the source has no bones.
        ClearBones();
        if (m->mBones) *MakeBones() = *m->mBones;
    }
    Sync(kSyncAll | kSyncKeepPatches);
}

void RndMesh::Replace(Orv::Object *from, Orv::Object *to) {
    RndTransformable::Replace(from, to);
    if (from == mGeomOwner.Target()) {
        RndMesh *m = dynamic_cast<RndMesh *>(to);
        // Takes the replacement's own geometry owner rather than the replacement, so the reference
        // goes straight to the mesh holding the arrays.
        RndMesh *owner = m ? m->mGeomOwner.Ptr() : nullptr;
        // A mesh that now owns its geometry has its own arrays to draw.
        mGeomOwner = owner ? owner : this;
    }
    // Losing bone 0 drops the whole skin: when the replacement is null or not a transformable, the
    // block is detached and the geometry owner is synced.
    if (mBones && from == mBones->bone0.Target()) {
        mBones->bone0 = dynamic_cast<RndTransformable *>(to);
        if (!mBones->bone0) {
            Bones *old = mBones;
            mBones = nullptr;
            // Checked before the block is freed. If bones 0 and 2 were both the object being
            // replaced, its referrers still include bone 2, and deleting the block now would leave
            // that walk on freed memory.
            bool told = old->bone1.Target() == from || old->bone2.Target() == from || old->bone3.Target() == from;
            if (told) {
                // Another bone is the same object, whose list still names that reference.
                for (int i = 1; i < 4; i++) old->SetBone(i, nullptr);
                gRetiredBones.push_back(old);
            } else {
                delete old;
            }
            Owner()->Sync(kSyncAll | kSyncKeepPatches);
        }
    }
}

BinStream &operator<<(BinStream &s, const RndMesh::Vert &v) {
    s << v.pos.x << v.pos.y << v.pos.z << v.norm.x << v.norm.y << v.norm.z;
    s << v.color.r << v.color.g << v.color.b << v.color.a << v.tex.x << v.tex.y;
    return s;
}

BinStream &operator<<(BinStream &s, const RndMesh::Face &f) {
    s << f.idx[0] << f.idx[1] << f.idx[2];
    return s;
}

BinStream &operator<<(BinStream &s, const RndMesh::VertVector &v) {
    s << v.size();
    for (const RndMesh::Vert &vert : v) s << vert;
    return s;
}

namespace {

// Bytes are split out by shifting, so neither the machine's nor the stream's byte order matters:
// 0x01020304 goes out as 04 03 02 01.
void WriteLittle32(BinStream &s, uint32_t v) {
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
    s.Write(b, 4);
}

void WriteLittle16(BinStream &s, uint16_t v) {
    unsigned char b[2] = {(unsigned char)v, (unsigned char)(v >> 8)};
    s.Write(b, 2);
}

uint32_t ReadLittle32(BinStream &s) {
    unsigned char b[4] = {0, 0, 0, 0};
    s.Read(b, 4);
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

uint16_t ReadLittle16(BinStream &s) {
    unsigned char b[2] = {0, 0};
    s.Read(b, 2);
    return (uint16_t)(b[0] | b[1] << 8);
}

}

int StripIndexCount(const STRIPERRESULT &r) { return r.stripCount ? (int)r.lengths[r.stripCount - 1] : 0; }

// Freeing lengths releases the indices as well, since runs points into the same block. Use it only
// on sets laid out as ReadStripSet builds them.
void FreeStripBlock(STRIPERRESULT &r) {
    MemFree(r.lengths);
    r = STRIPERRESULT();
}

// Expects lengths to be cumulative already. The two counts use the stream's ordinary integer
// operator; the ends and indices are written byte by byte.
BinStream &operator<<(BinStream &s, const STRIPERRESULT &r) {
    int n = (int)r.stripCount, t = StripIndexCount(r);
    s << n << t;
    for (int i = 0; i < n; i++) WriteLittle32(s, r.lengths[i]);
    const uint16_t *runs = (const uint16_t *)r.runs;
    for (int i = 0; i < t; i++) WriteLittle16(s, runs[i]);
    return s;
}

BinStream &operator>>(BinStream &s, STRIPERRESULT &r) {
    ReadStripSet(s, r);
    return s;
}

bool ReadStripSet(BinStream &s, STRIPERRESULT &r) {
    r = STRIPERRESULT();
    int n = 0, t = 0;
    s >> n >> t;
    // Computed in 64 bits so that huge counts cannot wrap below the limit. Three strips with 12
    // indices need 3 * 4 + 12 * 2 = 36 bytes.
    int64_t bytes = (int64_t)n * 4 + (int64_t)t * 2;
    if (s.Fail() || n < 0 || t < 0 || bytes > s.ReadLimit()) {
        DebugFail(MakeString("%s: strip set of %d strips and %d indices does not fit", s.Name(), n, t));
        return false;
    }
    // Zero strips with zero indices is a valid empty set and allocates nothing.
    if (bytes == 0) return true;
    unsigned char *block = (unsigned char *)MemAlloc((int)bytes, "STRIPERRESULT", 16);
    r.stripCount = (unsigned int)n;
    r.lengths = (unsigned int *)block;
    // The ends come first in the block, which keeps them aligned and puts the 16-bit indices right
    // after them.
    r.runs = block + (size_t)n * 4;
    uint32_t last = 0;
    const char *err = nullptr;
    for (int i = 0; i < n; i++) {
        r.lengths[i] = ReadLittle32(s);
        // Ends may repeat but not fall or pass the index count: with 12 indices, 5, 8, 12 is
        // accepted and 5, 4, 12 is refused.
        if (r.lengths[i] < last || r.lengths[i] > (uint32_t)t) err = "strip ends out of order";
        last = r.lengths[i];
    }
    if (!err && last != (uint32_t)t) err = "strip ends do not sum to the indices";
    uint16_t *runs = (uint16_t *)r.runs;
    // The indices are read even after a bad end, so a refused set is still consumed to its full
    // length before the block is freed.
    for (int i = 0; i < t; i++) runs[i] = ReadLittle16(s);
    if (!err && s.Fail()) err = "stream ended";
    if (err) {
        FreeStripBlock(r);
        DebugFail(MakeString("%s: corrupt strip set (%s)", s.Name(), err));
        return false;
    }
    return true;
}
