// Materials: their fields as properties, their record, copies and lookup by name.
#include "render/Mat.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncMath.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/CubeTex.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <algorithm>
#include <cstring>
#include <vector>

// Starts with all dirty bits set, so a back end builds its state the first time the material is
// selected. The fourth component of the specular colour, 10 here, is the specular power and not an
// alpha.
RndMat::RndMat()
    : mIntensify(false), mBlend(kSrcAlpha), mColor(1, 1, 1, 1), mUseEnviron(true), mZMode(kZModeNormal), mTexGen(0),
      mTexWrap(kTexWrapRepeat), mDiffuseTex(this), mPrelit(false), mAlphaCut(false), mAlphaWrite(false),
      mNextPass(this), mCull(true), mPerPixelLit(true), mNormalize(false), mEmissiveMultiplier(1),
      mSpecularRGB(0, 0, 0, 10), mNormalMap(this), mEmissiveMap(this), mSpecularMap(this), mCustomDiffuseMap(this),
      mEnvironMap(this), mDestAlphaTest(false), mDirty(kDirtyAll) {
    mTexXfm.Reset();
}

// Lets the references go in reverse order of declaration, so that the members' own destructors,
// which run after this body, find them already null.
RndMat::~RndMat() {
    mEnvironMap = nullptr;
    mCustomDiffuseMap = nullptr;
    mSpecularMap = nullptr;
    mEmissiveMap = nullptr;
    mNormalMap = nullptr;
    mNextPass = nullptr;
    mDiffuseTex = nullptr;
}

// Alpha goes back to 1 with the colour. The fields are written directly and not through the
// setters, which is why no bit is marked here.
void RndMat::MakeWhite() {
    mColor.Set(1, 1, 1, 1);
    mUseEnviron = false;
    mPrelit = false;
}

// Takes three components and ignores c.a. The material's alpha changes through SetAlpha, so a
// colour from an animation track cannot disturb it.
void RndMat::SetColor(const Orv::Color &c) {
    mColor.r = c.r, mColor.g = c.g, mColor.b = c.b;
    mDirty |= kDirtyColor;
}
void RndMat::SetAlpha(float a) {
    mColor.a = a;
    mDirty |= kDirtyColor;
}
// This setter and those below it mark the general bit without comparing old and new values, so
// setting the same value again still makes the back end rebuild.
void RndMat::SetBlend(Blend b) {
    mBlend = b;
    mDirty |= kDirtyOther;
}
void RndMat::SetZMode(ZMode z) {
    mZMode = z;
    mDirty |= kDirtyOther;
}
void RndMat::SetUseEnviron(bool b) {
    mUseEnviron = b;
    mDirty |= kDirtyOther;
}
void RndMat::SetPrelit(bool b) {
    mPrelit = b;
    mDirty |= kDirtyOther;
}
void RndMat::SetAlphaCut(bool b) {
    mAlphaCut = b;
    mDirty |= kDirtyOther;
}
void RndMat::SetAlphaWrite(bool b) {
    mAlphaWrite = b;
    mDirty |= kDirtyOther;
}
void RndMat::SetTexGen(int t) {
    mTexGen = t;
    mDirty |= kDirtyOther;
}
void RndMat::SetTexWrap(int w) {
    mTexWrap = w;
    mDirty |= kDirtyOther;
}
void RndMat::SetTexXfm(const Transform &t) {
    mTexXfm = t;
    mDirty |= kDirtyOther;
}
void RndMat::SetDiffuseTex(RndTex *tex) {
    mDiffuseTex = tex;
    mDirty |= kDirtyOther;
}
void RndMat::SetIntensify(bool b) {
    mIntensify = b;
    mDirty |= kDirtyOther;
}
void RndMat::SetCull(bool b) {
    mCull = b;
    mDirty |= kDirtyOther;
}

