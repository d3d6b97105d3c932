// Mesh geometry tools: normals, tangent frames, the clean-up that welds vertices, merging one
// mesh into another and matching vertex order by UV.
#include "obj/Object.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MeshAnim.h"
#include "render/MeshWeld.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace {

// 16-bit faces.
const int kMaxVerts = 65535;
// How far two vertices may differ and still weld: 1/32 per colour channel, 1/512 in UV (half a
// texel of a 256-wide texture), and a cosine of 31/32 between directions, about 14.4 degrees.
const float kWeldColorTol = 0.03125f;
const float kWeldUVTol = 0.001953125f;
const float kWeldDirCos = 0.96875f;

// A zero vector (or one too short to square) stays zero.
Vector3 Unit(const Vector3 &v) {
    float l2 = Dot(v, v);
    // Written as a negation so that a NaN length also ends up as zero.
    if (!(l2 > 0)) return Vector3(0, 0, 0);
    return v * (1 / std::sqrt(l2));
}

bool IsZero(const Vector3 &v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Rounding can take the dot product of two unit vectors just past 1, where the arc cosine has no
// value.
float Acos(float c) { return std::acos(std::max(-1.0f, std::min(1.0f, c))); }

bool Near(float a, float b, float tol) { return std::fabs(a - b) <= tol; }

// Each axis is compared on its own. The relation doesn't chain: a may match b and b match c while
// a and c are too far apart.
bool SamePos(const Vector3 &a, const Vector3 &b) {
    return Near(a.x, b.x, kWeldPosTol) && Near(a.y, b.y, kWeldPosTol) && Near(a.z, b.z, kWeldPosTol);
}

// The indices are unsigned, so only the upper end needs a test.
bool FaceInRange(const RndMesh::Face &f, int n) { return f.idx[0] < n && f.idx[1] < n && f.idx[2] < n; }

// Cells twice the tolerance across: positions within it lie in the same or neighbouring cells.
// Positions that are not finite match nothing and stay out.
class PosGrid {
public:
    // A null use takes in every vertex. The grid refers to the vector it was given, which must
    // outlive it with its positions unchanged.
    PosGrid(const RndMesh::VertVector &verts, const std::vector<char> *use) : mVerts(verts) {
        for (int i = 0; i < verts.size(); i++) {
            if (use && !(*use)[i]) continue;
            Cell c;
            if (CellOf(verts[i].pos, c)) mCells[c].push_back(i);
        }
    }
    // Every vertex in the grid around i's position, i itself left out, in ascending order.
    void Around(int i, std::vector<int> &out) const {
        out.clear();
        Cell c;
        if (!CellOf(mVerts[i].pos, c)) return;
        // With tolerance t the cells are 2t wide, so a match is at most one cell away on each
        // axis: 1.9t is in cell 0 and 2.8t in cell 1. That makes 27 cells to look in.
        for (int dx = -1; dx <= 1; dx++) {
            for (int dy = -1; dy <= 1; dy++) {
                for (int dz = -1; dz <= 1; dz++) {
                    auto it = mCells.find(Cell{c.x + dx, c.y + dy, c.z + dz});
                    if (it == mCells.end()) continue;
                    for (int j : it->second) {
                        if (j != i) out.push_back(j);
                    }
                }
            }
        }
        // The cells are visited in order of space, not of index. PositionClasses stops at the
        // first index that isn't below its own, so it needs them sorted.
        std::sort(out.begin(), out.end());
    }

private:
    struct Cell {
        int64_t x, y, z;
        bool operator==(const Cell &c) const { return x == c.x && y == c.y && z == c.z; }
    };
    struct CellHash {
        // Unsigned arithmetic, so the products may wrap. Different cells may share a hash, and the
        // comparison above tells them apart.
        size_t operator()(const Cell &c) const {
            uint64_t h = (uint64_t)c.x * 0x9E3779B97F4A7C15ull;
            h ^= (uint64_t)c.y * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
            h ^= (uint64_t)c.z * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
            return (size_t)h;
        }
    };
    static bool Index(float v, int64_t &out) {
        if (!std::isfinite(v)) return false;
        double c = std::floor((double)v / (2.0 * kWeldPosTol));
        // Far out, float spacing is wider than the tolerance: one clamped cell is still exact.
        const double kLimit = 1e15;
        // Clamped before the cast, because converting a double beyond the 64-bit range is
        // undefined. The limit also leaves room for the neighbour offsets of one.
        out = (int64_t)std::max(-kLimit, std::min(kLimit, c));
        return true;
    }
    static bool CellOf(const Vector3 &p, Cell &c) { return Index(p.x, c.x) && Index(p.y, c.y) && Index(p.z, c.z); }

    const RndMesh::VertVector &mVerts;
    std::unordered_map<Cell, std::vector<int>, CellHash> mCells;
};

// Candidates for vertex i, ascending: the grid's or every vertex.
class Candidates {
public:
    // A null grid means trying every vertex. That path ignores use, so a caller with a mask must
    // test it again. The grid is owned here and freed by the destructor, so objects must not be
    // copied.
    Candidates(const RndMesh::VertVector &verts, const std::vector<char> *use, NearSearch search)
        : mCount(verts.size()), mGrid(search == kNearGrid ? new PosGrid(verts, use) : nullptr) {}
    ~Candidates() { delete mGrid; }
    void Around(int i, std::vector<int> &out) const {
        if (mGrid) {
            mGrid->Around(i, out);
            return;
        }
        out.clear();
        for (int j = 0; j < mCount; j++) {
            if (j != i) out.push_back(j);
        }
    }

private:
    int mCount;
    PosGrid *mGrid;
};

// Which attributes must agree besides position and colour, which are compared in every case. The
// frames rule takes effect only together with the other two.
struct WeldRules {
    bool uvs;
    bool norms;
    bool frames;
};

// Tells whether j may be welded into i. It can also write: where one of the two has no tangent, it
// takes the other's. That step comes after the other tests, so a rejected pair is left unchanged.
bool Matches(RndMesh::VertVector &verts, int i, int j, const WeldRules &rules, std::vector<Vector3> &tan,
             std::vector<float> &hand) {
    const RndMesh::Vert &a = verts[i], &b = verts[j];
    if (!SamePos(a.pos, b.pos)) return false;
    if (!Near(a.color.r, b.color.r, kWeldColorTol) || !Near(a.color.g, b.color.g, kWeldColorTol) ||
        !Near(a.color.b, b.color.b, kWeldColorTol) || !Near(a.color.a, b.color.a, kWeldColorTol))
        return false;
    if (rules.uvs && (!Near(a.tex.x, b.tex.x, kWeldUVTol) || !Near(a.tex.y, b.tex.y, kWeldUVTol))) return false;
    if (rules.norms && !(Dot(a.norm, b.norm) >= kWeldDirCos)) return false;
    if (rules.frames && rules.uvs && rules.norms) {
        // The signs must agree, so mirrored and unmirrored mappings stay apart. A corner whose
        // face gave no tangent has 0 here and welds with nothing under this rule.
        if (!(hand[i] * hand[j] > 0)) return false;
        if (IsZero(tan[j])) {
            tan[j] = tan[i];
            hand[j] = hand[i];
        } else if (IsZero(tan[i])) {
            tan[i] = tan[j];
            hand[i] = hand[j];
        } else if (!(Dot(tan[i], tan[j]) >= kWeldDirCos)) {
            return false;
        }
    }
    return true;
}

// q rounded half away from zero, kept in floats so any value is safe.
float RoundAway(float q) { return q > 0 ? std::trunc(q + 0.5f) : std::trunc(q - 0.5f); }

// Moves each face's UVs near zero, treating u and v separately. The corners must not be shared
// between faces, or a vertex would be moved once for each face that uses it.
void LimitUVs(RndMesh::VertVector &verts, const RndMesh::FaceVector &faces, float limit) {
    float range = limit / 2 + 1;
    for (const RndMesh::Face &f : faces) {
        // A repeated index would have its coordinate shifted twice.
        if (f.idx[0] == f.idx[1] || f.idx[1] == f.idx[2] || f.idx[0] == f.idx[2]) continue;
        for (int c = 0; c < 2; c++) {
            float *u[3];
            for (int k = 0; k < 3; k++) u[k] = c == 0 ? &verts[f.idx[k]].tex.x : &verts[f.idx[k]].tex.y;
            float mn = std::min(*u[0], std::min(*u[1], *u[2])), mx = std::max(*u[0], std::max(*u[1], *u[2]));
            // Moves the middle of the face by whole multiples of the limit. With limit 8, u values
            // 17, 18, 19 give 36 / 16 = 2.25, rounded to 2, so a shift of -16 leaves 1, 2, 3.
            float s = -RoundAway((mn + mx) / (2 * limit)) * limit;
            for (float *p : u) *p += s;
            mn += s;
            mx += s;
            if (mn < -range || mx > range) {
                // A face still out of range is centred by a whole number, which a repeating
                // texture doesn't show. With limit 8 the range is 5: values 2, 3, 5.5 shift by -4
                // to -2, -1, 1.5.
                float t = -RoundAway((mn + mx) / 2);
                for (float *p : u) *p += t;
            }
        }
    }
}

template <class KeyList> void ShortenKeys(KeyList &keys, int removed) {
    // Each key holds one value per vertex, or none for a channel it doesn't animate; the clamp
    // keeps such an empty array empty.
    for (auto &k : keys) k.value.resize(std::max(0, (int)k.value.size() - removed));
}

// Clears a list whose keys all hold the same value, which includes a list of one key.
template <class KeyList> void DropIfConstant(KeyList &keys) {
    if (keys.empty()) return;
    for (auto &k : keys) {
        if (k.value != keys.front().value) return;
    }
    keys.clear();
}

}

