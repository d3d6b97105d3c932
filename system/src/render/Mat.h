#pragma once
#include "math/Color.h"
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "obj/Object.h"

class ObjectDir;
class RndCubeTex;
class RndTex;

// A surface: colour and alpha, blend, depth and culling, a diffuse texture with its wrap,
// coordinate generation and transform, lighting switches, the further maps and a next pass
// drawn after it. It holds data only: a back end reads the fields and rebuilds its state from
// them when it selects a material whose dirty bits are set, then clears them.
class RndMat : public virtual Orv::Object {
    ORV_CLASSNAME(Mat)
    ORV_SETTYPE(Mat)
    ORV_NEWOBJECT(RndMat)
public:
    // Int-sized: old records and scripts may carry any value.
    enum Blend : int {
        kDest = 0,
        kSrcAlpha = 1,
        kAdd = 2,
        kSrcAlphaCutDepth = 3,
        kSrcAlphaAdd = 4,
        kSubtract = 5,
        kMultiply = 6,
    };
    enum ZMode : int { kZModeDisable = 0, kZModeNormal = 1, kZModeTransparent = 2, kZModeForce = 3, kZModeDecal = 4 };
    enum TexWrap : int { kTexWrapClamp = 0, kTexWrapRepeat = 1 };
    // Dirty bits: colour, alpha or specular; anything else.
    enum { kDirtyColor = 1, kDirtyOther = 2, kDirtyAll = 3 };
    static const int MAT_REV = 27;

    RndMat();
    virtual ~RndMat();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    // White, unlit and not prelit; the dirty bits stay.
    void MakeWhite();

    bool Intensify() const { return mIntensify; }
    Blend GetBlend() const { return mBlend; }
    const Orv::Color &GetColor() const { return mColor; }
    bool UseEnviron() const { return mUseEnviron; }
    ZMode GetZMode() const { return mZMode; }
    int TexGen() const { return mTexGen; }
    int GetTexWrap() const { return mTexWrap; }
    const Transform &TexXfm() const { return mTexXfm; }
    RndTex *DiffuseTex() const { return mDiffuseTex; }
    bool Prelit() const { return mPrelit; }
    bool AlphaCut() const { return mAlphaCut; }
    bool AlphaWrite() const { return mAlphaWrite; }
    RndMat *NextPass() const { return mNextPass; }
    bool Cull() const { return mCull; }
    bool PerPixelLit() const { return mPerPixelLit; }
    bool Normalize() const { return mNormalize; }
    float EmissiveMultiplier() const { return mEmissiveMultiplier; }
    const Orv::Color &SpecularRGB() const { return mSpecularRGB; }
    RndTex *NormalMap() const { return mNormalMap; }
    RndTex *EmissiveMap() const { return mEmissiveMap; }
    RndTex *SpecularMap() const { return mSpecularMap; }
    RndTex *CustomDiffuseMap() const { return mCustomDiffuseMap; }
    RndCubeTex *EnvironMap() const { return mEnvironMap; }

    // Each marks the material dirty as its property does.
    void SetColor(const Orv::Color &c);
    void SetAlpha(float a);
    void SetBlend(Blend b);
    void SetZMode(ZMode z);
    void SetUseEnviron(bool b);
    void SetPrelit(bool b);
    void SetAlphaCut(bool b);
    void SetAlphaWrite(bool b);
    void SetTexGen(int t);
    void SetTexWrap(int w);
    void SetTexXfm(const Transform &t);
    void SetDiffuseTex(RndTex *tex);
    // A pass whose chain leads back to this material is refused with a notice.
    void SetNextPass(RndMat *mat);
    bool NextPassLoops(RndMat *next);
    void SetIntensify(bool b);
    void SetCull(bool b);
    // The destination alpha test: a render state set by code only, never saved; the console's
    // back end draws such a material only where the frame's alpha has its top bit clear.
    void SetDestAlphaTest(bool on) {
        mDestAlphaTest = on;
        mDirty |= kDirtyOther;
    }
    bool DestAlphaTest() const { return mDestAlphaTest; }

    int Dirty() const { return mDirty; }
    void SetDirty(int bits) { mDirty |= bits; }
    // The back end's, once its state is rebuilt.
    void ClearDirty() { mDirty = 0; }

    // An old shader object's record, read into this material.
    void LoadShader(BinStream &s);

protected:
    void LoadStages(BinStream &s, bool &white);
    void LoadStage(BinStream &s);

    bool mIntensify;
    Blend mBlend;
    Orv::Color mColor;
    bool mUseEnviron;
    ZMode mZMode;
    int mTexGen;
    int mTexWrap;
    Transform mTexXfm;
    ObjPtr<RndTex> mDiffuseTex;
    bool mPrelit;
    bool mAlphaCut;
    bool mAlphaWrite;
    ObjPtr<RndMat> mNextPass;
    bool mCull;
    bool mPerPixelLit;
    bool mNormalize;
    float mEmissiveMultiplier;
    Orv::Color mSpecularRGB;
    ObjPtr<RndTex> mNormalMap;
    ObjPtr<RndTex> mEmissiveMap;
    ObjPtr<RndTex> mSpecularMap;
    ObjPtr<RndTex> mCustomDiffuseMap;
    ObjPtr<RndCubeTex> mEnvironMap;
    bool mDestAlphaTest;
    int mDirty;
};

// The material for a name in `dir` or below it: "%s.mat" of the name's base, else the base
// itself; a new "%s.mat" made in edit mode when neither is a material.
RndMat *LookupOrCreateMat(const char *name, ObjectDir *dir);
// A blend value of the records of revisions 3 to 14, with the flags it stood for.
void FixBlend(RndMat::Blend &blend, bool *cut, bool *write, bool *intensify);
