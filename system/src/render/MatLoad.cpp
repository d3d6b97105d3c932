// The material record and the conversions of its older revisions: blend values, depth and
// alpha modes, lighting flags, stage lists that became next passes, and the embedded shader.
#include "render/Mat.h"
#include "obj/LoadMgr.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/CubeTex.h"
#include "render/Tex.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <vector>

namespace {

// Revision of the material record being read. It sits at file scope because LoadStage and FixBlend
// need it but do not take it as an argument; Load and LoadStage copy it into a local on entry.
int gRev = 0;

template <class T> T Read(BinStream &s) {
    // Starts from the zero value and not from uninitialised memory. Calls that ignore the result
    // step over a retired field, so T must match the size that field had in the record.
    T v{};
    s >> v;
    return v;
}

// Each material once, from `start` down its next passes; a pass that leads back ends the walk.
std::vector<RndMat *> Chain(RndMat *start) {
    std::vector<RndMat *> chain;
    for (RndMat *m = start; m; m = m->NextPass()) {
        for (RndMat *seen : chain)
            if (seen == m) return chain;
        chain.push_back(m);
    }
    return chain;
}

}

// The old numbers overlap the present enum with other meanings: an old 3 becomes kAdd, which is 2,
// and an old 5 becomes kSrcAlphaCutDepth, which is 3. It must therefore run once only, on a value
// straight from the record. Numbers without a case pass unchanged, and a flag whose pointer is
// null is not reported.
void FixBlend(RndMat::Blend &blend, bool *cut, bool *write, bool *intensify) {
    switch ((int)blend) {
    case 3: blend = RndMat::kAdd; break;
    case 4:
        blend = RndMat::kAdd;
        if (intensify) *intensify = true;
        break;
    case 5: blend = RndMat::kSrcAlphaCutDepth; break;
    case 6: blend = RndMat::kSrcAlphaAdd; break;
    case 7: blend = RndMat::kAdd; break;
    case 8: blend = RndMat::kSrcAlphaCutDepth; break;
    case 9:
    case 10: blend = RndMat::kSrcAlpha; break;
    case 11: blend = RndMat::kSrcAlphaCutDepth; break;
    case 12:
        // The meaning of 12 changed at revision 14: before it, a depth cut with alpha cut; from it
        // on, the destination blend with alpha write.
        if (gRev < 14) {
            blend = RndMat::kSrcAlphaCutDepth;
            if (cut) *cut = true;
        } else {
            blend = RndMat::kDest;
            if (write) *write = true;
        }
        break;
    case 13: blend = RndMat::kSubtract; break;
    // The cut pointer tells the two callers apart: Load passes one and gets kSrcAlpha, LoadStage
    // passes null and gets kAdd.
    case 14: blend = cut ? RndMat::kSrcAlpha : RndMat::kAdd; break;
    default: break;
    }
}

// Looks for this material along the candidate's chain. Chain stops at a repeated material, so this
// ends even if the candidate already runs in a circle. A null candidate never loops.
bool RndMat::NextPassLoops(RndMat *next) {
    for (RndMat *m : Chain(next))
        if (m == this) return true;
    return false;
}

void RndMat::SetNextPass(RndMat *mat) {
    if (mat && NextPassLoops(mat)) {
        TheDebug.Notify(MakeString("%s: next pass %s leads back to it", PathName(this), PathName(mat)));
        // A refused pass clears the link; the former pass is not kept.
        mat = nullptr;
    }
    mNextPass = mat;
}

void RndMat::LoadStage(BinStream &s) {
    int rev = gRev;
    if (rev >= 20) {
        mBlend = (Blend)Read<int>(s);
    } else if (rev >= 15) {
        // 8 becomes 2, 5 to 7 become 3 to 5, 3 and 4 become 2 and 3, and 0 to 2 stay. 8 has to be
        // tested first, or the next branch would make it 6.
        int b = Read<int>(s);
        if (b == 8) b = 2;
        else if (b >= 5) b -= 2;
        else if (b == 3 || b == 4) b -= 1;
        mBlend = (Blend)b;
    } else if (rev >= 3) {
        Blend b = (Blend)Read<int>(s);
        FixBlend(b, nullptr, nullptr, &mIntensify);
        mBlend = b;
    } else {
        // Only the first of the two ints selects the blend; the second is read to keep the place
        // in the stream. A value outside the table leaves the blend as it was.
        int src = Read<int>(s);
        Read<int>(s);
        static const int kFromSource[] = {0, 1, 2, 2, 1, 3, 1};
        if (src >= 0 && src < 7) mBlend = (Blend)kFromSource[src];
    }
    if (rev < 10) Read<int>(s);
    if (rev >= 15) {
        s >> mTexGen;
    } else {
        // Old 0, 1, 2 and 3 become 1, 5, 3 and 0: adding one and wrapping gives 1, 2, 3, 0, and
        // the 2 is then moved to 5.
        int t = (Read<int>(s) + 1) % 4;
        mTexGen = t == 2 ? 5 : t;
    }
    s >> mTexXfm;
    // The flag is in the stream only before revision 12, and the order of the test keeps later
    // records from reading it. When it is zero, generation 1 is switched off and the transform
    // kept; with another generation the transform is reset instead.
    if (rev < 12 && !Read<uint8_t>(s)) {
        if (mTexGen == 1) mTexGen = 0;
        else mTexXfm.Reset();
    }
    s >> mTexWrap;
    if (rev == 0) {
        char unused[128];
        s.ReadString(unused, sizeof(unused));
    }
    s >> mDiffuseTex;
}

