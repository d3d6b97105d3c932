// Materials on the GS and VU1.
#include "render_ps2/PsMat.h"
#include "math/Rot.h"
#include "os/Debug.h"
#include "platform/gs/GsRegs.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render_ps2/PsEnviron.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "render_ps2/PsVif.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <cmath>
#include <cstring>

// Translates material properties into GS register images and a VU1 parameter block, and sends them
// when a draw needs them. Update does the translation and stores the results in the object; Select
// runs it only when the properties it depends on are dirty, then queues registers, texture and
// block in that order. The static sCache lets a repeated selection skip all that, so code that
// changes the same GS or VU1 state has to clear it. Sphere mapping also depends on the current
// camera, so its matrix is computed in Select and shared through sSphereXfm.
PsMat *PsMat::sDefault = nullptr;
PsMat *PsMat::sCache = nullptr;
float PsMat::sSphereXfm[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 0}};

namespace {

const float kPi = 3.14159265358979f;

// (x, y, z) to (x, -z, y).
const Orv::Matrix3 gSwapYZ(1, 0, 0, 0, 0, 1, 0, -1, 0);

// Only the last text is remembered: a notice repeated in a row is dropped, but two that alternate
// are both reported each time.
void NotifyOnce(const char *text) {
    static String sLast;
    if (sLast == text) return;
    sLast = text;
    TheDebug.Notify(text);
}

void SetRow(float row[4], const Vector3 &v) {
    row[0] = v.x;
    row[1] = v.y;
    row[2] = v.z;
}

Vector3 Row(const float row[4]) { return Vector3(row[0], row[1], row[2]); }

// Into [-pi, pi).
float Wrap(float a) {
    // fmodf keeps the sign of its dividend, hence the two cases: 4 gives 0.858 and then -2.283,
    // while -4 gives -0.858 and then 2.283.
    float r = fmodf(a + kPi, 2 * kPi);
    return r < 0 ? r + kPi : r - kPi;
}

struct BlendRow {
    uint64_t alpha;
    uint64_t dimx;
    bool fog;
};

// Indexed by blend mode; the seventh row serves any value outside 0 to 5.
const BlendRow kBlends[] = {
    {0x4a, PsMat::kDimxA, false},
    {0x44, PsMat::kDimxB, true},
    {0x8000000068ull, PsMat::kDimxA, false},
    {0x44, PsMat::kDimxB, true},
    {0x48, PsMat::kDimxA, false},
    {0x80000000a1ull, PsMat::kDimxA, false},
    {0x44, PsMat::kDimxB, true},
};

// z_mode: ZTST and whether depth is written.
const int kZTests[5][2] = {{1, 0}, {3, 1}, {2, 0}, {1, 1}, {2, 1}};

}

PsMat::PsMat()
    : mLit(0), mFogAllowed(0), mTexGenProgram(kVu1EmptySub), mTexFunc(0), mTexture(nullptr),
      mAlphaReg(0), mDimx(0), mTest(0), mClamp(0), mZbuf(0), mTextured(false), mAbe(false), mUpdates(0) {
    for (int i = 0; i < 4; i++) {
        mColorScale[i] = i < 3 ? 255 : 128;
        for (int j = 0; j < 4; j++) mTexGenXfm[i][j] = i == j ? 1 : 0;
    }
}

// The cache compares addresses, so a new material allocated at this one's address would otherwise
// be taken as already sent.
PsMat::~PsMat() {
    if (sCache == this) sCache = nullptr;
}

void PsMat::Init() {
    RegisterFactory(RndMat::StaticClassName(), NewObject);
    if (!sDefault) {
        sDefault = new PsMat;
        sDefault->SetUseEnviron(false);
        sDefault->SetPrelit(true);
    }
    sCache = nullptr;
}

void PsMat::Terminate() {
    delete sDefault;
    sDefault = nullptr;
    sCache = nullptr;
}