// Gives each vertex the lowest index whose position matches its own, or itself. Matches don't
// chain: at tolerance t, x positions 0, 0.8t and 1.6t give 0, 0 and 1.
void PositionClasses(const RndMesh::VertVector &verts, std::vector<int> &rep, NearSearch search) {
    int n = verts.size();
    rep.resize(n);
    Candidates near(verts, nullptr, search);
    std::vector<int> around;
    for (int i = 0; i < n; i++) {
        rep[i] = i;
        near.Around(i, around);
        for (int j : around) {
            if (j >= i) break;
            if (SamePos(verts[j].pos, verts[i].pos)) {
                rep[i] = j;
                break;
            }
        }
    }
}

void MakeNormals(RndMesh *mesh) { MakeNormals(mesh, kNearGrid); }

void MakeNormals(RndMesh *mesh, NearSearch search) {
    // Only a mesh that owns its geometry is processed; one that borrows it is left alone.
    if (!mesh || mesh->GeometryOwner() != mesh || mesh->Verts().empty()) return;
    RndMesh::VertVector &verts = mesh->Verts();
    int n = verts.size();
    const Orv::Matrix3 &w = mesh->WorldXfm().m;
    Vector3 c;
    Cross(w.x, w.y, c);
    // A negative determinant means the world transform mirrors the mesh, and the normals are then
    // flipped.
    bool mirrored = Dot(c, w.z) < 0;
    std::vector<int> rep;
    PositionClasses(verts, rep, search);
    // Vertices of one class get the same sum, made in face order: one sum per class.
    std::vector<Vector3> sum(n, Vector3(0, 0, 0));
    for (const RndMesh::Face &f : mesh->Faces()) {
        if (!FaceInRange(f, n)) continue;
        int r[3] = {rep[f.idx[0]], rep[f.idx[1]], rep[f.idx[2]]};
        for (int k = 0; k < 3; k++) {
            // If two corners fall in the same position class, the face counts once for it, through
            // the earlier corner.
            if ((k > 0 && r[0] == r[k]) || (k > 1 && r[1] == r[k])) continue;
            const Vector3 &p0 = verts[f.idx[k]].pos;
            Vector3 e1 = verts[f.idx[(k + 1) % 3]].pos - p0, e2 = verts[f.idx[(k + 2) % 3]].pos - p0;
            if (IsZero(e1) || IsZero(e2) || (e1.x == e2.x && e1.y == e2.y && e1.z == e2.z)) continue;
            Vector3 cr;
            Cross(e1, e2, cr);
            // Weighting by the corner's angle makes the result independent of how a flat side is
            // split: two triangles of 45 degrees add as much as one corner of 90.
            sum[r[k]] += Unit(cr) * Acos(Dot(Unit(e1), Unit(e2)));
        }
    }
    for (int i = 0; i < n; i++) {
        // A vertex that no usable face touches gets a zero normal.
        Vector3 nrm = Unit(sum[rep[i]]);
        verts[i].norm = mirrored ? nrm * -1.0f : nrm;
    }
    mesh->Sync(RndMesh::kSyncNorm);
}

