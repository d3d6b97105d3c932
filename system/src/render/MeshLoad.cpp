// The mesh record of every revision. Old fields are read and dropped, older encodings of the
// bones, their weights, the z settings and the patches turned into the current ones. Counts,
// indices and strip sets are checked against the record before anything is taken for them.
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include "obj/LoadMgr.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>

namespace {

int VertBytes(int rev) {
    int bytes = 12 * 4;
    if (rev != 10 && rev < 23) bytes += 8;
    if (rev < 11) bytes += 8;
    return bytes;
}

// A count of elements of `bytes` bytes each; -1, with the failure reported, when it is
// negative or more than the stream holds.
int ReadSizedCount(BinStream &s, int bytes, const char *what) {
    int n = 0;
    s >> n;
    int limit = StreamReadLimit(s);
    if (s.Fail() || n < 0 || (int64_t)n * bytes > limit) {
        DebugFail(MakeString("%s: %d %s do not fit in the record (%d bytes left)", s.Name(), n, what, limit));
        return -1;
    }
    return n;
}

void SkipInts(BinStream &s, int n) {
    for (int i = 0; i < n; i++) {
        int unused;
        s >> unused;
    }
}

void SkipName(BinStream &s) {
    char name[ObjStream::kNameSize];
    s.ReadString(name, sizeof(name));
}

// A count and that many elements of `bytes` bytes, dropped.
bool SkipArray(BinStream &s, int bytes, const char *what) {
    int n = ReadSizedCount(s, bytes, what);
    if (n < 0) return false;
    for (int i = 0; i < n * bytes; i++) {
        unsigned char unused;
        s >> unused;
    }
    return true;
}

// Reads n elements of `bytes` bytes through the stream a block at a time, each handed to
// `each` with its index and bytes: one stream call a block instead of one a number.
template <class F> void ReadBlocks(BinStream &s, int n, int bytes, F each) {
    unsigned char buf[4096];
    int per = (int)sizeof(buf) / bytes;
    for (int i = 0; i < n;) {
        int k = n - i < per ? n - i : per;
        s.Read(buf, k * bytes);
        for (int j = 0; j < k; j++) each(i + j, buf + j * bytes);
        i += k;
    }
}

// A number in the stream's byte order.
inline float GetFloat(const unsigned char *p, bool little) {
    uint32_t w;
    memcpy(&w, p, 4);
    if (!little) w = __builtin_bswap32(w);
    float f;
    memcpy(&f, &w, 4);
    return f;
}

inline uint16_t GetShort(const unsigned char *p, bool little) {
    uint16_t v;
    memcpy(&v, p, 2);
    return little ? v : __builtin_bswap16(v);
}

// The material's z mode from a record's old z settings.
int OldZMode(int a, int b) {
    if (a == 0 || b == 0) return 0;
    if (a == 1) return 2;
    if (b == 7) return 3;
    return 1;
}

}

struct RndMesh::LoadedGeometry {
    LoadedGeometry() {}
    LoadedGeometry(const LoadedGeometry &) = delete;
    ~LoadedGeometry() {
        for (STRIPERRESULT &r : strips) FreeStripBlock(r);
    }
    VertVector verts;
    FaceVector faces;
    PatchVector patches;
    std::list<STRIPERRESULT> strips;
    // Whether the record's patches cover its faces, each small enough for one batch.
    bool patchesFit = true;
};

namespace {

// The patches as a back end can take them: they count the faces exactly, none is empty, and
// each one's vertices and faces fit one batch.
bool PatchesFit(const RndMesh::FaceVector &faces, const RndMesh::PatchVector &patches, int verts) {
    size_t sum = 0;
    for (unsigned char p : patches) sum += p;
    if (sum != faces.size()) return false;
    std::vector<int> seen(verts, -1);
    size_t first = 0;
    for (size_t i = 0; i < patches.size(); i++) {
        int used = 0;
        for (size_t f = first; f < first + patches[i]; f++)
            for (uint16_t v : faces[f].idx)
                if (seen[v] != (int)i) seen[v] = (int)i, used++;
        if (!patches[i] || !RndMesh::PatchOkay(used, patches[i])) return false;
        first += patches[i];
    }
    return true;
}

// Whether each strip set names only vertices of its own patch, no more of them than a batch
// holds.
bool StripsFit(const RndMesh::FaceVector &faces, const RndMesh::PatchVector &patches,
               const std::list<STRIPERRESULT> &strips, int verts) {
    if (strips.empty()) return true;
    if (strips.size() != patches.size()) return false;
    std::vector<int> seen(verts, -1);
    size_t first = 0, i = 0;
    for (const STRIPERRESULT &r : strips) {
        for (size_t f = first; f < first + patches[i]; f++)
            for (uint16_t v : faces[f].idx) seen[v] = (int)i;
        const uint16_t *runs = (const uint16_t *)r.runs;
        for (int k = 0, t = StripIndexCount(r); k < t; k++)
            if (runs[k] >= verts || seen[runs[k]] != (int)i) return false;
        first += patches[i++];
    }
    return true;
}

}