void RndMat::LoadStages(BinStream &s, bool &white) {
    int n = ReadCount(s);
    if (!n) return;
    bool edit = TheLoadMgr.EditMode();
    TheLoadMgr.SetEditMode(true);
    // The first stage's blend does not become the material's, which Load reads afterwards. It is
    // set aside and only decides three effects: no texture, whitening at the end of Load, or
    // intensify.
    Blend had = mBlend;
    LoadStage(s);
    Blend first = mBlend;
    mBlend = had;
    if (first == kDest) mDiffuseTex = nullptr;
    else if (first == kSrcAlpha) white = true;
    else if (first == kSrcAlphaCutDepth) mIntensify = true;
    RndMat *prev = this;
    String base(FileGetBase(Name() ? Name() : ""));
    for (int k = 1; k < n && !s.Fail(); k++) {
        // Outside a directory there is nowhere to keep the later passes: they are read over.
        RndMat scratch;
        RndMat *mat = Dir() ? LookupOrCreateMat(MakeString("%s_%d.mat", base.c_str(), k), Dir()) : &scratch;
        if (!mat || mat == this) mat = &scratch;
        // A stage holds only part of a material, so the rest is inherited from the pass before it;
        // the lines below then undo what a later pass must not inherit.
        if (mat != prev) mat->Copy(prev, Orv::kCopyFull);
        // Its own next pass, if any, is the stage after it.
        mat->mNextPass = nullptr;
        mat->mAlphaCut = false;
        mat->mIntensify = false;
        // A later pass tests depth without writing it.
        if (mat->mZMode == kZModeNormal || mat->mZMode == kZModeDecal) mat->mZMode = kZModeTransparent;
        else if (mat->mZMode == kZModeForce) mat->mZMode = kZModeDisable;
        mat->mDirty |= kDirtyOther;
        // Only kept passes are linked and become prev. If stage 2 has no place, stage 1 links
        // straight to stage 3.
        if (mat != &scratch) prev->SetNextPass(mat);
        mat->LoadStage(s);
        if (mat != &scratch) prev = mat;
    }
    TheLoadMgr.SetEditMode(edit);
}