// The order is a contract with Load, which reads the same sequence for the current revision. Enums
// go out as ints to match its Read<int> calls. A further field belongs at the end, with MAT_REV
// raised and a revision test around its read, or existing records would be read out of step.
void RndMat::Save(BinStream &s) {
    s << MAT_REV;
    Orv::Object::Save(s);
    s << (int)mBlend << mColor;
    s << mUseEnviron << mPrelit;
    s << (int)mZMode;
    s << mAlphaCut << mAlphaWrite;
    s << mTexGen << mTexWrap;
    s << mTexXfm;
    s << mDiffuseTex << mNextPass;
    s << mIntensify << mCull;
    s << mEmissiveMultiplier;
    s << mSpecularRGB;
    s << mNormalMap << mEmissiveMap << mSpecularMap << mCustomDiffuseMap << mEnvironMap;
    s << mPerPixelLit << mNormalize;
}

// A source of another class gives only its base object part. The destination alpha test is not
// among the copied fields and keeps its value here.
void RndMat::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndMat *m = dynamic_cast<const RndMat *>(from);
    ORV_ASSERT(m);
    Orv::Object::Copy(from, type);
    if (!m) return;
    if (type == Orv::kCopyMerge) {
        // The two nots compare only whether each reference is null. The source's value is taken
        // when exactly one side has a texture; two different textures leave this one in place.
        if (!mDiffuseTex != !m->mDiffuseTex) mDiffuseTex = m->mDiffuseTex.Ptr();
    } else {
        mIntensify = m->mIntensify;
        mBlend = m->mBlend;
        mColor = m->mColor;
        mUseEnviron = m->mUseEnviron;
        mZMode = m->mZMode;
        mTexGen = m->mTexGen;
        mTexWrap = m->mTexWrap;
        mDiffuseTex = m->mDiffuseTex.Ptr();
        mPrelit = m->mPrelit;
        mAlphaCut = m->mAlphaCut;
        mAlphaWrite = m->mAlphaWrite;
        mNextPass = m->mNextPass.Ptr();
        mCull = m->mCull;
        mPerPixelLit = m->mPerPixelLit;
        mNormalize = m->mNormalize;
        mEmissiveMultiplier = m->mEmissiveMultiplier;
        mSpecularRGB = m->mSpecularRGB;
        mNormalMap = m->mNormalMap.Ptr();
        mEmissiveMap = m->mEmissiveMap.Ptr();
        mSpecularMap = m->mSpecularMap.Ptr();
        mCustomDiffuseMap = m->mCustomDiffuseMap.Ptr();
        mEnvironMap = m->mEnvironMap.Ptr();
    }
    // Set after a merge too, even when the texture did not change.
    mDirty = kDirtyAll;
}

