/*
 * Builds one player's highway and runs it frame by frame: cameras, road surface, rails, beat
 * lines, gems, lightning and explosion. Poll takes the song time, advances the animations and
 * scrolls the groups; Draw then renders the road, blends its far end into the background and puts
 * the now bar on top. Game events such as hits and misses are passed on to the gem manager.
 * Everything hangs under mTop, with the normal road under mMain so that the explosion can replace
 * it. Objects copied from the track directory are owned here, those merely found there are shared.
 */
#include "game/track/Track.h"
#include "game/flow/GameConfig.h"
#include "game/flow/Options.h"
#include "game/play/SongDBInterface.h"
#include "game/track/BeatLines.h"
#include "game/track/GemManager.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/SideRailAnim.h"
#include "game/track/TrackSurface.h"
#include "math/Rot.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/AnimFilter.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/FreeCamera.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Rnd.h"
#include "render/ScreenCopy.h"
#include "render/Tex.h"
#include "render/TransAnim.h"
#include "utl/Fail.h"

namespace {
RndGroup *NewGroup() {
    RndGroup *g = dynamic_cast<RndGroup *>(Orv::Object::NewObject(Symbol("Group")));
    if (!g) ORV_FAIL("Could not make a track group");
    return g;
}

// Membership in a group and the transform parent are separate links. Setting both makes the object
// draw with the group and move with it; objects that are not transformable get only the first.
void AddChild(RndGroup *group, Orv::Object *obj) {
    group->AddObject(obj, nullptr);
    if (RndTransformable *t = dynamic_cast<RndTransformable *>(obj)) t->SetTransParent(group, false);
}

float GraphicsFloat(DataArray *a, const char *key) { return a->FindArray(Symbol(key))->Float(1); }

bool MultOk(int mult, const char *what) {
    if (2 <= mult && mult <= 4) return true;
    ORV_NOTIFY("Track %s: multiplier %d is outside 2 to 4", what, mult);
    return false;
}

// The variable is looked up once and its node kept, so later changes to its value are still seen
// by each new track.
DataNode *HyperSpeed() {
    static DataNode *sVar = DataVariable(Symbol("cheat_enabled_hyper_speed_mode"));
    return sVar;
}
}

// Leaves every pointer null, which is why the small forwarding methods further down test their
// target before calling it.
Track::Track()
    : mConfig(0, Symbol(), nullptr), mGraphics(nullptr), mGemManager(nullptr), mObjects(nullptr), mSurface(nullptr),
      mTop(nullptr), mMain(nullptr), mBeatLineGroup(nullptr), mGemGroup(nullptr), mNowBarGroup(nullptr),
      mExtendAnim(nullptr), mRailMesh(nullptr), mRailMat(nullptr), mRailAnim(nullptr), mLightning(nullptr),
      mLightningStart(0), mCam(nullptr), mExplodeCam(nullptr), mEnv(nullptr), mFreeCam(nullptr), mExploding(false),
      mExplodeStart(0), mExplodeView(nullptr), mExplodeFilter(nullptr), mExplodeMat(nullptr), mPlayerState(),
      mCombinedState(), mFadeTex(nullptr), mFadeTex2(nullptr), mFadeMat(nullptr), mFadeMat2(nullptr),
      mAddMat(nullptr) {}