// Reads the whole record before deciding whether to use it, because Load goes on from where it
// ends. The specular colour, culling, emissive multiplier and further maps go straight into the
// material; the rest waits in locals for the test below.
void RndMat::LoadShader(BinStream &s) {
    int rev = Read<int>(s);
    // The shader's base object part is read into a throwaway object, so it does not replace this
    // material's own.
    Orv::Object part;
    part.Load(s);
    Orv::Color color;
    s >> color;
    bool prelit = Read<uint8_t>(s) != 0;
    Read<uint8_t>(s);
    if (rev >= 3) {
        bool specular = Read<uint8_t>(s) != 0;
        // Before revision 11 only the power was stored. When the flag is off the colour turns
        // black and the power stays.
        if (rev < 11) s >> mSpecularRGB.a;
        else s >> mSpecularRGB;
        if (!specular) mSpecularRGB.r = mSpecularRGB.g = mSpecularRGB.b = 0;
    }
    // The locals start from the material's values, so a revision too old to hold a depth mode or
    // transform writes back what was there.
    int zMode = mZMode, texWrap = mTexWrap, texGen = mTexGen, blend = mBlend;
    Transform xfm = mTexXfm;
    if (rev >= 4) {
        s >> zMode >> texWrap >> texGen;
        s >> xfm;
    }
    if (rev >= 5) s >> blend;
    bool cut = mAlphaCut, write = mAlphaWrite, useEnviron = mUseEnviron;
    if (rev >= 6) {
        cut = Read<uint8_t>(s) != 0;
        write = Read<uint8_t>(s) != 0;
    }
    if (rev >= 7) mCull = Read<uint8_t>(s) != 0;
    if (rev >= 14) useEnviron = Read<uint8_t>(s) != 0;
    if (rev >= 16) s >> mEmissiveMultiplier;
    ObjPtr<RndTex> diffuse(this);
    if (rev >= 2) s >> diffuse;
    if (rev >= 8) s >> mNormalMap;
    if (rev >= 9) s >> mEmissiveMap;
    if (rev >= 10) s >> mSpecularMap;
    if (rev >= 12) s >> mEnvironMap;
    if (rev >= 13) s >> mCustomDiffuseMap;
    ObjPtr<RndMat> next(this);
    char nextName[128] = "";
    if (rev >= 15) s >> next;
    else s.ReadString(nextName, sizeof(nextName));
    // The shader's surface fields are taken only in this graphics mode, and only when the material
    // has no diffuse texture while the shader has one.
    if (GetGfxMode() != kGfxModeAlt || mDiffuseTex || !diffuse) return;
    mColor = color;
    mPrelit = prelit;
    mZMode = (ZMode)zMode;
    mTexWrap = texWrap;
    // 0, 1 and 3 keep their number, 2 becomes 4, and other values leave the material's generation
    // alone.
    if (texGen == 0 || texGen == 1 || texGen == 3) mTexGen = texGen;
    else if (texGen == 2) mTexGen = 4;
    mTexXfm = xfm;
    if (blend >= 7) {
        mBlend = kMultiply;
        mIntensify = true;
    } else {
        mBlend = (Blend)blend;
    }
    mUseEnviron = useEnviron;
    mAlphaCut = cut;
    mAlphaWrite = write;
    mDiffuseTex = diffuse.Ptr();
    // Before revision 15 the pass was stored as a name, so the material is found or made here.
    if (rev < 15 && *nextName && Dir()) next = LookupOrCreateMat(nextName, Dir());
    // Replaces the pass that the stages may have linked, even when the shader names none.
    SetNextPass(next);
}

