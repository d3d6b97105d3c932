/*
 * Chooses each frame what a venue screen shows and sets up its two material passes. SetupMaterial
 * chains the overlay material behind the screen material, and Poll then fills both: the first pass
 * gets the live frame or mBlendMovie, the second always gets mDefaultMovie, mixed by mBlend. Poll
 * does nothing until the screen material and both movies are set. The live texture and the overlay
 * material belong to the screen; the other objects are references set through properties, Load or
 * Copy.
 */
#include "world/VideoScreen.h"
#include "char/Character.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Movie.h"
#include "render/Tex.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>

namespace {

template <class T> T *NewByName() { return dynamic_cast<T *>(Orv::Object::NewObject(T::StaticClassName())); }

}

// With both target limits at 0 the close-up stays off; max_target has to be at least 1 before Poll
// can choose it.
VideoScreen::VideoScreen()
    : mLiveTex(NewByName<RndTex>()), mScreenMat(this), mDefaultMovie(this), mBlendMovie(this), mTarget(this),
      mSubpart(this), mMinTarget(0), mMaxTarget(0), mBlend(0), mShowTarget(true), mOverlayMat(NewByName<RndMat>()),
      mShowingTarget(false) {
    mLiveTex->SetBitmap(0, 0, 0, RndTex::kFrameBuffer, false);
    mOverlayMat->MakeWhite();
    mOverlayMat->SetTexWrap(RndMat::kTexWrapClamp);
    mOverlayMat->SetZMode(RndMat::kZModeTransparent);
}

VideoScreen::~VideoScreen() {
    delete mLiveTex;
    delete mOverlayMat;
}

void VideoScreen::SetupMaterial() {
    RndMat *m = mScreenMat;
    if (!m) return;
    m->SetProperty(Symbol("use_environ"), DataNode(0));
    m->SetProperty(Symbol("prelit"), DataNode(0));
    m->SetBlend(RndMat::kSrcAlpha);
    m->SetTexWrap(RndMat::kTexWrapClamp);
    m->SetNextPass(mOverlayMat);
    m->SetDirty(RndMat::kDirtyOther);
}

void VideoScreen::Poll() {
    RndMat *screen = mScreenMat;
    if (!screen || !mDefaultMovie || !mBlendMovie) return;
    RndTransformable *focus = mSubpart ? mSubpart.Ptr() : mTarget ? static_cast<RndTransformable *>(mTarget.Ptr())
                                                                  : nullptr;
    // A focus that is not drawable counts as hidden and gets the movie.
    RndDrawable *focusDraw = dynamic_cast<RndDrawable *>(focus);
    bool showing = focusDraw && focusDraw->Showing();
    RndCam *cam = RndCam::sCurrent;
    bool live = false;
    Vector2 p;
    float m = 0;
    if (focus && showing && mShowTarget && cam && mTarget && !(cam->WorldXfm().m.y.y < 0)) {
        cam->WorldToScreen(focus->WorldXfm().v, p);
        // The size is the whole character's even when a subpart is the focus, so mTarget is needed
        // as well.
        float h = 0.5f * mTarget->ComputeScreenSize(cam);
        // The half-size of the zoomed square, cut down to the nearest screen edge so it never
        // reaches outside the frame. A focus at (0.1, 0.5) with h = 0.2 gives m = 0.1 and h / m =
        // 2, so it is live only if mMaxTarget is 2 or more. As m is at most h, that ratio is never
        // below 1.
        m = std::min(std::min(h, std::min(p.x, p.y)), std::min(1 - p.x, 1 - p.y));
        live = m != 0 && !(m < mMinTarget) && !(h / m > mMaxTarget);
        // A focus off the screen or no number gives no margin to zoom by.
        if (!(m > 0) || !std::isfinite(m)) live = false;
    }
    mShowingTarget = live;
    if (live) {
        screen->SetDiffuseTex(mLiveTex);
        screen->SetTexGen(1);
        Transform x;
        x.m.x.Set(m, 0, 0);
        x.m.y.Set(0, m, 0);
        x.m.z.Set(0, 0, 1);
        // Divided by m because the offset is in units of the scaled square: for that focus, (0.5 -
        // 0.1) / 0.1 = 4 across and 0 down.
        x.v.Set((0.5f - p.x) / m, (p.y - 0.5f) / m, 0);
        screen->SetTexXfm(x);
    } else {
        screen->SetDiffuseTex(mBlendMovie->Tex());
        screen->SetTexGen(0);
    }
    mOverlayMat->SetDiffuseTex(mDefaultMovie->Tex());
    // The two ends are exact comparisons, so a blend of 0.99 still takes the alpha path below.
    if (mBlend == 1.0f) {
        mOverlayMat->SetBlend(RndMat::kSrcAlpha);
    } else if (mBlend == 0.0f) {
        mOverlayMat->SetBlend(RndMat::kDest);
    } else {
        mOverlayMat->SetAlpha(mBlend);
        mOverlayMat->SetBlend(RndMat::kSrcAlphaCutDepth);
    }
    float secs = TheTaskMgr.Seconds();
    // Frames come from the clock, not from a running count, so both movies keep time while the
    // close-up covers one of them.
    mBlendMovie->SetFrame(secs * 30, 1.0f);
    mDefaultMovie->SetFrame(secs * 1000, 1.0f);
}