bool RndMesh::CacheStrips(const LoadedGeometry &g) const {
    return TheLoadMgr.CacheMode() && TheLoadMgr.GetPlatform() == kPlatformPS2 && mGeomOwner.Ptr() == this &&
           !g.faces.empty() && !g.verts.empty();
}

void RndMesh::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > MESH_REV) {
        TheDebug.Notify(MakeString("Can't load new Mesh"));
        return;
    }
    if (rev >= 26) Orv::Object::Load(s);
    RndTransformable::Load(s);
    RndDrawable::Load(s);
    if (rev < 15) {
        SkipInts(s, 1);
        ReadOldNames(s);
    }
    int zA = 0, zB = 0;
    if (rev < 20) s >> zA >> zB;
    if (rev < 3) SkipInts(s, 1);
    s >> mMat;
    if (rev == 27) {
        char name[ObjStream::kNameSize];
        s.ReadString(name, sizeof(name));
        if (!mMat && *name) mMat = LookupOrCreateMat(name, Dir());
    }
    s >> mGeomOwner;
    if (!mGeomOwner) mGeomOwner = this;
    if (rev < 20 && mMat) {
        // A depth test the record turned off always reaches the material; another kind only
        // where the material tests depth at all.
        int mode = OldZMode(zA, zB);
        if (mode == 0 || mMat->GetZMode() != RndMat::kZModeDisable) mMat->SetZMode((RndMat::ZMode)mode);
    }
    if (rev < 13) {
        char name[ObjStream::kNameSize];
        s.ReadString(name, sizeof(name));
        Orv::Object *vertOwner = ObjStream::FindRef(this, name);
        if (!vertOwner) vertOwner = this;
        if (vertOwner != mGeomOwner.Target())
            TheDebug.Notify(MakeString("Combining face and vert owner of %s", Name()));
    }
    if (rev < 15) {
        ObjPtr<RndTransformable> parent(this);
        s >> parent;
        SetTransParent(parent, false);
        SetTransConstraint(kFollowParentWorld, nullptr, false);
    }
    if (rev < 14) {
        SkipName(s);
        SkipName(s);
    }
    if (rev < 3) SkipInts(s, 3);
    if (rev < 15) {
        Sphere sphere;
        s >> sphere.center.x >> sphere.center.y >> sphere.center.z >> sphere.radius;
        SetSphere(sphere);
    }
    if (rev >= 5 && rev <= 7) {
        unsigned char unused;
        s >> unused;
    }
    if (rev >= 6 && rev <= 20) {
        String unused;
        s >> unused;
        SkipInts(s, 1);
    }
    if (rev >= 16) {
        s >> mMutable;
    } else if (rev >= 12) {
        unsigned char flag = 0;
        s >> flag;
        mMutable = flag ? kSyncVerts : 0;
    }
    if (rev >= 18) {
        int volume;
        s >> volume;
        mVolume = (Volume)volume;
    }
    if (rev >= 19) {
        delete mBSPTree;
        mBSPTree = nullptr;
        s >> mBSPTree;
    }
    if (rev == 7) {
        unsigned char unused;
        s >> unused;
    }
    if (rev == 9 || rev == 10) SkipInts(s, 1);
    // A refused record leaves the mesh the geometry it had: its faces keep to its vertices.
    LoadedGeometry g;
    if (!LoadGeometry(s, rev, g) || !LoadBones(s, rev, g.verts) || (CacheStrips(g) && !LoadStrips(s, g))) return;
    if (rev >= 1 && rev <= 3) {
        int n = ReadCount(s);
        for (int i = 0; i < n; i++) {
            if (!SkipArray(s, 2, "old strip indices")) return;
        }
    }
    if (!g.patchesFit || !StripsFit(g.faces, g.patches, g.strips, g.verts.size())) {
        // Cut and stripped again: what the record holds would not fit a batch.
        if (!g.patches.empty())
            TheDebug.Notify(MakeString("%s: the patches of %s do not fit its faces; they are cut again", s.Name(), Name()));
        g.patches.clear();
        for (STRIPERRESULT &r : g.strips) FreeStripBlock(r);
        g.strips.clear();
        g.patchesFit = false;
    }
    mVerts.swap(g.verts);
    mFaces.swap(g.faces);
    mPatches.swap(g.patches);
    sStriperResults.splice(sStriperResults.end(), g.strips);
    if (rev == 0) {
        unsigned char unused;
        s >> unused;
        SkipInts(s, 4);
    }
    if (rev == 18 && mGeomOwner.Ptr() == this) SetVolume(mVolume);
    Sync(rev >= 17 && g.patchesFit ? kSyncAll | kSyncKeepPatches : kSyncAll);
}