// Answers two queries with lists of candidates and passes other messages to the base class. The
// base is asked with its warning off, so that UnhandledMsg gives the only warning, under the
// caller's choice.
DataNode RndMat::Handle(DataArray *msg, bool warn) {
    static Symbol allowed_next_pass("allowed_next_pass"), allowed_normal_map("allowed_normal_map");
    Symbol m = msg->Sym(1);
    if (m == allowed_next_pass) {
        // The leading null offers the choice of no pass. The current pass is put in by hand
        // because the directory scan below skips the whole chain: with A to B to C and a separate
        // D, asking A gives null, B, D.
        std::vector<Orv::Object *> out(1, nullptr);
        if (mNextPass) out.push_back(mNextPass);
        // Materials on this one's chain would make it loop.
        std::vector<RndMat *> chain(1, this);
        // The find in the condition also ends the walk if the chain already runs in a circle.
        for (RndMat *p = mNextPass; p && std::find(chain.begin(), chain.end(), p) == chain.end(); p = p->mNextPass)
            chain.push_back(p);
        for (ObjDirItr<RndMat> it(Dir(), true); it; ++it)
            if (std::find(chain.begin(), chain.end(), (RndMat *)it) == chain.end()) out.push_back(it);
        DataArray *a = new DataArray((int)out.size());
        for (int i = 0; i < (int)out.size(); i++) a->Node(i) = DataNode(out[i]);
        DataNode r(a, kDataArray);
        // The node takes the array before the local reference is released, so the array has a
        // holder throughout.
        a->Release();
        return r;
    }
    if (m == allowed_normal_map) {
        std::vector<Orv::Object *> out(1, nullptr);
        // The texture's file name is tested, not its object name. The match is case sensitive and
        // may fall anywhere in the base: brick_norm and brick_normal both pass, brick_NORM does
        // not.
        for (ObjDirItr<RndTex> it(Dir(), true); it; ++it)
            if (strstr(FileGetBase(it->File().c_str()), "_norm")) out.push_back(it);
        DataArray *a = new DataArray((int)out.size());
        for (int i = 0; i < (int)out.size(); i++) a->Node(i) = DataNode(out[i]);
        DataNode r(a, kDataArray);
        a->Release();
        return r;
    }
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

namespace {

// A colour's red, green and blue as 0xBBGGRR, each byte the component x 255 truncated.
int PackRGB(const Orv::Color &c) {
    // Clamping keeps an out of range component from spilling into its neighbour's byte: 1.5 gives
    // 255, -1 gives 0 and 0.5 gives 127.
    auto byte = [](float f) { return f <= 0 ? 0 : f >= 1 ? 255 : (int)(f * 255); };
    return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16;
}

// The path may hold only the property's name, so single components cannot be addressed. Operations
// other than get are treated as a set: 0x0080FF gives red 1, green 128/255 and blue 0. The fourth
// component is left alone, which matters for the specular colour, where it is the power.
bool SyncRGB(Orv::Color &c, DataNode &val, DataArray *path, PropOp op) {
    ORV_ASSERT(1 == path->Size() && op <= kPropInsert);
    if (op == kPropGet) {
        val = DataNode(PackRGB(c));
    } else {
        int packed = val.Int();
        c.r = (packed & 0xFF) / 255.0f;
        c.g = ((packed >> 8) & 0xFF) / 255.0f;
        c.b = ((packed >> 16) & 0xFF) / 255.0f;
    }
    return true;
}

}

// Finds the field by the first symbol of the path and lets PropSync work on it with the rest, from
// index 1. Names not known here go to the base class and mark nothing.
bool RndMat::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol intensify("intensify"), blend("blend"), color("color"), alpha("alpha"), use_environ("use_environ"),
        z_mode("z_mode"), tex_gen("tex_gen"), tex_wrap("tex_wrap"), tex_xfm("tex_xfm"), diffuse_tex("diffuse_tex"),
        prelit("prelit"), alpha_cut("alpha_cut"), alpha_write("alpha_write"), next_pass("next_pass"), cull("cull"),
        per_pixel_lit("per_pixel_lit"), normalize("normalize"), emissive_multiplier("emissive_multiplier"),
        specular_rgb("specular_rgb"), specular_power("specular_power"), normal_map("normal_map"),
        emissive_map("emissive_map"), specular_map("specular_map"), custom_diffuse_map("custom_diffuse_map"),
        environ_map("environ_map");
    Symbol name = path->Sym(0);
    // The bits to mark if the value is changed. Colour branches choose the colour bit and
    // next_pass chooses none.
    int dirty = kDirtyOther;
    bool done = true;
    if (name == intensify) PropSync(mIntensify, val, path, 1, op);
    else if (name == blend) {
        // The enum passes through an int for PropSync and is cast back without a range check,
        // since a script may give any value.
        int b = mBlend;
        PropSync(b, val, path, 1, op);
        mBlend = (Blend)b;
    } else if (name == color) {
        SyncRGB(mColor, val, path, op);
        dirty = kDirtyColor;
    } else if (name == alpha) {
        PropSync(mColor.a, val, path, 1, op);
        dirty = kDirtyColor;
    } else if (name == use_environ) PropSync(mUseEnviron, val, path, 1, op);
    else if (name == z_mode) {
        int z = mZMode;
        PropSync(z, val, path, 1, op);
        mZMode = (ZMode)z;
    } else if (name == tex_gen) PropSync(mTexGen, val, path, 1, op);
    else if (name == tex_wrap) PropSync(mTexWrap, val, path, 1, op);
    else if (name == tex_xfm) PropSync(mTexXfm, val, path, 1, op);
    else if (name == diffuse_tex) PropSync(mDiffuseTex, val, path, 1, op);
    else if (name == prelit) PropSync(mPrelit, val, path, 1, op);
    else if (name == alpha_cut) PropSync(mAlphaCut, val, path, 1, op);
    else if (name == alpha_write) PropSync(mAlphaWrite, val, path, 1, op);
    else if (name == next_pass) {
        // Edited in a temporary reference, so that the new pass goes through SetNextPass and its
        // loop test. A refused pass leaves the property null.
        ObjPtr<RndMat> next(this, mNextPass);
        PropSync(next, val, path, 1, op);
        if (op != kPropGet) SetNextPass(next);
        dirty = 0;
    } else if (name == cull) PropSync(mCull, val, path, 1, op);
    else if (name == per_pixel_lit) PropSync(mPerPixelLit, val, path, 1, op);
    else if (name == normalize) PropSync(mNormalize, val, path, 1, op);
    else if (name == emissive_multiplier) PropSync(mEmissiveMultiplier, val, path, 1, op);
    else if (name == specular_rgb) {
        SyncRGB(mSpecularRGB, val, path, op);
        dirty = kDirtyColor;
    } else if (name == specular_power) {
        PropSync(mSpecularRGB.a, val, path, 1, op);
        dirty = kDirtyColor;
    } else if (name == normal_map) PropSync(mNormalMap, val, path, 1, op);
    else if (name == emissive_map) PropSync(mEmissiveMap, val, path, 1, op);
    else if (name == specular_map) PropSync(mSpecularMap, val, path, 1, op);
    else if (name == custom_diffuse_map) PropSync(mCustomDiffuseMap, val, path, 1, op);
    else if (name == environ_map) PropSync(mEnvironMap, val, path, 1, op);
    else done = false;
    if (!done) return Orv::Object::SyncProperty(path, val, op);
    // Reading a value or its size must not make the back end rebuild.
    if (op != kPropGet && op != kPropSize) mDirty |= dirty;
    return true;
}