// Finds the directions in which u and v grow across a face. The results are sums over the corners,
// not unit vectors, and they are left untouched when the face index or its vertices are unusable.
bool CalcFaceTangents(RndMesh *mesh, int face, Vector3 &tangent, Vector3 &bitangent) {
    RndMesh::FaceVector &faces = mesh->Faces();
    RndMesh::VertVector &verts = mesh->Verts();
    if (face < 0 || face >= (int)faces.size()) return false;
    const RndMesh::Face &f = faces[face];
    if (f.idx[0] == f.idx[1] || f.idx[1] == f.idx[2] || f.idx[0] == f.idx[2] || !FaceInRange(f, verts.size()))
        return false;
    tangent.Set(0, 0, 0);
    bitangent.Set(0, 0, 0);
    for (int k = 0; k < 3; k++) {
        const RndMesh::Vert &v0 = verts[f.idx[k]], &va = verts[f.idx[(k + 1) % 3]], &vb = verts[f.idx[(k + 2) % 3]];
        Vector3 e1 = va.pos - v0.pos, e2 = vb.pos - v0.pos;
        if (IsZero(e1) || IsZero(e2)) continue;
        float du1 = va.tex.x - v0.tex.x, dv1 = va.tex.y - v0.tex.y;
        float du2 = vb.tex.x - v0.tex.x, dv2 = vb.tex.y - v0.tex.y;
        float det = du1 * dv2 - dv1 * du2;
        // Corners whose UVs span almost no area would divide by nearly zero; the negated test
        // drops NaN as well.
        if (!(std::fabs(det) >= 1.1920929e-07f)) continue;
        // Solves e1 = du1 T + dv1 B and e2 = du2 T + dv2 B. With e1 = (2, 0, 0) for a u step of 1
        // and e2 = (0, 2, 0) for a v step of 1, the tangent is (2, 0, 0) and the bitangent (0, 2,
        // 0).
        tangent += (e1 * dv2 - e2 * dv1) * (1 / det);
        bitangent += (e2 * du1 - e1 * du2) * (1 / det);
    }
    return !IsZero(tangent);
}