bool RndMesh::LoadGeometry(BinStream &s, int rev, LoadedGeometry &g) {
    int nv = ReadSizedCount(s, VertBytes(rev), "vertices");
    if (nv < 0) return false;
    g.verts.Allocate(nv);
    bool little = s.LittleEndian();
    bool weights = rev != 10 && rev < 23;
    ReadBlocks(s, nv, VertBytes(rev), [&](int i, const unsigned char *p) {
        Vert &v = g.verts[i];
        v.pos.Set(GetFloat(p, little), GetFloat(p + 4, little), GetFloat(p + 8, little));
        p += 12;
        v.pos.pad = 0;
        v.oldWeights[0] = v.oldWeights[1] = 0;
        if (weights) {
            v.oldWeights[0] = GetFloat(p, little);
            v.oldWeights[1] = GetFloat(p + 4, little);
            p += 8;
        }
        v.norm.Set(GetFloat(p, little), GetFloat(p + 4, little), GetFloat(p + 8, little));
        v.norm.pad = 0;
        v.color.Set(GetFloat(p + 12, little), GetFloat(p + 16, little), GetFloat(p + 20, little),
                    GetFloat(p + 24, little));
        v.tex.Set(GetFloat(p + 28, little), GetFloat(p + 32, little));
    });
    int n = ReadSizedCount(s, rev == 0 ? 18 : 6, "faces");
    if (n < 0) return false;
    g.faces.resize(n);
    int bad = -1;
    ReadBlocks(s, n, rev == 0 ? 18 : 6, [&](int i, const unsigned char *p) {
        Face &f = g.faces[i];
        for (int k = 0; k < 3; k++) f.idx[k] = GetShort(p + 2 * k, little);
        if (bad < 0 && (f.idx[0] >= nv || f.idx[1] >= nv || f.idx[2] >= nv)) bad = i;
    });
    if (bad >= 0) {
        const Face &f = g.faces[bad];
        int idx = std::max(f.idx[0], std::max(f.idx[1], f.idx[2]));
        DebugFail(MakeString("%s: face %d of %s names vertex %d of %d", s.Name(), bad, Name(), idx, nv));
        return false;
    }
    if (rev >= 5 && rev <= 23 && !SkipArray(s, 4, "old vertex pairs")) return false;
    if (rev >= 24 || (rev >= 17 && rev <= 21)) {
        int np = ReadSizedCount(s, 1, "patches");
        if (np < 0) return false;
        g.patches.resize(np);
        for (unsigned char &p : g.patches) s >> p;
    } else if (rev == 22 || rev == 23) {
        int np = ReadSizedCount(s, 12, "patches");
        if (np < 0) return false;
        for (int i = 0; i < np; i++) {
            int faces = 0;
            s >> faces;
            g.patches.push_back((unsigned char)faces);
            if (!SkipArray(s, 2, "patch vertices") || !SkipArray(s, 4, "patch strips")) return false;
        }
    }
    g.patchesFit = PatchesFit(g.faces, g.patches, nv);
    return !s.Fail();
}

bool RndMesh::LoadBones(BinStream &s, int rev, VertVector &verts) {
    if (rev < 14) return true;
    ClearBones();
    char name[ObjStream::kNameSize];
    s.ReadString(name, sizeof(name));
    if (!*name) return true;
    RndTransformable *first = Orv::RefCast<RndTransformable>(ObjStream::FindRef(this, name));
    // Without its first bone the mesh is rigid; the rest of the part is still stepped over.
    if (!first) ObjStream::ReportMissing(this, name);
    Bones *b = first ? MakeBones() : nullptr;
    auto readBone = [&](int i) {
        s.ReadString(name, sizeof(name));
        RndTransformable *t = Orv::RefCast<RndTransformable>(ObjStream::FindRef(this, name));
        if (!t && *name) ObjStream::ReportMissing(this, name);
        if (b) b->SetBone(i, t);
    };
    auto readXfm = [&](int i) {
        Transform t;
        s >> t;
        if (b) b->xfms[i] = t;
    };
    if (rev >= 23) {
        if (b) b->SetBone(0, first);
        for (int i = 1; i < 4; i++) readBone(i);
        for (int i = 0; i < 4; i++) readXfm(i);
        if (b && rev <= 24) {
            for (Vert &v : verts) {
                Orv::Color c = v.color;
                v.color.Set(1 - c.r - c.g - c.b, c.r, c.g, c.b);
            }
        }
    } else {
        if (b) {
            // A parent the record named but the scene lacks leaves the mesh its own bone.
            RndTransformable *parent = TransConstraint() == kFollowParentWorld ? TransParent() : nullptr;
            b->SetBone(0, parent ? parent : this);
            b->SetBone(1, first);
        }
        readBone(2);
        readXfm(1);
        readXfm(2);
        if (b) {
            for (Vert &v : verts) {
                float w1 = v.oldWeights[0], w2 = v.oldWeights[1];
                v.color.Set(1 - w1 - w2, w1, w2, 0);
            }
        }
    }
    return !s.Fail();
}

bool RndMesh::LoadStrips(BinStream &s, LoadedGeometry &g) {
    ORV_ASSERT_MSG(sStriperResults.empty(), "sStriperResults.empty()");
    // Strips no back end took would be drawn for this mesh's patches.
    FreeStriperResults();
    // Read whole to stay in step; whether they fit their patches is decided after.
    for (size_t i = 0; i < g.patches.size(); i++) {
        STRIPERRESULT r;
        if (!ReadStripSet(s, r)) return false;
        g.strips.push_back(r);
    }
    return true;
}