// The register images are not copied; marking the material dirty makes the next Select derive them
// from the copied properties.
void PsMat::Copy(const Orv::Object *from, Orv::CopyType type) {
    RndMat::Copy(from, type);
    if (const PsMat *m = dynamic_cast<const PsMat *>(from)) {
        mDestAlphaTest = m->mDestAlphaTest;
        SetDirty(kDirtyOther);
    }
}

// Rebuilds the images from the properties alone and sends nothing. It does not clear the dirty
// flags; Select does that afterwards.
void PsMat::Update() {
    mUpdates++;
    int blend = (int)GetBlend();
#ifdef ORV_DEBUG
    if (blend == kMultiply) NotifyOnce(MakeString("%s: the multiply blend is drawn as alpha blending", PathName(this)));
#endif
    const BlendRow &b = kBlends[blend >= 0 && blend < 6 ? blend : 6];
    mAlphaReg = b.alpha;
    mDimx = b.dimx;
    mFogAllowed = b.fog;
    mAbe = blend != kSrcAlpha;

    mTest = 0;
    if (AlphaCut()) mTest = 0xd;
    else if (blend == kSrcAlphaCutDepth) mTest = 0x200d;
    // The material's destination alpha test becomes TEST.DATE with DATM 0.
    if (DestAlphaTest()) mTest |= 0x4000;
    // Only a prelit material that ignores the environment is unlit, which is how Init sets up the
    // default one.
    mLit = UseEnviron() || !Prelit();

    int z = (int)GetZMode();
    if (z < 0 || z > 4) {
        NotifyOnce(MakeString("%s: z_mode %d is none of 0 to 4; the default (1) is used", PathName(this), z));
        z = kZModeNormal;
    }
    mTest |= (uint64_t)kZTests[z][0] << 17;
    // Bit 32 masks depth writes, so modes 0 and 2 test depth without changing it.
    mZbuf = kZTests[z][1] ? 0 : 1ull << 32;

    PsTex *tex = dynamic_cast<PsTex *>(DiffuseTex());
    // Without a usable image the material becomes untextured. The early return leaves mClamp and
    // the generation matrix at their former values.
    if (!tex || blend == kDest || !tex->HasImage()) {
        mTexture = nullptr;
        mTexFunc = 0;
        mColorScale[0] = mColorScale[1] = mColorScale[2] = 255;
        mColorScale[3] = 128;
        mTexGenProgram = kVu1EmptySub;
        return;
    }
    mTexture = tex;
    mTexFunc = PsTex::MODULATE;
    // Tested before the additive case, so a frame buffer view keeps MODULATE whatever its blend.
    if (tex->IsFrameBufferView()) {
        mDimx = kDimxC;
    } else if (blend == kAdd && !Prelit()) {
        mDimx = kDimxB;
        mTexFunc = PsTex::HIGHLIGHT;
    }
    // The GS's modulate function takes 128 as one, so 128 leaves the texture's brightness alone
    // and 255 nearly doubles it.
    float s = Intensify() ? 255 : 128;
    mColorScale[0] = mColorScale[1] = mColorScale[2] = s;
    mColorScale[3] = 128;
    mClamp = GetTexWrap() == kTexWrapClamp ? 5 : 0;

    const Orv::Matrix3 &m = TexXfm().m;
    const Vector3 &p = TexXfm().v;
    int gen = TexGen();
    if (gen < 0 || gen > 5) {
        NotifyOnce(MakeString("%s: tex_gen %d is none of 0 to 5; the default (0) is used", PathName(this), gen));
        gen = 0;
    }
    float (*t)[4] = mTexGenXfm;
    switch (gen) {
    case 0: mTexGenProgram = kVu1EmptySub; break;
    case 1:
    case 4:
        mTexGenProgram = kVu1XfmTexSub;
        t[0][0] = m.x.x;
        t[0][1] = -m.x.y;
        t[1][0] = -m.y.x;
        t[1][1] = m.y.y;
        if (gen == 1) {
            // Mode 1 rotates and scales about the texture's centre: with no translation (0.5, 0.5)
            // maps to itself. Under an identity matrix, p.x = 0.25 gives an offset of -0.75 + 0.5
            // = -0.25, so the translation moves the coordinates the opposite way. Mode 4 adds it
            // unchanged.
            t[3][0] = (-p.x - 0.5f) * m.x.x + (p.y - 0.5f) * -m.y.x + 0.5f;
            t[3][1] = (-p.x - 0.5f) * -m.x.y + (p.y - 0.5f) * m.y.y + 0.5f;
        } else {
            t[3][0] = p.x;
            t[3][1] = p.y;
        }
        break;
    case 2: {
        mTexGenProgram = kVu1SphereTexSub;
        Orv::Matrix3 tr;
        Transpose(m, tr);
        for (int i = 0; i < 3; i++) SetRow(t[i], tr[i]);
        break;
    }
    case 3: {
        mTexGenProgram = kVu1ProjTexSub;
        Orv::Matrix3 inv;
        FastInvert(m, inv);
        // A point goes to (v - p) x inv, which is v x inv plus -p x inv; the second term becomes
        // the translation row.
        Vector3 neg(-p.x, -p.y, -p.z), off;
        Multiply(neg, inv, off);
        for (int i = 0; i < 3; i++) {
            Vector3 r;
            Multiply(inv[i], gSwapYZ, r);
            SetRow(t[i], r);
        }
        Multiply(off, gSwapYZ, off);
        SetRow(t[3], off);
        break;
    }
    case 5: {
        mTexGenProgram = kVu1EnvTexSub;
        Orv::Matrix3 tr;
        Transpose(m, tr);
        for (int i = 0; i < 3; i++) {
            Vector3 r;
            Multiply(tr[i], gSwapYZ, r);
            SetRow(t[i], r);
        }
        t[3][0] = 0.5f;
        t[3][1] = 0.5f;
        t[3][2] = 0;
        break;
    }
    }
    // A side that is not a power of two fills only part of the GS's 2^TW x 2^TH texture.
    int w = tex->Width(), h = tex->Height();
    // A 640 x 448 image sits in a 1024 x 512 texture, giving factors of 0.625 and 0.875.
    float sx = (float)w / (float)(1 << PsTex::Log2Up(w)), sy = (float)h / (float)(1 << PsTex::Log2Up(h));
    if (sx != 1 || sy != 1) {
        // Mode 0 runs no generation program that could apply the factors, so it is switched to the
        // transform program with a matrix holding just the scale.
        if (gen == 0) {
            mTexGenProgram = kVu1XfmTexSub;
            const float rows[4][4] = {{sx, 0, 0, 1}, {0, sy, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}};
            memcpy(mTexGenXfm, rows, sizeof(rows));
        } else {
            for (int i = 0; i < 4; i++) {
                t[i][0] *= sx;
                t[i][1] *= sy;
            }
        }
    }
}