// Removes the part of the tangent along the vertex normal, which must be of unit length, and
// returns the handedness. out is zero when the tangent runs along the normal.
float CalcVertTangent(const Vector3 &faceNormal, const Vector3 &faceTangent, const Vector3 &vertNormal,
                      Vector3 &out) {
    out = Unit(faceTangent - vertNormal * Dot(vertNormal, faceTangent));
    return Dot(faceNormal, vertNormal) < 0 ? -1.0f : 1.0f;
}

void CleanupMesh(RndMesh *mesh, bool force) { CleanupMesh(mesh, force, kNearGrid); }

// Drops unused vertices, welds matching ones, then removes collapsed and repeated faces, keeping
// the mesh's animations in step. When UVs matter, faces are first given their own corners so that
// UVs and tangents can be set per face; the weld then joins what still agrees.
void CleanupMesh(RndMesh *mesh, bool force, NearSearch search) {
    if (!mesh || mesh->GeometryOwner() != mesh || mesh->Verts().empty()) return;
    RndMesh::VertVector &verts = mesh->Verts();
    RndMesh::FaceVector &faces = mesh->Faces();
    // A face naming a vertex that is not there has no corners to keep.
    faces.erase(std::remove_if(faces.begin(), faces.end(),
                               [&](const RndMesh::Face &f) { return !FaceInRange(f, verts.size()); }),
                faces.end());

    // Animations that hold their own keys for this mesh. Each must be listed once even if it
    // refers to the mesh several times, or its keys would be shortened repeatedly.
    std::vector<RndMeshAnim *> anims;
    for (ObjRef *ref : mesh->Refs()) {
        RndMeshAnim *a = dynamic_cast<RndMeshAnim *>(ref->RefOwner());
        if (a && a->Mesh() == mesh && (!a->KeysOwner() || a->KeysOwner() == a) &&
            std::find(anims.begin(), anims.end(), a) == anims.end())
            anims.push_back(a);
    }

    RndMat *mat = mesh->Mat();
    bool textured = mat && mat->DiffuseTex();
    // UVs count only with a diffuse texture and normals only with an environment, unless force
    // asks for both.
    WeldRules rules = {force || textured, force || (mat && mat->UseEnviron()), false};
    std::vector<Vector3> tan;
    std::vector<float> hand;
    if (force || textured) {
        bool shared = verts.size() != 3 * (int)faces.size();
        // Animation keys are indexed by vertex, so shared vertices can't be split while an
        // animation depends on their numbering.
        bool perFace = !(shared && !anims.empty());
        // 21845 faces need exactly 65535 vertices and still fit; one more would take the indices
        // past the limit.
        if (perFace && shared && 3 * faces.size() > (size_t)kMaxVerts) {
            TheDebug.Notify(MakeString("%s: can't unshare %d faces, more than %d vertices", PathName(mesh),
                                       (int)faces.size(), kMaxVerts));
            perFace = false;
        }
        if (perFace) {
            if (shared) {
                RndMesh::VertVector un;
                un.resize(3 * (int)faces.size());
                for (size_t f = 0; f < faces.size(); f++) {
                    for (int c = 0; c < 3; c++) {
                        // Corner c of face f becomes vertex 3f + c. The copy is read through the
                        // old index, so it must come before the index is overwritten.
                        un[3 * (int)f + c] = verts[faces[f].idx[c]];
                        faces[f].idx[c] = (uint16_t)(3 * f + c);
                    }
                }
                verts.swap(un);
            }
            if (GetGfxMode() == kGfxModeNormal) {
                // A limit of 0 or less has no range to keep the UVs in.
                if (gLimitUVRange > 0) LimitUVs(verts, faces, gLimitUVRange);
            } else {
                // Faces without a usable tangent leave these zeros in place, and Matches then
                // keeps their corners unwelded.
                tan.assign(verts.size(), Vector3(0, 0, 0));
                hand.assign(verts.size(), 0);
                for (int f = 0; f < (int)faces.size(); f++) {
                    Vector3 t, b, cr;
                    if (!CalcFaceTangents(mesh, f, t, b)) continue;
                    Cross(t, b, cr);
                    Vector3 nrm = Unit(cr);
                    for (int c = 0; c < 3; c++) {
                        int v = faces[f].idx[c];
                        hand[v] = CalcVertTangent(nrm, t, verts[v].norm, tan[v]);
                    }
                }
                rules.frames = true;
            }
        }
    }

    int n = verts.size();
    std::vector<char> used(n, 0);
    for (const RndMesh::Face &f : faces) {
        for (int c = 0; c < 3; c++) used[f.idx[c]] = 1;
    }
    // Holds the vertex each one is merged into, or -1. A vertex already merged is never a target,
    // so there are no chains and a single lookup finds the survivor.
    std::vector<int> into(n, -1);
    {
        // Scoped so that the grid is gone before the vertices it refers to are moved and resized.
        Candidates near(verts, &used, search);
        std::vector<int> around;
        for (int i = 0; i < n; i++) {
            if (!used[i] || into[i] >= 0) continue;
            near.Around(i, around);
            for (int j : around) {
                if (j <= i || !used[j] || into[j] >= 0) continue;
                if (Matches(verts, i, j, rules, tan, hand)) into[j] = i;
            }
        }
    }

    std::vector<int> renum(n, -1);
    int kept = 0;
    for (int i = 0; i < n; i++) {
        if (!used[i] || into[i] >= 0) continue;
        if (kept != i) {
            // kept never passes i, so moving vertices down in place overwrites none still to be
            // read. The animations' values have to move in the same order.
            verts[kept] = verts[i];
            for (RndMeshAnim *a : anims) a->CopyVert(i, kept);
        }
        renum[i] = kept++;
    }
    int removed = n - kept;
    verts.resize(kept);
    for (RndMeshAnim *a : anims) {
        ShortenKeys(a->VertPointsKeyList(), removed);
        ShortenKeys(a->VertTexKeyList(), removed);
        ShortenKeys(a->VertColorsKeyList(), removed);
    }

    size_t out = 0;
    for (size_t f = 0; f < faces.size(); f++) {
        RndMesh::Face face = faces[f];
        for (int c = 0; c < 3; c++) {
            int v = face.idx[c];
            // A merged vertex has no number of its own, so its target's is used.
            if (into[v] >= 0) v = into[v];
            face.idx[c] = (uint16_t)renum[v];
        }
        // Welding can bring two corners of a thin face together, which leaves nothing to draw.
        if (face.idx[0] == face.idx[1] || face.idx[1] == face.idx[2] || face.idx[0] == face.idx[2]) continue;
        faces[out++] = face;
    }
    faces.resize(out);
    if (faces.size() >= 2) {
        std::unordered_set<uint64_t> seen;
        out = 0;
        for (size_t f = 0; f < faces.size(); f++) {
            uint64_t k[3] = {faces[f].idx[0], faces[f].idx[1], faces[f].idx[2]};
            // Sorting makes the key ignore both the starting corner and the winding: (3, 1, 2) and
            // (2, 1, 3) both become 1, 2, 3, and only the first face is kept. Three 16-bit indices
            // fit in the 64-bit key.
            std::sort(k, k + 3);
            if (!seen.insert(k[0] << 32 | k[1] << 16 | k[2]).second) continue;
            faces[out++] = faces[f];
        }
        faces.resize(out);
    }
    // Done after the weld, since removing vertices may remove the only values that changed.
    for (RndMeshAnim *a : anims) {
        DropIfConstant(a->VertPointsKeyList());
        DropIfConstant(a->VertTexKeyList());
        DropIfConstant(a->VertColorsKeyList());
    }
    mesh->Sync(RndMesh::kSyncAll);
}

