#pragma once
#include "render/Mat.h"
#include <cstdint>

class PsTex;

// The PS2 material, made under the generic name "Mat". Its properties become GS register images
// (ALPHA, DIMX, TEST, FBA, CLAMP, ZBUF), the texture with its texture function, the VU1
// parameter block (lighting and texture-generation programs, the generation matrix, the colour
// and the colour scale) and the PRIM bits of a draw. Update recomputes them only after a
// property changed; Select sends them, and nothing but a GIF tag's end when the GS and VU1
// already hold this material (sCache). Depth modes above 4 and generation modes above 5, which
// files and scripts may carry, take the defaults with a notice.
class PsMat : public RndMat {
    ORV_NEWOBJECT(PsMat)
public:
    // PRIM bits Select adds.
    enum { kPrimIIP = 0x8, kPrimTME = 0x10, kPrimFGE = 0x20, kPrimABE = 0x40 };
    // The dither matrices.
    static constexpr uint64_t kDimxA = 0x1212303012120303ull;
    static constexpr uint64_t kDimxB = 0x2435607135247160ull;
    static constexpr uint64_t kDimxC = 0x3333333333333333ull;

    PsMat();
    virtual ~PsMat();
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // Sends the material's state and adds its bits to prim (never clearing any); the next pass,
    // or null.
    RndMat *Select(unsigned long &prim);
    void Update();
    // The sphere-mapping matrix from the current camera (the identity without one).
    void UpdateSphereXfm();

    // Registers the factory and makes the default material (unlit, prelit).
    static void Init();
    static void Terminate();
    static PsMat *sDefault;
    // The material whose state the GS and VU1 hold, or null.
    static PsMat *sCache;
    // The sphere matrix last computed.
    static float sSphereXfm[4][4];

    uint64_t AlphaImage() const { return mAlphaReg; }
    uint64_t DimxImage() const { return mDimx; }
    uint64_t TestImage() const { return mTest; }
    uint64_t ClampImage() const { return mClamp; }
    uint64_t ZbufImage() const { return mZbuf; }
    int TexFunc() const { return mTexFunc; }
    int TexGenProgram() const { return mTexGenProgram; }
    const float *ColorScale() const { return mColorScale; }
    const float (*TexGenXfm() const)[4] { return mTexGenXfm; }
    PsTex *Texture() const { return mTexture; }
    // Whether the last selection drew with the texture.
    bool Textured() const { return mTextured; }
    bool Lit() const { return mLit != 0; }
    bool FogAllowed() const { return mFogAllowed != 0; }
    // Times Update ran.
    int Updates() const { return mUpdates; }

private:
    int mLit;
    int mFogAllowed;
    int mTexGenProgram;
    int mTexFunc;
    PsTex *mTexture;
    uint64_t mAlphaReg;
    uint64_t mDimx;
    uint64_t mTest;
    uint64_t mClamp;
    uint64_t mZbuf;
    float mColorScale[4];
    float mTexGenXfm[4][4];
    // Whether the last full selection drew textured: the cached path keeps it.
    bool mTextured;
    bool mAbe;
    int mUpdates;
};