// Delegates to the default constructor first, so members start out null. The order below matters:
// CreateCamera reads mGraphics and needs mTop, the surface and managers are built from a finished
// mConfig, and the camera animations need mCam.
Track::Track(int player, Symbol trackSym, RndBitmap *surface, float speed) : Track() {
    mConfig = TrackConfig(player, trackSym, surface);
    mGraphics = SystemConfig(Symbol("track_graphics"));
    mMain = NewGroup();
    mBeatLineGroup = NewGroup();
    mGemGroup = NewGroup();
    mNowBarGroup = NewGroup();
    SetTypeDef(SystemConfig(Symbol("track"), Symbol("handlers")));
    mTop = NewGroup();
    mCam = CreateCamera("track.cam", mTop);
    int players = TheGameConfig ? TheGameConfig->GetNumPlayers() : 1;
    if (players >= 2) {
        mExplodeCam = CreateCamera("track_explode.cam", mTop);
        // Player 1 sees the explosion from the mirrored side: the camera's turn about z and its x
        // offset change sign, so an x of 30 becomes -30.
        if (player == 1) {
            Transform &x = mExplodeCam->LocalXfm();
            Vector3 euler;
            MakeEuler(x.m, euler);
            euler.z = -euler.z;
            MakeRotMatrix(euler, x.m);
            x.v.x = -x.v.x;
            mExplodeCam->SetDirty();
        }
    }
    mConfig.SetLefty(TheOptions ? TheOptions->GetLefty(player) : false);
    mConfig.SetTrackNum(TheGameConfig ? TheGameConfig->GetTrackNum(player) : 0);
    DataNode *hyper = HyperSpeed();
    // The type is checked before the value is read, as the variable need not hold an integer. A
    // speed of 2 becomes 3 when the mode is on.
    if (hyper->Type() == kDataInt && hyper->Int() == 1) speed *= 1.5f;
    mConfig.SetGemSpacing(speed);
    if (TheGameConfig && TheGameConfig->GetMode() == Symbol("practice")) {
        int start, end;
        TheGameConfig->GetPracticeBounds(start, end);
        mConfig.SetGemsRange(start, end);
    } else {
        // Outside practice the gem range covers the whole song, from tick 0 to its duration.
        mConfig.SetGemsRange(0, TheSongDB->GetSongDurationTick());
    }
    mSurface = new CharTrackSurface(mConfig);
    mRailMesh = NewRndCopyTrack<RndMesh>("track_side_rails5.mesh", true);
    mRailMat = NewRndCopyTrack<RndMat>("track_side_rails.mat", true);
    mRailMesh->SetMat(mRailMat);
    mRailAnim = new SideRailAnim(mRailMat);
    if (TheGameConfig && TheGameConfig->IsMultiplayer()) {
        if (mConfig.IsDualPerspective()) {
            DataArray *dual = mGraphics->FindArray(Symbol("multiplayer"))->FindArray(Symbol("dual_perspective"));
            DataArray *scale = dual->FindArray(Symbol("track_scale"));
            // In dual perspective the road is only scaled here; the per-player view comes from the
            // camera, which SetCam adjusts. The other multiplayer layout moves the road itself.
            mMain->LocalXfm().m = Orv::Matrix3(Vector3(scale->Float(1), 0, 0), Vector3(0, scale->Float(2), 0),
                                               Vector3(0, 0, scale->Float(3)));
            mMain->SetDirty();
            TrackPerspective().SetCam(player, players, *mCam);
        } else {
            SetupNormalMultiplayer();
        }
    }
    SetupFade();
    AddChild(mTop, mMain);
    mEnv = NewRndCopyTrack<RndEnviron>("track.env", false);
    mMain->SetEnv(mEnv);
    mSurface->AddToGroup(mMain);
    AddChild(mMain, mBeatLineGroup);
    AddChild(mMain, mRailMesh);
    AddChild(mMain, mGemGroup);
    // Only the transform parent is set. The now bar follows the road's placement but is not drawn
    // with mMain, so Draw can render it last, after the fades.
    mNowBarGroup->SetTransParent(mMain, false);
    mExtendAnim = NewRndCopyTrack<RndTransAnim>("extend_track_normal.tnm", true);
    mExtendAnim->SetTrans(mCam);
    // Stored from multiplier 2 upwards, so entry 0 is track_shake_2x.tnm; BlowStreak relies on
    // this order.
    for (int mult = 2; mult <= 4; mult++) {
        RndTransAnim *shake = NewRndCopyTrack<RndTransAnim>(MakeString("track_shake_%ix.tnm", mult), false);
        shake->SetTrans(mCam);
        mShakeAnims.push_back(shake);
    }
    mObjects = new TrackObjects(mBeatLineGroup, mConfig);
    mGemManager = new GemManager(mGemGroup, mNowBarGroup, mConfig);
    SetupLightning();
    SetupExplosion();
    mFreeCam = new FreeCamera(mCam, 0.001f, 0.2f, 0);
    if (TheOptions) TheOptions->AddSink(this, Symbol("on_update_prog_scan"));
}

Track::~Track() {
    if (Headless()) return;
    delete mSurface;
    delete mRailMesh;
    delete mRailMat;
    delete mRailAnim;
    delete mTop;
    delete mMain;
    delete mNowBarGroup;
    delete mBeatLineGroup;
    delete mGemGroup;
    delete mGemManager;
    delete mObjects;
    // The free camera was built around mCam, so it goes before the camera does.
    delete mFreeCam;
    delete mCam;
    delete mExplodeCam;
    delete mEnv;
    delete mExtendAnim;
    for (RndTransAnim *a : mShakeAnims) delete a;
    // The lightning group is the first of its copies.
    for (const ObjPair &p : mCopies) delete p.to;
    if (TheOptions) TheOptions->RemoveSink(this, Symbol("on_update_prog_scan"));
}