void PsMat::UpdateSphereXfm() {
    Orv::Matrix3 c;
    if (RndCam::sCurrent) c = RndCam::sCurrent->WorldXfm().m;
    Orv::Matrix3 t(Row(mTexGenXfm[0]), Row(mTexGenXfm[1]), Row(mTexGenXfm[2])), g;
    Multiply(c, t, g);
    Vector3 e;
    MakeEuler(g, e);
    // Wrapping has to precede the halving: 6 radians is -0.283 and halves to -0.142, whereas
    // halving it directly would give 3, nearly the opposite direction.
    e.x = Wrap(e.x) * 0.5f;
    e.z = Wrap(e.z) * 0.5f;
    MakeRotMatrix(e, g);
    Orv::Matrix3 ct;
    Transpose(c, ct);
    Multiply(ct, g, g);
    // Takes (x, y, z) to (0.5x, -0.5z, y). With the 0.5 offsets set below, components from -1 to 1
    // land on texture coordinates from 0 to 1.
    const Orv::Matrix3 s(0.5f, 0, 0, 0, 0, 1, 0, -0.5f, 0);
    Multiply(g, s, g);
    for (int i = 0; i < 3; i++) {
        SetRow(sSphereXfm[i], g[i]);
        sSphereXfm[i][3] = 0;
    }
    sSphereXfm[3][0] = 0.5f;
    sSphereXfm[3][1] = 0.5f;
    sSphereXfm[3][2] = sSphereXfm[3][3] = 0;
}

