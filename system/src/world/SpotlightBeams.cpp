/*
 * Turns a spotlight's beam definitions into meshes and places them on the lamp, and copies, stores
 * and edits those definitions. Generate drops the old meshes, skips a definition that Buildable
 * refuses, sends the others to BuildCone or BuildBeam by mIsCone, makes the floor spot and lens in
 * BuildBoard, then calls UpdateTransforms. Both shapes fade to alpha 0 at the far end, over the
 * bottom border. Editing a definition's numbers leaves its mesh as it was until Generate runs
 * again, while a new material reaches the mesh at once through OnSetMat.
 */
#include "math/Rot.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncMath.h"
#include "obj/PropSyncRefs.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "world/Spotlight.h"
#include <algorithm>
#include <cmath>

namespace {

// Past this a strip's 16-bit face indices cannot reach its vertices.
const double kMaxVerts = 65535;
const int kMeshSync = 319;

// The caller owns the result and must delete it; a null source gives null, so an unbuilt
// definition copies as unbuilt.
RndMesh *CopyMesh(const RndMesh *from) {
    if (!from) return nullptr;
    RndMesh *m = Orv::Object::New<RndMesh>();
    m->Copy(from, Orv::kCopyFull);
    return m;
}

void SetVert(RndMesh::Vert &v, float x, float y, float z, const Orv::Color &c, float u, float tv) {
    v.pos = Vector3(x, y, z);
    v.color = c;
    v.tex = Vector2(u, tv);
}

}

Spotlight::BeamDef::BeamDef(Orv::Object *owner)
    : mBeam(nullptr), mIsCone(false), mLength(100), mTopRadius(4), mBottomRadius(30), mTopSideBorder(0.1f),
      mBottomSideBorder(0.3f), mBottomBorder(0.5f), mOffset(0), mAngleOffset(0, 0), mMat(owner) {}

Spotlight::BeamDef::BeamDef(const BeamDef &b)
    : mBeam(CopyMesh(b.mBeam)), mIsCone(b.mIsCone), mLength(b.mLength), mTopRadius(b.mTopRadius),
      mBottomRadius(b.mBottomRadius), mTopSideBorder(b.mTopSideBorder), mBottomSideBorder(b.mBottomSideBorder),
      mBottomBorder(b.mBottomBorder), mOffset(b.mOffset), mAngleOffset(b.mAngleOffset), mMat(b.mMat.Owner()) {
    mMat = b.mMat.Ptr();
}

Spotlight::BeamDef &Spotlight::BeamDef::operator=(const BeamDef &b) {
    if (&b == this) return *this;
    RndMesh *mesh = CopyMesh(b.mBeam);
    delete mBeam;
    mBeam = mesh;
    mIsCone = b.mIsCone;
    mLength = b.mLength;
    mTopRadius = b.mTopRadius;
    mBottomRadius = b.mBottomRadius;
    mTopSideBorder = b.mTopSideBorder;
    mBottomSideBorder = b.mBottomSideBorder;
    mBottomBorder = b.mBottomBorder;
    mOffset = b.mOffset;
    mAngleOffset = b.mAngleOffset;
    mMat = b.mMat.Ptr();
    return *this;
}

Spotlight::BeamDef::~BeamDef() { delete mBeam; }

void Spotlight::BeamDef::OnSetMat(RndMat *mat) {
    mMat = mat;
    if (mBeam) mBeam->SetMat(mat);
}

void Spotlight::BeamDef::Save(BinStream &s) const {
    s << mIsCone << mLength << mBottomRadius << mTopRadius << mTopSideBorder << mBottomSideBorder << mBottomBorder
      << mMat << mOffset << mAngleOffset;
}

void Spotlight::BeamDef::Load(BinStream &s, int rev) {
    unsigned char cone;
    s >> cone;
    mIsCone = cone != 0;
    s >> mLength >> mBottomRadius >> mTopRadius >> mTopSideBorder >> mBottomSideBorder >> mBottomBorder >> mMat;
    if (rev == 18) {
        char name[ObjStream::kNameSize];
        s.ReadString(name, sizeof(name));
    }
    s >> mOffset;
    // Older streams hold four more floats between the two offsets; without this read the angle
    // offset would be taken from them.
    if (rev < 10) {
        float dropped[4];
        s >> dropped[0] >> dropped[1] >> dropped[2] >> dropped[3];
    }
    s >> mAngleOffset;
}