RndCam *Track::CreateCamera(const char *name, RndGroup *parent) {
    DataArray *cam = mGraphics->FindArray(Symbol("cam"));
    RndCam *c = NewRndCopyTrack<RndCam>(name, true);
    c->SetZRange(Vector2(GraphicsFloat(cam, "z_start"), GraphicsFloat(cam, "z_end")));
    // The clipping planes come from the config, while the field of view is the one already set in
    // the copied camera.
    c->SetFrustum(GraphicsFloat(cam, "near_plane"), GraphicsFloat(cam, "far_plane"), c->YFov());
    c->SetTransParent(parent, false);
    return c;
}

void Track::SetupNormalMultiplayer() {
    DataArray *normal = mGraphics->FindArray(Symbol("multiplayer"))->FindArray(Symbol("normal"));
    DataArray *off = normal->FindArray(Symbol("track_offset"));
    DataArray *scale = normal->FindArray(Symbol("track_scale"));
    Vector3 v(off->Float(1), off->Float(2), off->Float(3));
    // One configured offset serves both sides: with (10, 0, 0), player 0 moves to x -10 and the
    // other player to x 10.
    if (mConfig.Player() == 0) v.Set(-v.x, -v.y, -v.z);
    Transform &x = mMain->LocalXfm();
    x.v = v;
    x.m = Orv::Matrix3(Vector3(scale->Float(1), 0, 0), Vector3(0, scale->Float(2), 0), Vector3(0, 0, scale->Float(3)));
    mMain->SetDirty();
}

void Track::SetupFade() {
    mFadeMat = FindTrackObject<RndMat>("track_fade.mat");
    // Needs mFadeMat, so it follows that lookup.
    UpdateFadeTex();
    mAddMat = FindTrackObject<RndMat>("track_add.mat");
    mFadeMat2 = FindTrackObject<RndMat>("track_fade2.mat");
    mFadeTex2 = FindTrackObject<RndTex>("track_fade2.tex");
    for (const char *name : {"smash_flamelight.mat", "star_base.mat", "smash_flamelight_starcollect.mat"}) {
        RndMat *m = FindTrackObject<RndMat>(name);
        // Flames and star bases draw only where the frame's alpha leaves room for them.
        m->SetDestAlphaTest(true);
        m->SetDirty(RndMat::kDirtyAll);
    }
}

void Track::UpdateFadeTex() {
    if (!mFadeMat) return;
    // A 640-wide screen takes the high-resolution texture, a 512-wide one the ordinary texture.
    // This runs again on on_update_prog_scan, since the choice depends on the current screen, and
    // Draw sizes its lower rectangle from the texture picked here.
    bool hires = TheRnd && TheRnd->ScreenWidth() > 512;
    mFadeTex = FindTrackObject<RndTex>(hires ? "track_fade_hires.tex" : "track_fade.tex");
    mFadeMat->SetDiffuseTex(mFadeTex);
    mFadeMat->SetDirty(RndMat::kDirtyAll);
}

void Track::SetupLightning() {
    RndGroup *src = FindTrackObject<RndGroup>("lightning_track.view");
    mLightning = CloneGroup(src, true, mCopies);
    mLightning->SetShowing(false);
    // Drawn with the now bar group, and so after the fades, but placed relative to the road. It
    // starts hidden until SetBonusGems or SetSurfaceShowing shows it.
    mNowBarGroup->AddObject(mLightning, nullptr);
    mLightning->SetTransParent(mMain, false);
}

void Track::SetupExplosion() {
    mExplodeView = FindTrackObject<RndGroup>("track_explode.view");
    mExplodeFilter = FindTrackObject<RndAnimFilter>("track_explode.filt");
    mExplodeMat = FindTrackObject<RndMat>("track_surface.mat");
    // The explosion view is found, not copied, so its links outlast a track. Player 0 clears the
    // old ones here and attaches the view to its own mTop in Explode.
    if (mConfig.Player() == 0) UnhookAllParents(mExplodeView);
}

void Track::Hit(float ms, int gem, PhraseState state) {
    if (mGemManager) mGemManager->Hit(ms, gem, state);
}
void Track::Miss(float ms, int gem, int slot) {
    if (mGemManager) mGemManager->Miss(ms, gem, slot);
}
void Track::Pass(int gem) {
    if (mGemManager) mGemManager->Pass(gem);
}
void Track::ReleaseGem(float ms, int gem) {
    if (mGemManager) mGemManager->Released(ms, gem);
}
void Track::SetFretButtonPressed(int slot, bool pressed) {
    if (mGemManager) mGemManager->SetSmasherGlowing(slot, pressed);
}

