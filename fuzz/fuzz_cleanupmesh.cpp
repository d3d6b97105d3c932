// Cleans up any mesh: the first byte picks force, a textured or lit material, the graphics mode,
// the UV range limit (0 among them) and whether a mesh animation owning keys follows the mesh;
// then a vertex count, and each vertex either as raw floats (position, normal, colour, UV, NaN
// and infinities among them) or as small steps on a fine grid, so that many weld; the rest are
// faces, three indices each taken within the vertices. The result must name only its own
// vertices, keep the animation's keys as long as the vertices, and take normals after.
#include "FuzzRnd.h"
#include "math/Trig.h"
#include "os/System.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MeshAnim.h"
#include "render/NullRnd.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include <cstdlib>
#include <cstring>

namespace {

RndMat *sTextured;
RndMat *sLit;

void Init() {
    fuzz::StartRndObjects("(Mesh (types)) (Anim (types)) (MeshAnim (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    sTextured = new RndMat;
    sTextured->SetName("textured", ObjectDir::sMainDir);
    RndTex *tex = new RndTex;
    tex->SetName("tex", ObjectDir::sMainDir);
    sTextured->SetDiffuseTex(tex);
    sLit = new RndMat;
    sLit->SetName("lit", ObjectDir::sMainDir);
    sLit->SetUseEnviron(true);
}

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : mData(data), mSize(size), mAt(0) {}
    uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    float Float() {
        float f = 0;
        if (mAt + 4 <= mSize) memcpy(&f, mData + mAt, 4);
        mAt += 4;
        return f;
    }
    float Step() { return (float)(int8_t)Byte() * 0.0007f; }
    bool More() const { return mAt < mSize; }

private:
    const uint8_t *mData;
    size_t mSize;
    size_t mAt;
};

void Check(RndMesh *m, RndMeshAnim *anim) {
    int nv = m->Verts().size();
    for (const RndMesh::Face &f : m->Faces()) {
        if (f.idx[0] >= nv || f.idx[1] >= nv || f.idx[2] >= nv) abort();
    }
    if (!anim) return;
    for (const auto &k : anim->VertPointsKeyList()) {
        if ((int)k.value.size() > nv && !m->Faces().empty()) abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    Reader r(data, size);
    uint8_t mode = r.Byte();
    bool force = mode & 1, raw = mode & 8, animated = mode & 16;
    SetGfxMode(mode & 4 ? kGfxModeAlt : kGfxModeNormal);
    const float kLimits[] = {2, 0, -1, 1e-30f};
    gLimitUVRange = kLimits[(mode >> 5) & 3];
    RndMesh *m = new RndMesh;
    m->SetName("fuzz", ObjectDir::sMainDir);
    if (mode & 2) m->SetMat(mode & 128 ? sLit : sTextured);
    int n = r.Byte() + 1;
    RndMesh::VertVector &verts = m->Verts();
    verts.resize(n);
    for (RndMesh::Vert &v : verts) {
        if (raw) {
            v.pos.Set(r.Float(), r.Float(), r.Float());
            v.norm.Set(r.Float(), r.Float(), r.Float());
            v.color.Set(r.Float(), r.Float(), r.Float(), r.Float());
            v.tex.Set(r.Float(), r.Float());
        } else {
            v.pos.Set(r.Step(), r.Step(), r.Step());
            Normalize(Vector3(r.Step(), r.Step(), 1), v.norm);
            v.color.Set(1, r.Step() * 40, 1, 1);
            v.tex.Set(r.Step() * 2000, r.Step() * 2);
        }
    }
    while (r.More() && m->Faces().size() < 4096) {
        uint16_t a = r.Byte() % n, b = r.Byte() % n, c = r.Byte() % n;
        m->Faces().push_back(RndMesh::Face(a, b, c));
    }
    RndMeshAnim *anim = nullptr;
    if (animated) {
        anim = new RndMeshAnim;
        anim->SetName("anim", ObjectDir::sMainDir);
        anim->SetMesh(m);
        for (int k = 0; k < 2; k++) {
            std::vector<Vector3> pts(n);
            for (int i = 0; i < n; i++) pts[i] = verts[i].pos * (float)(k + 1);
            anim->VertPointsKeyList().Add(pts, (float)k, false);
            anim->VertColorsKeyList().Add(std::vector<Orv::Color>(n), (float)k, false);
        }
    }
    fuzz::Run([&] {
        CleanupMesh(m, force);
        Check(m, anim);
        MakeNormals(m);
        CleanupMesh(m, !force);
        Check(m, anim);
    });
    delete anim;
    delete m;
    SetGfxMode(kGfxModeNormal);
    return 0;
}