bool PropSync(Spotlight::BeamDef &b, DataNode &val, DataArray *prop, int i, PropOp op) {
    if (i == prop->Size()) return true;
    static Symbol length("length"), bottom_radius("bottom_radius"), top_radius("top_radius"),
        top_side_border("top_side_border"), bottom_side_border("bottom_side_border"), bottom_border("bottom_border"),
        offset("offset"), material("material"), angle_offset("angle_offset"), is_cone("is_cone");
    Symbol name = prop->Sym(i++);
    if (name == length) return PropSync(b.mLength, val, prop, i, op);
    if (name == bottom_radius) return PropSync(b.mBottomRadius, val, prop, i, op);
    if (name == top_radius) return PropSync(b.mTopRadius, val, prop, i, op);
    if (name == top_side_border) return PropSync(b.mTopSideBorder, val, prop, i, op);
    if (name == bottom_side_border) return PropSync(b.mBottomSideBorder, val, prop, i, op);
    if (name == bottom_border) return PropSync(b.mBottomBorder, val, prop, i, op);
    if (name == offset) return PropSync(b.mOffset, val, prop, i, op);
    if (name == angle_offset) return PropSync(b.mAngleOffset, val, prop, i, op);
    if (name == material) {
        // Goes through OnSetMat so a built mesh changes too; an object that is not a RndMat casts
        // to null and clears the material.
        if (op == kPropSet) {
            b.OnSetMat(dynamic_cast<RndMat *>(val.GetObj()));
        } else {
            val = DataNode(static_cast<Orv::Object *>(b.mMat.Ptr()));
        }
        return true;
    }
    if (name == is_cone) {
        ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode(b.mIsCone ? 1 : 0);
        } else {
            // Only the flag changes here. PlaceBeam picks its base rotation from it, so Generate
            // has to rebuild the mesh before the beam is placed again.
            b.mIsCone = val.Int() > 0;
        }
        return true;
    }
    return false;
}

namespace {

// Lengths and borders a mesh can be built from: finite, not negative, a length to divide by,
// and no more vertices than 16-bit faces can name.
bool Buildable(const Spotlight::BeamDef &b) {
    float vals[] = {b.mLength, b.mTopSideBorder, b.mBottomSideBorder, b.mBottomBorder};
    for (float v : vals) {
        if (!std::isfinite(v) || v < 0) return false;
    }
    if (!(b.mLength > 0) || !std::isfinite(b.mTopRadius) || !std::isfinite(b.mBottomRadius)) return false;
    if (b.mIsCone) return true;
    // The row count BuildBeam will use, in double so a huge length cannot overflow an int. Length
    // 100 with a bottom border of 0.5 gives 3 + 4 = 7 rows, so 28 vertices; 16383 rows is the most
    // that passes.
    double L = b.mLength, Lb = (double)b.mBottomBorder * L;
    double rows = std::max(std::trunc(Lb / 15), 1.0) + std::max(std::trunc((L - Lb) / 15), 4.0);
    return 4 * rows <= kMaxVerts;
}

}

void Spotlight::Generate() {
    for (size_t i = 0; i < mBeams.size(); i++) {
        BeamDef &b = mBeams[i];
        delete b.mBeam;
        // Cleared before the check, so a refused beam ends with no mesh and PlaceBeam passes over
        // it.
        b.mBeam = nullptr;
        if (!Buildable(b)) {
            ORV_NOTIFY("%s: beam %d can't be built (length %g, borders %g %g %g)", Name(), (int)i, b.mLength,
                       b.mTopSideBorder, b.mBottomSideBorder, b.mBottomBorder);
            continue;
        }
        if (b.mIsCone) BuildCone(b);
        else BuildBeam(b);
    }
    // BuildBoard asserts that both meshes are null; with neither material set they stay null.
    delete mFloorSpotMesh;
    mFloorSpotMesh = nullptr;
    delete mLensMesh;
    mLensMesh = nullptr;
    if (mSpotMaterial || mLensMaterial) BuildBoard();
    UpdateTransforms();
}