DataNode VideoScreen::Handle(DataArray *msg, bool warn) {
    DataNode r = RndPollable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", msg->Sym(1));
    return r;
}

bool VideoScreen::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol screen_material("screen_material"), default_movie("default_movie"), blend_movie("blend_movie"),
        blend("blend"), target("target"), subpart("subpart"), min_target("min_target"), max_target("max_target"),
        show_target("show_target");
    Symbol name = path->Sym(0);
    if (name == screen_material) {
        bool ret = PropSync(mScreenMat, val, path, 1, op);
        // A newly assigned material needs the overlay chained to it and its flags set, which Poll
        // does not do.
        if (op != kPropGet) SetupMaterial();
        return ret;
    }
    if (name == default_movie) return PropSync(mDefaultMovie, val, path, 1, op);
    if (name == blend_movie) return PropSync(mBlendMovie, val, path, 1, op);
    if (name == blend) return PropSync(mBlend, val, path, 1, op);
    if (name == target) return PropSync(mTarget, val, path, 1, op);
    if (name == subpart) return PropSync(mSubpart, val, path, 1, op);
    if (name == min_target) return PropSync(mMinTarget, val, path, 1, op);
    if (name == max_target) return PropSync(mMaxTarget, val, path, 1, op);
    if (name == show_target) {
        ORV_ASSERT(path->Size() == 1 && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode(mShowTarget ? 1 : 0);
        } else {
            mShowTarget = val.Int() > 0;
        }
        return true;
    }
    return false;
}

void VideoScreen::Save(BinStream &s) {
    s << REV;
    Orv::Object::Save(s);
    s << mScreenMat << mDefaultMovie << mBlendMovie << mTarget << mSubpart;
    s << mMinTarget << mMaxTarget << mBlend << mShowTarget;
}

void VideoScreen::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev != REV) {
        ORV_FAIL("VideoScreen: not forward compatible");
        return;
    }
    Orv::Object::Load(s);
    s >> mScreenMat;
    SetupMaterial();
    s >> mDefaultMovie >> mBlendMovie >> mTarget;
    // The subpart is read as a name and looked up inside the character, so mTarget must be read
    // first; without a target or a match it stays null.
    char name[128];
    s.ReadString(name, sizeof(name));
    mSubpart = nullptr;
    if (mTarget && *name) mSubpart = dynamic_cast<RndTransformable *>(mTarget->FindObject(name, false));
    s >> mMinTarget >> mMaxTarget >> mBlend >> mShowTarget;
}

void VideoScreen::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const VideoScreen *f = dynamic_cast<const VideoScreen *>(from);
    if (!f || f == this) return;
    // mLiveTex and mOverlayMat are left out because each screen makes and deletes its own.
    mScreenMat = f->mScreenMat.Ptr();
    mDefaultMovie = f->mDefaultMovie.Ptr();
    mBlendMovie = f->mBlendMovie.Ptr();
    mTarget = f->mTarget.Ptr();
    mSubpart = f->mSubpart.Ptr();
    mMinTarget = f->mMinTarget;
    mMaxTarget = f->mMaxTarget;
    mBlend = f->mBlend;
    mShowTarget = f->mShowTarget;
}
