/*
 * Builds the surface of one highway out of copies of the track scene's objects, so that changing
 * one player's surface leaves the template alone. The base class holds the meshes, the mask and a
 * marker for the fade point; the derived class adds a material with the player's image, a scroll
 * animation and the multiplier flashes. SetFrame drives the filter, the filter drives the material
 * animation, and that changes the material worn by the surface mesh.
 */
#include "game/track/TrackSurface.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/TrackConfig.h"
#include "obj/Data.h"
#include "obj/Task.h"
#include "os/Debug.h"
#include "render/AnimFilter.h"
#include "render/Cam.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "render/Rnd.h"
#include "render/Tex.h"

TrackSurface::TrackSurface(const TrackConfig &config) {
    mMeshes.push_back(NewRndCopyTrack<RndMesh>("track_surface5.mesh", true));
    mMeshes.push_back(NewRndCopyTrack<RndMesh>("track_lane_lines5.mesh", true));
    mMask = NewRndCopyTrack<RndMesh>("track_mask.mesh", true);
    mFadeMarker = NewRndCopyTrack<RndTransformable>("track_fade.trans", false);
    // Parented to the surface mesh, the marker moves with the track, and GetFadeCenter reads its
    // world position.
    mFadeMarker->SetTransParent(mMeshes[0], false);
}

TrackSurface::~TrackSurface() {
    delete mFadeMarker;
    for (RndMesh *m : mMeshes) delete m;
    delete mMask;
}

void TrackSurface::AddToGroup(RndGroup *group) {
    for (RndMesh *m : mMeshes) {
        group->AddObject(m, nullptr);
        m->SetTransParent(group, false);
    }
    // The mask follows the group's transform but is not added to its objects; DrawMask draws it
    // separately.
    mMask->SetTransParent(group, false);
}

void TrackSurface::SetShowing(bool showing) {
    for (RndMesh *m : mMeshes) m->SetShowing(showing);
}

void TrackSurface::DrawMask() { mMask->Draw(RndDrawable::kDrawNormal); }

void TrackSurface::GetFadeCenter(int &x, int &y, RndCam *cam) {
    Vector2 screen;
    cam->WorldToScreen(mFadeMarker->WorldXfm().v, screen);
    // WorldToScreen gives fractions of the screen: 0.5 on a screen 1280 wide becomes pixel 640.
    x = (int)(screen.x * TheRnd->ScreenWidth());
    y = (int)(screen.y * TheRnd->ScreenHeight());
}

CharTrackSurface::CharTrackSurface(const TrackConfig &config) : TrackSurface(config) {
    mMat = NewRndCopyTrack<RndMat>("track_surface.mat", false);
    for (int mult = 2; mult <= 4; mult++) {
        RndMatAnim *flash = NewRndCopyTrack<RndMatAnim>(MakeString("surface_flash_%ix.mnm", mult), false);
        flash->SetMat(mMat);
        // Pushed in order from 2 to 4, so the flash for a multiplier sits at index mult - 2.
        mFlashes.push_back(flash);
    }
    mFlashes[0]->SetFrame(0, 1.0f);
    mTex = NewRndCopyTrack<RndTex>("track_surface.tex", false);
    mMatAnim = NewRndCopyTrack<RndMatAnim>("track_surface.mnm", true);
    mFilter = NewRndCopyTrack<RndAnimFilter>("track_surface.filt", true);
    // Without a player image, the copied texture keeps what it took from the template.
    if (config.Surface()) mTex->SetBitmap(*config.Surface());
    SetCharTexture(mMat);
    Surface()->SetMat(mMat);
    mMatAnim->SetMat(mMat);
    mFilter->SetAnim(mMatAnim);
}

CharTrackSurface::~CharTrackSurface() {
    delete mMat;
    delete mTex;
    delete mMatAnim;
    delete mFilter;
    for (RndMatAnim *f : mFlashes) delete f;
}

void CharTrackSurface::SetFrame(float pos) {
    mFilter->SetFrame(pos, 1.0f);
    // A scroll animation keyed with a texture would put the template's back: the player's
    // image stays.
    if (mMat->DiffuseTex() != mTex) SetCharTexture(mMat);
}

void CharTrackSurface::SetCharTexture(RndMat *mat) {
    if (!mat) return;
    mat->SetDiffuseTex(mTex);
    mat->SetDirty(RndMat::kDirtyAll);
}

void CharTrackSurface::Flash(int mult) {
    ORV_ASSERT_MSG((2) <= (mult) && (mult) <= (4), "( 2) <= (mult) && (mult) <= ( 4)");
    if (mult < 2 || mult > 4) {
        ORV_NOTIFY("Flash: multiplier %d is outside 2 to 4", mult);
        return;
    }
    // Multiplier 3 picks index 1, the 3x flash, which then plays from frame 0 to its end.
    RndMatAnim *f = mFlashes[mult - 2];
    f->Animate(0, f->EndFrame(), Task::kTaskSeconds, 0, 0);
}