// Three rings of 16 vertices along +y: at the lamp, where the fade starts, and at the far end.
// Length 100, radii 4 and 30 and a bottom border of 0.5 put the middle ring at y 50 with radius 4
// + 26 * 0.5 = 17.
void Spotlight::BuildCone(BeamDef &beam) {
    RndMesh *m = Orv::Object::New<RndMesh>();
    beam.mBeam = m;
    float L = beam.mLength, rt = beam.mTopRadius, rb = beam.mBottomRadius;
    float Lb = std::min(beam.mBottomBorder * L, L);
    float yMid = L - Lb, rMid = rt + (rb - rt) * (yMid / L);
    RndMesh::VertVector &v = m->Verts();
    v.resize(48);
    RndMesh::FaceVector &f = m->Faces();
    f.resize(60);
    Orv::Color white(1, 1, 1, 1), clear(1, 1, 1, 0), none(0, 0, 0, 0);
    float a = 0;
    for (int i = 0; i < 15; i++) {
        float c = std::cos(a), s = std::sin(a), u = i / 15.0f;
        SetVert(v[i], rt * c, 0, rt * s, white, u, 0);
        SetVert(v[16 + i], rMid * c, yMid, rMid * s, white, u, yMid / L);
        SetVert(v[32 + i], rb * c, L, rb * s, clear, u, 1);
        uint16_t k = (uint16_t)i;
        f[4 * i] = RndMesh::Face(k, 16 + k, 17 + k);
        f[4 * i + 1] = RndMesh::Face(k, 17 + k, k + 1);
        f[4 * i + 2] = RndMesh::Face(16 + k, 32 + k, 33 + k);
        f[4 * i + 3] = RndMesh::Face(16 + k, 33 + k, 17 + k);
        a += 0.41887903f;
    }
    // Each ring closes with a second vertex at its starting point but with u = 1; reusing the
    // first would run the texture back from 14/15 to 0.
    SetVert(v[15], rt, 0, 0, none, 1, 0);
    SetVert(v[31], rMid, yMid, 0, none, 1, yMid / L);
    SetVert(v[47], rb, L, 0, none, 1, 1);
    m->Sync(kMeshSync);
    m->SetTransParent(this, false);
    m->SetMat(beam.mMat);
}