RndMat *PsMat::Select(unsigned long &prim) {
    // A dirty material takes the full path even when it is the cached one. The short path resends
    // the sphere matrix as last computed, without consulting the camera again.
    if (!Dirty() && sCache == this) {
        if (mTexGenProgram == kVu1SphereTexSub) {
            PsEndGif(6);
            uint32_t *w = PsNextWords();
            w[0] = w[1] = kVifNop;
            w[2] = kVifFlushe;
            w[3] = VifUnpack(kUnpackV4_32, 4, kVu1TexGenXfm, false);
            PsPutQuads(sSphereXfm, 4);
        } else {
            PsEndGif(0);
        }
    } else {
        sCache = this;
#ifdef ORV_DEBUG
        ThePsStats.mMats++;
#endif
        // Other dirty bits cause a resend without an Update; the colour, for instance, is read
        // straight from the material below.
        if (Dirty() & kDirtyOther) Update();
        ClearDirty();
        ThePsRnd.SetRegister(GS_ALPHA_1, mAlphaReg, 0xff000000ffull);
        ThePsRnd.SetRegister(GS_DIMX, mDimx, 0x7777777777777777ull);
        ThePsRnd.SetRegister(GS_TEST_1, mTest, 0x6ffff);
        ThePsRnd.SetRegister(GS_FBA_1, AlphaWrite() ? 0 : 1, 1);
        ThePsRnd.SetRegister(GS_CLAMP_1, mClamp, 0xf);
        ThePsRnd.SetRegister(GS_ZBUF_1, mZbuf, 1ull << 32);
        // Selecting the texture can fail, so the program, colour scale and PRIM bits below follow
        // mTextured and not mTexture.
        mTextured = mTexture && mTexture->Select((PsTex::Blend)mTexFunc);
        PsEndGif(10);
        uint32_t *w = PsNextWords();
        w[0] = w[1] = kVifNop;
        w[2] = kVifFlushe;
        // The eight quadwords are lighting, texture generation, colour, four matrix rows and
        // colour scale. Their order is the block's layout in VU1 memory.
        w[3] = VifUnpack(kUnpackV4_32, 8, kVu1Material, false);
        w = PsNextWords();
        if (mLit) {
            w[0] = (uint32_t)(UseEnviron() ? PsEnviron::sLitFunc : kVu1BasicLitSub);
            w[1] = Prelit();
            w[2] = 0;
            w[3] = UseEnviron();
        } else {
            w[0] = kVu1EmptySub;
            w[1] = 1;
            w[2] = 1;
            w[3] = 0;
        }
        w = PsNextWords();
        w[0] = (uint32_t)(mTextured ? mTexGenProgram : kVu1EmptySub);
        w[1] = w[2] = w[3] = 0;
        const Orv::Color &c = GetColor();
        // The GS's highlight function adds the vertex alpha to the colour, so a small fixed alpha
        // stands in for the material's own.
        PsPutFloats(c.r, c.g, c.b, mTextured && mTexFunc == PsTex::HIGHLIGHT ? 0.035f : c.a);
        bool sphere = mTextured && mTexGenProgram == kVu1SphereTexSub;
        if (sphere) UpdateSphereXfm();
        PsPutQuads(sphere ? sSphereXfm : mTexGenXfm, 4);
        // A texture the GS could not take this time is drawn as an untextured material is.
        if (mTextured) PsPutFloats(mColorScale[0], mColorScale[1], mColorScale[2], mColorScale[3]);
        else PsPutFloats(255, 255, 255, 128);
    }
    prim |= kPrimIIP;
    // Fog is decided on each selection, cached or not, because it also depends on the current
    // environment.
    if (mFogAllowed && RndEnviron::sCurrent && RndEnviron::sCurrent->FogEnable()) prim |= kPrimFGE;
    if (mTextured) prim |= kPrimTME;
    if (mAbe) prim |= kPrimABE;
    return NextPass();
}