void Track::Poll(float ms) {
    if (Headless()) return;
    // The frame is the time since Explode, which reads the task clock, so ms must count from the
    // same origin as that clock.
    if (mExploding) mExplodeFilter->SetFrame((ms - mExplodeStart) * kMsToFPS, 1.0f);
    mGemManager->Poll(ms, mPlayerState);
    mObjects->Poll(ms);
    MoveTrack(ms);
    if (mLightning->Showing()) mLightning->SetFrame((ms - mLightningStart) * kMsToFPS, 1.0f);
    mRailAnim->Poll(ms, mPlayerState, mCombinedState);
    if (mFreeCam->Active()) mFreeCam->Poll();
}

void Track::MoveTrack(float ms) {
    // The distance scrolled is computed from the absolute time rather than added up per frame, so
    // a jump in time needs no correction. With a spacing of 0.1, 2000 ms gives 200, and whatever
    // lies at y 200 in the groups reaches the road's origin.
    float p = ms * mConfig.GemSpacing();
    mSurface->SetFrame(p);
    for (RndGroup *g : {mBeatLineGroup, mGemGroup}) {
        g->LocalXfm().v.Set(0, -p, 0);
        g->SetDirty();
    }
}

void Track::Draw() {
    if (Headless() || !mTop->Showing()) return;
    // While exploding, the surface takes the shared surface material before anything is drawn.
    if (mExploding) mSurface->SetCharTexture(mExplodeMat);
    bool fitted = false;
    Orv::Rect lower, upper;
    if (mMain->Showing() && TheRnd) {
        int x, y;
        mSurface->GetFadeCenter(x, y, mCam);
        // The two rectangles meet two pixels above the fade centre. For a centre at y 200 and
        // textures 64 high, the lower one covers 198 to 262 and the upper one 134 to 198.
        lower.Set((float)(x - mFadeTex->Width() / 2), (float)(y - 2), (float)mFadeTex->Width(), (float)mFadeTex->Height());
        upper.Set((float)(x - mFadeTex2->Width() / 2), (float)((y - 2) - mFadeTex2->Height()), (float)mFadeTex2->Width(),
                  (float)mFadeTex2->Height());
        // The fades are used only if the lower rectangle ends above the screen's bottom edge. The
        // flag stays false without a renderer, which lets the fade drawing below use TheRnd
        // unchecked.
        fitted = lower.y + lower.h < TheRnd->ScreenHeight();
        // The venue already drawn behind the road's far end, which the fades then lay over it.
        RndScreenCopy *copy = RndScreenCopyInUse();
        if (fitted && copy) {
            // Must come before mTop is drawn, or the copies would hold the road instead of the
            // background.
            copy->CopyFromScreen(mFadeTex, (int)lower.x, (int)lower.y);
            copy->CopyFromScreen(mFadeTex2, (int)upper.x, (int)upper.y);
        }
    }
    mCam->Select();
    mTop->Draw(RndDrawable::kDrawNormal);
    // After Explode the road is hidden, and mTop has already drawn the explosion view, so the
    // fades and the now bar are skipped.
    if (!mMain->Showing()) return;
    // Laid over the finished road, at the same rectangles the background was copied from, so the
    // pixels line up.
    if (fitted) {
        Orv::Color white(1, 1, 1, 1), clear(1, 1, 1, 0);
        TheRnd->DrawRect(lower, white, mFadeMat, &clear, nullptr);
        TheRnd->DrawRect(lower, white, mAddMat, nullptr, nullptr);
        TheRnd->DrawRect(upper, white, mFadeMat2, nullptr, nullptr);
        TheRnd->DrawRect(upper, white, mAddMat, nullptr, nullptr);
    }
    mNowBarGroup->Draw(RndDrawable::kDrawNormal);
}

void Track::DrawMask() {
    if (Headless() || !mTop->Showing() || !mMain->Showing()) return;
    mCam->Select();
    mSurface->DrawMask();
}

// Only the beat line objects and the gems need telling; the scroll position follows from the time
// given to the next Poll.
void Track::Jump(float ms) {
    ORV_ASSERT_MSG(mObjects, "mObjects");
    ORV_ASSERT_MSG(mGemManager, "mGemManager");
    if (Headless()) return;
    mObjects->Jump(ms);
    mGemManager->Jump(ms);
}