// Reads the fields in stream order, converting each by revision. Retired fields are still read,
// because a skipped one would shift everything after it. A record newer than MAT_REV is left
// unread after its revision number.
void RndMat::Load(BinStream &s) {
    s >> gRev;
    int rev = gRev;
    if (rev > MAT_REV) {
        TheDebug.Notify(MakeString("Can't load new Mat"));
        return;
    }
    if (rev >= 22) Orv::Object::Load(s);
    bool white = false;
    if (rev < 25) LoadStages(s, white);
    // The blend.
    if (rev >= 20) {
        mBlend = (Blend)Read<int>(s);
    } else if (rev >= 15) {
        // Not the mapping used for stages: here 3 and 4 both become 1, and 8 becomes 6.
        int b = Read<int>(s);
        if (b >= 5) b -= 2;
        else if (b == 3 || b == 4) b = 1;
        mBlend = (Blend)b;
    } else if (rev >= 3) {
        Blend b = (Blend)Read<int>(s);
        // These records carry no separate alpha flags later on, so the flags found here stand.
        FixBlend(b, &mAlphaCut, &mAlphaWrite, nullptr);
        mBlend = b;
    } else {
        int src = Read<int>(s), dst = Read<int>(s);
        // Each row is a pair of old values and the blend it becomes: 4 with 5 gives 3. A pair that
        // is not listed leaves the blend as it was.
        static const int kPairs[][3] = {{0, 1, 0}, {1, 0, 1}, {1, 1, 2}, {2, 1, 2}, {4, 1, 4}, {6, 0, 2},
                                        {6, 2, 2}, {4, 5, 3}, {5, 4, 3}, {8, 9, 1}, {9, 8, 1}};
        for (const int *p : kPairs) {
            if (p[0] == src && p[1] == dst) {
                mBlend = (Blend)p[2];
                if (src == 6 && dst == 2) mIntensify = true;
                break;
            }
        }
    }
    // The colour and the old colours beside it.
    s >> mColor;
    Orv::Color diffuse, old(0, 0, 0, 0);
    if (rev < 19) s >> diffuse;
    if (rev < 16) Read<Orv::Color>(s);
    if (rev < 9) {
        s >> old;
        mColor.a = old.a;
    }
    if (rev < 6) {
        Read<int>(s);
        // Overrides the alpha just taken from the old colour, which these revisions also hold.
        s >> mColor.a;
    }
    // Lighting.
    if (rev >= 21) {
        mUseEnviron = Read<uint8_t>(s) != 0;
        mPrelit = Read<uint8_t>(s) != 0;
        if (rev < 25) Read<uint8_t>(s);
    } else if (rev == 20) {
        mPrelit = Read<uint8_t>(s) != 0;
        int e = Read<int>(s);
        mUseEnviron = e != 0;
        if (e == 1) mColor.r = mColor.g = mColor.b = 1;
    } else if (rev == 19) {
        // 0 gives no environment and prelit, 1 environment without prelit, 2 environment with
        // prelit. A value other than 0 also whitens the colour but keeps alpha.
        int e = Read<int>(s);
        mUseEnviron = e != 0;
        mPrelit = e % 2 == 0;
        if (e) mColor.r = mColor.g = mColor.b = 1;
    } else {
        mUseEnviron = Read<uint8_t>(s) != 0;
        mPrelit = Read<uint8_t>(s) != 0;
        bool t = Read<uint8_t>(s) != 0;
        // Without an environment the material is forced to prelit. The second branch takes the old
        // diffuse colour whole, alpha included; it was read above for exactly these revisions.
        if (!mUseEnviron) mPrelit = true;
        else if (!t && mPrelit) mColor = diffuse;
    }
    if (rev < 16) Read<uint8_t>(s);
    if (rev < 9) {
        bool x = Read<uint8_t>(s) != 0;
        Read<uint8_t>(s);
        // An old colour that is not black wins over the flag and becomes the colour, with the
        // environment off.
        if (old.r || old.g || old.b) {
            mColor.r = old.r, mColor.g = old.g, mColor.b = old.b;
            mUseEnviron = false;
        } else if (x) {
            mUseEnviron = false;
            mPrelit = true;
        }
    }
    if (rev < 23) {
        // The retired field was an int from revision 13 and a single byte before that.
        if (rev >= 13) Read<int>(s);
        else Read<uint8_t>(s);
    }
    if (rev < 25) {
        int v = 0;
        if (rev >= 7) v = Read<int>(s);
        else if (rev >= 2) v = Read<uint8_t>(s);
        if (v == 1) {
            // Whitens the later passes that LoadStages has just linked, leaving this material out.
            std::vector<RndMat *> chain = Chain(mNextPass);
            for (RndMat *m : chain)
                if (m != this) m->MakeWhite();
        }
    }
    if (rev >= 4 && rev <= 24) Read<uint8_t>(s);
    if (rev >= 5 && rev <= 10) Read<uint8_t>(s);
    if (rev >= 9 && rev <= 19) {
        bool b = Read<uint8_t>(s) != 0;
        if (!b && (mPrelit || mColor.r || mColor.g || mColor.b)) mUseEnviron = false;
    }
    // Depth and alpha.
    if (rev >= 15) {
        mZMode = (ZMode)Read<int>(s);
    } else if (rev >= 13) {
        int z = Read<int>(s);
        // 3 and 4 traded places after revision 14, and 5 was the normal mode with alpha cut.
        if (z == 3) z = 4;
        else if (z == 4) z = 3;
        else if (z == 5) {
            z = 1;
            mAlphaCut = true;
        }
        mZMode = (ZMode)z;
    }
    if (rev >= 17) {
        mAlphaCut = Read<uint8_t>(s) != 0;
        mAlphaWrite = Read<uint8_t>(s) != 0;
    } else if (rev >= 15) {
        int m = Read<int>(s);
        // Both flags were packed in one number: 2 is cut, 3 is cut and write, 6 is write alone.
        mAlphaCut = m == 2 || m == 3;
        mAlphaWrite = m == 3 || m == 6;
    }
    if (rev >= 25) {
        s >> mTexGen >> mTexWrap >> mTexXfm >> mDiffuseTex;
        // Read into a temporary, so that a stored pass leading back here is refused like one set
        // by code.
        ObjPtr<RndMat> next(this);
        s >> next;
        SetNextPass(next);
        mIntensify = Read<uint8_t>(s) != 0;
    }
    mDirty = kDirtyAll;
    if (rev >= 25) {
        mCull = Read<uint8_t>(s) != 0;
        s >> mEmissiveMultiplier >> mSpecularRGB;
        s >> mNormalMap >> mEmissiveMap >> mSpecularMap >> mCustomDiffuseMap >> mEnvironMap;
    } else if (rev == 24) {
        LoadShader(s);
    }
    if (rev >= 26) mPerPixelLit = Read<uint8_t>(s) != 0;
    if (rev >= 27) mNormalize = Read<uint8_t>(s) != 0;
    // Comes last because the colour and lighting fields, read after the stages, would overwrite
    // the white.
    if (white) MakeWhite();
}