// Appends attach's geometry to main in main's space, leaving attach unchanged. It returns false,
// with nothing altered, if the two share geometry or the result would have too many vertices.
bool AttachMesh(RndMesh *main, RndMesh *attach) {
    ORV_ASSERT(main && attach);
    if (!main || !attach) return false;
    RndMesh::VertVector &mv = main->Verts();
    RndMesh::FaceVector &mf = main->Faces();
    const RndMesh::VertVector &av = attach->Verts();
    const RndMesh::FaceVector &af = attach->Faces();
    int v1 = mv.size(), f1 = (int)mf.size();
    // With one shared geometry, the lists resized below would also be the ones being read.
    if (main->GeometryOwner() == attach->GeometryOwner()) {
        TheDebug.Notify(MakeString("%s: can't attach %s, they share their geometry", PathName(main), PathName(attach)));
        return false;
    }
    if (v1 + av.size() > kMaxVerts) {
        TheDebug.Notify(MakeString("%s: can't attach %s, more than %d vertices", PathName(main), PathName(attach),
                                   kMaxVerts));
        return false;
    }
    Transform inv, x;
    FastInvert(main->WorldXfm(), inv);
    // Goes from attach's space to the world and then into main's, so the geometry stays where it
    // was in the world.
    Multiply(attach->WorldXfm(), inv, x);
    // Normals go by the inverse transpose, so a scaled mesh keeps them perpendicular.
    Orv::Matrix3 ni, nm;
    Invert(x.m, ni);
    nm.x.Set(ni.x.x, ni.y.x, ni.z.x);
    nm.y.Set(ni.x.y, ni.y.y, ni.z.y);
    nm.z.Set(ni.x.z, ni.y.z, ni.z.z);
    mf.resize(f1 + af.size());
    for (size_t i = 0; i < af.size(); i++) {
        // The appended vertices start at v1: with 100 already there, face (0, 1, 2) becomes (100,
        // 101, 102). The count test above keeps the sums within 16 bits.
        for (int c = 0; c < 3; c++) mf[f1 + i].idx[c] = (uint16_t)(af[i].idx[c] + v1);
    }
    mv.resize(v1 + av.size());
    for (int j = 0; j < av.size(); j++) {
        RndMesh::Vert &v = mv[v1 + j];
        v = av[j];
        Multiply(av[j].pos, x, v.pos);
        Vector3 nrm;
        Multiply(av[j].norm, nm, nrm);
        // The inverse transpose changes lengths under scaling, so the normal is brought back to
        // unit length.
        v.norm = Unit(nrm);
    }
    main->Sync(RndMesh::kSyncAll);
    return true;
}