void Track::Explode() {
    if (Headless()) return;
    // Hides the road but leaves mTop showing, since the explosion view is added there and Draw
    // gives up when mTop is hidden.
    mMain->SetShowing(false);
    mExplodeView->SetShowing(true);
    mExplodeFilter->SetFrame(0, 1.0f);
    mExplodeView->SetFrame(0, 1.0f);
    mTop->AddObject(mExplodeView, nullptr);
    if (mConfig.Player() == 0) mExplodeView->SetTransParent(mTop, false);
    mExploding = true;
    mExplodeStart = TheTaskMgr.Seconds() * 1000.0f;
}

void Track::SetShowing(bool showing) {
    if (mTop) mTop->SetShowing(showing);
}
bool Track::Showing() const { return mTop && mTop->Showing(); }
void Track::SetGemsShowing(bool showing) {
    if (mGemGroup) mGemGroup->SetShowing(showing);
}
void Track::SetNowbarShowing(bool showing) {
    if (mGemManager) mGemManager->SetNowbarShowing(showing);
}
void Track::SetSmasherGlowing(int slot, bool on) {
    if (mGemManager) mGemManager->SetSmasherGlowing(slot, on);
}
void Track::PopSmasher(int slot) {
    if (mGemManager) mGemManager->PopSmasher(slot);
}
void Track::OnMissPhrase(int gem) {
    if (mGemManager) mGemManager->OnMissPhrase(gem);
}

void Track::SetSurfaceShowing(bool showing) {
    if (Headless()) return;
    mSurface->SetShowing(showing);
    mBeatLineGroup->SetShowing(showing);
    mLightning->SetShowing(showing);
    mRailMesh->SetShowing(showing);
}

void Track::SetBonusGems(bool on) {
    if (Headless()) return;
    // The start time is taken before the lightning shows, so that Poll counts its frames from this
    // moment. Switching off leaves the time alone.
    if (on) mLightningStart = TheTaskMgr.Seconds() * 1000.0f;
    mLightning->SetShowing(on);
    mGemManager->SetBonusGems(on, mPlayerState);
}

void Track::BlowStreak(int mult) {
    ORV_ASSERT_MSG((2) <= (mult) && (mult) <= (4), "( 2) <= (mult) && (mult) <= ( 4)");
    if (Headless() || !MultOk(mult, "BlowStreak")) return;
    mSurface->Flash(mult);
    RndTransAnim *shake = mShakeAnims[mult - 2];
    // Multiplier 3 plays entry 1 from its first to its last frame. The animation runs as a task in
    // seconds, so Poll does not drive it.
    shake->Animate(0, shake->EndFrame(), Task::kTaskSeconds, 0, 0);
}

void Track::SetExtendTrackFrame(float frame) {
    if (mExtendAnim) mExtendAnim->SetFrame(frame, 1.0f);
}

// Arguments start at index 2, after the message name at 1. Messages not matched here go to the
// base class, whose own warning is turned off so that an unknown message is reported once, from
// here.
DataNode Track::Handle(DataArray *msg, bool warn) {
    static Symbol free_camera("free_camera"), free_camera_active("free_camera_active"),
        on_miss_phrase("on_miss_phrase"), set_bonus_gems("set_bonus_gems"), set_frame("set_frame"),
        on_update_prog_scan("on_update_prog_scan"), extend_anim("extend_anim");
    Symbol m = msg->Sym(1);
    if (m == free_camera) {
        if (mFreeCam) {
            // A fourth element is the last constructor argument of FreeCamera, so changing it
            // means building a new one. With only three elements the present camera is kept and
            // just switched on or off.
            if (msg->Size() > 3) {
                delete mFreeCam;
                mFreeCam = new FreeCamera(mCam, 0.001f, 0.2f, msg->Int(3));
            }
            mFreeCam->SetActive(msg->Int(2) != 0);
        }
        return DataNode(0);
    }
    if (m == free_camera_active) return DataNode(mFreeCam && mFreeCam->Active() ? 1 : 0);
    if (m == on_miss_phrase) {
        OnMissPhrase(msg->Int(2));
        return DataNode(0);
    }
    if (m == set_bonus_gems) {
        SetBonusGems(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == set_frame) {
        SetExtendTrackFrame(msg->Float(2));
        return DataNode(0);
    }
    if (m == on_update_prog_scan) {
        UpdateFadeTex();
        return DataNode(0);
    }
    if (m == extend_anim) return DataNode(mExtendAnim);
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}