void Spotlight::BuildBeam(BeamDef &beam) {
    RndMesh *m = Orv::Object::New<RndMesh>();
    beam.mBeam = m;
    float L = beam.mLength, rt = beam.mTopRadius, rb = beam.mBottomRadius;
    float Lb = beam.mBottomBorder * L;
    float wt = beam.mTopSideBorder * rt, wb = beam.mBottomSideBorder * rb;
    // One row per 15 whole units, but at least four before the fade and one within it. Length 100
    // and border 0.5 give Lb = 50, so Nf = 3, Nm = max(3, 4) = 4 and N = 7.
    int Nf = std::max((int)(Lb / 15), 1), Nm = std::max((int)((L - Lb) / 15), 4), N = Nm + Nf;
    float rf = rt + (rb - rt) * ((L - Lb) / L);
    float sm = (rf - rt) / Nm, sf = (rb - rf) / Nf;
    RndMesh::VertVector &v = m->Verts();
    v.resize(4 * N);
    RndMesh::FaceVector &f = m->Faces();
    f.resize(6 * (N - 1));
    Orv::Color none(0, 0, 0, 0);
    float r = rt;
    for (int k = 0; k < N; k++) {
        float d, a;
        // Pinned to the full length: with those numbers the formula below would stop row 6 at 83.3
        // with alpha 1/3.
        if (k == N - 1) {
            d = L;
            a = 0;
        } else if (k < Nm) {
            d = k * (L - Lb) / Nm;
            a = 1;
        } else {
            d = (L - Lb) + (k - Nm) * Lb / Nf;
            a = 1 - (float)(k - Nm) / Nf;
        }
        float tv = d / L, w = wt + (wb - wt) * tv;
        Orv::Color c(a, a, a, a);
        SetVert(v[4 * k], -r, 0, -d, none, 0, tv);
        // The clamps keep the inner edges from crossing the centre line when the border is wider
        // than the half-width. With radius 4 and side border 0.1, w is 0.4 at the lamp, so the
        // edges lie at -3.6 and 3.6, with u 0.05 and 0.95.
        SetVert(v[4 * k + 1], std::min(w - r, 0.0f), 0, -d, c, w / (2 * r), tv);
        SetVert(v[4 * k + 2], std::max(r - w, 0.0f), 0, -d, c, 1 - w / (2 * r), tv);
        SetVert(v[4 * k + 3], r, 0, -d, none, 1, tv);
        r += k < Nm ? sm : sf;
    }
    for (int k = 0; k < N - 1; k++) {
        uint16_t A0 = 4 * k, B0 = A0 + 1, C0 = A0 + 2, D0 = A0 + 3, A1 = A0 + 4, B1 = A0 + 5, C1 = A0 + 6, D1 = A0 + 7;
        RndMesh::Face *o = &f[6 * k];
        if (k & 1) {
            o[0] = RndMesh::Face(A0, A1, B1);
            o[1] = RndMesh::Face(A0, B1, B0);
            o[2] = RndMesh::Face(B0, B1, C0);
            o[3] = RndMesh::Face(C0, B1, C1);
            o[4] = RndMesh::Face(C0, D1, D0);
            o[5] = RndMesh::Face(C0, C1, D1);
        } else {
            o[0] = RndMesh::Face(A0, A1, B0);
            o[1] = RndMesh::Face(B0, A1, B1);
            o[2] = RndMesh::Face(B0, C1, C0);
            o[3] = RndMesh::Face(B0, B1, C1);
            o[4] = RndMesh::Face(C0, C1, D0);
            o[5] = RndMesh::Face(D0, C1, D1);
        }
        // The last strip replaces its side panels so their diagonals mirror each other; the middle
        // panel keeps the split chosen above.
        if (k == N - 2) {
            o[0] = RndMesh::Face(A0, A1, B0);
            o[1] = RndMesh::Face(B0, A1, B1);
            o[4] = RndMesh::Face(C0, C1, D1);
            o[5] = RndMesh::Face(D0, C0, D1);
        }
    }
    m->Sync(kMeshSync);
    m->SetMat(beam.mMat);
    // The strip is flat, so it swivels about its own z to face the camera; that is why it is built
    // down -z, not along y.
    m->SetTransConstraint(RndTransformable::kFaceCameraAroundZ, nullptr, false);
    m->SetTransParent(this, false);
}

void Spotlight::BuildBoard() {
    ORV_ASSERT(!mFloorSpotMesh);
    ORV_ASSERT(!mLensMesh);
    RndMesh *m = Orv::Object::New<RndMesh>();
    mFloorSpotMesh = m;
    RndMesh::VertVector &v = m->Verts();
    v.resize(4);
    Orv::Color white(1, 1, 1, 1);
    SetVert(v[0], -0.5f, -0.5f, 0, white, 0, 0);
    SetVert(v[1], 0.5f, -0.5f, 0, white, 1, 0);
    SetVert(v[2], -0.5f, 0.5f, 0, white, 0, 1);
    SetVert(v[3], 0.5f, 0.5f, 0, white, 1, 1);
    m->Faces().clear();
    m->Faces().push_back(RndMesh::Face(0, 1, 2));
    m->Faces().push_back(RndMesh::Face(1, 3, 2));
    m->Sync(kMeshSync);
    mLensMesh = CopyMesh(m);
}

void Spotlight::PlaceBeam(BeamDef &b) {
    if (!b.mBeam) return;
    Transform x;
    x.v = Vector3(0, b.mOffset, 0);
    Orv::Matrix3 base, e;
    base.Identity();
    // Sends the strip's z axis to -y, so its -z length runs along the lamp's +y. A cone is already
    // built that way.
    if (!b.mIsCone) {
        base.x = Vector3(1, 0, 0);
        base.y = Vector3(0, 0, 1);
        base.z = Vector3(0, -1, 0);
    }
    const float k = 0.017453292f;
    // The offsets are in degrees. Nothing turns about y, the beam's own axis.
    MakeRotMatrix(Vector3(b.mAngleOffset.x * k, 0, b.mAngleOffset.y * k), e);
    Multiply(base, e, x.m);
    b.mBeam->SetLocalXfm(x);
}