RndMat *LookupOrCreateMat(const char *name, ObjectDir *dir) {
    // Reducing the name to its base first lets callers pass it with or without the extension:
    // wall_1 and wall_1.mat both lead to wall_1.mat.
    String base(FileGetBase(name));
    String matName(MakeString("%s.mat", base.c_str()));
    if (dir) {
        // The name with the extension wins when both exist.
        for (const char *n : {matName.c_str(), base.c_str()}) {
            if (RndMat *m = dir->Find<RndMat>(n, false)) return m;
        }
    }
    if (!dir) return nullptr;
    // Another kind of object holding the name leaves no place for the material.
    ObjectDir::Entry *taken = dir->FindEntry(matName.c_str(), false);
    // An entry without an object does not block the name.
    if (taken && taken->obj) {
        TheDebug.Notify(MakeString("%s is not a material", matName.c_str()));
        return nullptr;
    }
    // The former mode is put back instead of plain false, because RndMat::LoadStages calls this
    // with edit mode already on and needs it to stay on.
    bool edit = TheLoadMgr.EditMode();
    TheLoadMgr.SetEditMode(true);
    RndMat *mat = Orv::Object::New<RndMat>();
    TheLoadMgr.SetEditMode(edit);
    ORV_ASSERT_MSG(mat, "c");
    // Naming it in the directory is what lets the next call with the same name find this material
    // instead of making another.
    if (mat) mat->SetName(matName.c_str(), dir);
    return mat;
}