// Returns the lowest index whose u and v both lie within the tolerance, or -1. Vertices with equal
// UVs can't be told apart here.
int FindVertFromUV(const RndMesh::VertVector &verts, Vector2 uv) {
    for (int i = 0; i < verts.size(); i++) {
        if (std::fabs(verts[i].tex.x - uv.x) < 1e-05f && std::fabs(verts[i].tex.y - uv.y) < 1e-05f) return i;
    }
    return -1;
}

void SwapVertex(unsigned short a, unsigned short b, RndMesh::VertVector &verts) {
    if (a == b || a >= verts.size() || b >= verts.size()) return;
    RndMesh::Vert t = verts[a];
    verts[a] = verts[b];
    verts[b] = t;
}

// The counterpart of the vertex swap: doing both with the same pair leaves the surface unchanged.
void SwapVertex(unsigned short a, unsigned short b, RndMesh::FaceVector &faces) {
    if (a == b) return;
    for (RndMesh::Face &f : faces) {
        for (uint16_t &i : f.idx) {
            if (i == a) {
                i = b;
            } else if (i == b) {
                i = a;
            }
        }
    }
}

// Reorders to so that its vertices follow from's, matched by UV alone, and returns how many had no
// counterpart. It relies on UVs that are distinct within the mesh. With reference A, B, C and mesh
// C, A, B, the first swap gives A, C, B and the second A, B, C.
int FixVertOrder(const RndMesh *from, RndMesh *to) {
    if (!from || !to) return 0;
    const RndMesh::VertVector &ref = const_cast<RndMesh *>(from)->Verts();
    RndMesh::VertVector &verts = to->Verts();
    int mismatched = 0;
    bool swapped = false;
    for (int i = 0; i < ref.size(); i++) {
        int j = FindVertFromUV(verts, ref[i].tex);
        // A mesh shorter than the reference has no vertex i to swap into.
        if (j < 0 || i >= verts.size() || i > kMaxVerts) {
            mismatched++;
            continue;
        }
        if (j == i) continue;
        SwapVertex((unsigned short)j, (unsigned short)i, verts);
        SwapVertex((unsigned short)j, (unsigned short)i, to->Faces());
        swapped = true;
    }
#ifdef ORV_DEBUG
    if (mismatched) TheDebug << MakeString("%s has %d mismatched verts\n", to->Name(), mismatched);
#endif
    // One sync covers all the swaps, and a mesh already in order needs none.
    if (swapped) to->Sync(RndMesh::kSyncAll);
    return mismatched;
}
