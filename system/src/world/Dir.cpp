/*
 * Polls, draws and answers messages for a venue directory, handing camera work to one manager and
 * lighting to another. SyncObjects rebuilds what is derived from the directory's objects (crowds,
 * spotlights by colour, the shadow spotlight), and the spotlight callbacks keep that current
 * between rebuilds. A load runs in two halves around the contained objects: PreLoad leaves the
 * revision on a stack and old character paths in a file-level list, and PostLoad takes both. The
 * directory built last is the one in TheWorldDir.
 */
#include "world/Dir.h"
#include "char/CharClip.h"
#include "char/CharDriver.h"
#include "char/Character.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/Loader.h"
#include "obj/Msg.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/PropSync_p.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Graph.h"
#include "render/Mat.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "world/CamShot.h"
#include "world/Crowd.h"
#include "world/Spotlight.h"
#include <algorithm>
#include <vector>

WorldDir *TheWorldDir = nullptr;

namespace {

// An old record's character list, from PreLoad to PostLoad.
std::vector<FilePath> gOldChars;
// Holds the venue test state from PreSave to PostSave. There is one value for all directories, so
// each pair must finish before another starts.
bool gWasTesting = false;
// An end time so far in the past that DrawBlur's comparison with the clock fails until StartBlur
// sets a real one.
const float kNoBlur = -1e30f;

// Through the wide packing, so a colour out of range wraps and NaN is black.
int Channel8(float x) { return (int)LightPackChannel(x, 0xFF); }

// The renderer's own form of the class when it has registered one.
template <class T> T *NewRender() {
    return Orv::Object::RegisteredFactory(T::StaticClassName()) ? Orv::Object::New<T>() : new T;
}

}

// Packs red into the low byte, then green, then blue: channels that pack to 255, 128 and 0 give
// 255 + 128 * 256 = 33023. Alpha is left out. The hash only picks a bucket; the table's own key
// comparison decides which colours are equal.
size_t WorldDir::ColorHash::operator()(const Orv::Color &c) const {
    return (size_t)(Channel8(c.r) | Channel8(c.g) << 8 | Channel8(c.b) << 16);
}

// Uses the same packing as the hash, so a faint colour whose three channels all pack to 0 counts
// as black whatever its alpha.
bool WorldDir::Black(const Orv::Color &c) { return Channel8(c.r) == 0 && Channel8(c.g) == 0 && Channel8(c.b) == 0; }

WorldDir::WorldDir()
    : mVenueTest(false), mCrowds(this), mBlurUnits(Task::kTaskBeats), mBlurEnd(kNoBlur), mBlurGrow(0),
      mBlurDuration(0), mBlurRect(0, 0, 1, 1), mBlurMat(NewRender<RndMat>()),
      mBlurTex(NewRender<RndTex>()), mBlurAlpha(1.0f), mCurBlurAlpha(0), mGlowMat(NewRender<RndMat>()),
      mHudDir(nullptr), mShowHud(false), mCameraManager(this), mLightPresetManager(this), mShadowSpot(nullptr),
      mColorTable(100, ColorHash()) {
    mColorTable.max_load_factor(1.0f);
    if (mBlurMat) mBlurMat->SetProperty(Symbol("blend"), DataNode(3));
    if (mGlowMat) {
        mGlowMat->SetProperty(Symbol("blend"), DataNode(3));
        mGlowMat->SetProperty(Symbol("z_mode"), DataNode(0));
        mGlowMat->SetProperty(Symbol("prelit"), DataNode(1));
    }
    TheWorldDir = this;
}

WorldDir::~WorldDir() {
    // A directory built later may have taken the global over, and then it must stay as it is.
    if (TheWorldDir == this) TheWorldDir = nullptr;
    delete mBlurMat;
    delete mBlurTex;
    delete mHudDir;
    delete mGlowMat;
    mColorTable.clear();
}

void WorldDir::Copy(const Orv::Object *from, Orv::CopyType type) { PanelDir::Copy(from, type); }

DataNode WorldDir::Handle(DataArray *msg, bool warn) {
    static Symbol pick_shot("pick_shot"), force_shot("force_shot"), play_camera_sequence("play_camera_sequence"),
        current_shot("current_shot"), toggle_free_cam("toggle_free_cam"), free_cam_active("free_cam_active"),
        cycle_shot("cycle_shot"), toggle_pick_shot("toggle_pick_shot"), set_lighting("set_lighting"),
        next_lighting("next_lighting"), lighting_next_keyframe("lighting_next_keyframe"),
        lighting_prev_keyframe("lighting_prev_keyframe"), lighting_first_keyframe("lighting_first_keyframe"),
        toggle_lighting_events("toggle_lighting_events"), set_excitement("set_excitement");
    // Node 1 is the message's name; its arguments start at node 2.
    Symbol m = msg->Sym(1);
    if (m == pick_shot) return mCameraManager.OnPickCameraShot(msg);
    if (m == force_shot) return mCameraManager.OnForceCameraShot(msg);
    if (m == play_camera_sequence) return mCameraManager.OnPlayCameraSequence(msg);
    if (m == current_shot) return DataNode(static_cast<Orv::Object *>(mCameraManager.CurrentShot()));
    if (m == toggle_free_cam) return DataNode(mCameraManager.ToggleFreeCam(msg->Int(2)));
    if (m == free_cam_active) return DataNode(mCameraManager.FreeCamActive() ? 1 : 0);
    if (m == cycle_shot) return mCameraManager.OnCycleShot();
    if (m == toggle_pick_shot) return mCameraManager.OnTogglePickShot();
    if (m == set_lighting) return mLightPresetManager.OnSetLighting(msg);
    if (m == next_lighting) return mLightPresetManager.OnNextLighting();
    if (m == lighting_next_keyframe) return mLightPresetManager.OnNextKeyframe();
    if (m == lighting_prev_keyframe) return mLightPresetManager.OnPrevKeyframe();
    if (m == lighting_first_keyframe) return mLightPresetManager.OnFirstKeyframe();
    if (m == toggle_lighting_events) return mLightPresetManager.OnToggleLightingEvents();
    if (m == set_excitement) {
        mLightPresetManager.OnExcitementChange(msg->Int(2));
        return DataNode(0);
    }
    // The base class is asked quietly, so an unknown message gives one notice, from here, and only
    // if the caller wanted it.
    DataNode r = PanelDir::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}

bool WorldDir::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol blur_grow("blur_grow"), blur_alpha("blur_alpha"), hud_filename("hud_filename"),
        show_hud("show_hud"), venue_test("venue_test");
    Symbol name = path->Sym(0);
    if (name == blur_grow) return PropSync(mBlurGrow, val, path, 1, op);
    if (name == blur_alpha) return PropSync(mBlurAlpha, val, path, 1, op);
    if (name == hud_filename) {
        bool ret = PropSync(mHudFilename, val, path, 1, op);
        // Runs for operations that change the name, not for reads or size queries, so the loaded
        // HUD follows the file name.
        if (!(op & (kPropGet | kPropSize))) LoadHUD();
        return ret;
    }
    if (name == show_hud) return PropSync(mShowHud, val, path, 1, op);
    if (name == venue_test) {
        // Synced through a copy: SetVenueTest compares its argument with mVenueTest and returns
        // when they agree, so writing the member directly would keep the test from being switched.
        bool on = mVenueTest;
        bool ret = PropSync(on, val, path, 1, op);
        if (op != kPropGet) SetVenueTest(on);
        return ret;
    }
    return PanelDir::SyncProperty(path, val, op);
}

// The blur and HUD fields go before the panel's record and the camera's transform after it,
// matching the split between PreLoad and PostLoad.
void WorldDir::Save(BinStream &s) {
    s << REV;
    s << mBlurGrow << mBlurAlpha;
    s << (mHudFilename.empty() ? "" : FileRelativePath(FilePath::sRoot.c_str(), mHudFilename.c_str()));
    PanelDir::Save(s);
    Transform xfm;
    // Without a camera the reset transform is still written, so the record always ends in the same
    // twelve floats (three rows and a position).
    xfm.Reset();
    if (Cam()) xfm = Cam()->LocalXfm();
    const Vector3 *rows[4] = {&xfm.m.x, &xfm.m.y, &xfm.m.z, &xfm.v};
    for (const Vector3 *r : rows) s << r->x << r->y << r->z;
}

void WorldDir::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    mSkipPostLoad = false;
    // Leaves before the revision is put on the stack. The flag makes PostLoad leave as well, or it
    // would pop a revision that belongs to another directory.
    if (rev > REV) {
        ORV_NOTIFY("Can't load new WorldDir");
        mSkipPostLoad = true;
        return;
    }
    // These revisions hold a camera reference here. It is read only to bring the stream to the
    // next field.
    if (rev >= 1 && rev <= 4) {
        ObjPtr<RndCam> dropped(this);
        s >> dropped;
    }
    if (rev >= 2) s >> mBlurGrow >> mBlurAlpha;
    if (rev >= 10) {
        char buf[ObjStream::kPathSize];
        s.ReadString(buf, sizeof(buf));
        mHudFilename.Set(FilePath::sRoot.c_str(), buf);
        // LoadHUD takes an empty path to mean no HUD, so an empty stored name must not stay as
        // something built from the root.
        if (!*buf) mHudFilename = FilePath();
        // DrawShowing draws the HUD only in edit mode, so a record loads it only there.
        if (TheLoadMgr.EditMode()) LoadHUD();
    }
    if (rev == 8) OldLoadProxies(s, 0);
    gOldChars.clear();
    // These revisions give the character paths before the base record but the characters' names
    // and placement after it, so the paths wait for PostLoad. The loop also ends when the stream
    // fails, which bounds a damaged count.
    if (rev >= 3 && rev <= 7) {
        int n = ReadCount(s);
        for (int i = 0; i < n && !s.Fail(); i++) {
            char buf[ObjStream::kPathSize];
            s.ReadString(buf, sizeof(buf));
            gOldChars.push_back(FilePath(FilePath::sRoot.c_str(), buf));
        }
    }
    // Records before revision 4 hold an RndDir's data in place of a PanelDir's. PostLoad must make
    // the same choice.
    if (rev < 4) {
        RndDir::PreLoad(s);
    } else {
        PanelDir::PreLoad(s);
    }
    // Pushed after the base class has preloaded and popped before it postloads. Last in, first out
    // keeps nested directories, and a base class using the same stack, on their own revisions.
    sRevs.push_front(rev);
}

void WorldDir::PostLoad(BinStream &s) {
    if (mSkipPostLoad) {
        mSkipPostLoad = false;
        return;
    }
    int rev = 0;
    if (!sRevs.empty()) {
        rev = sRevs.front();
        sRevs.pop_front();
    }
    if (rev < 4) {
        RndDir::PostLoad(s);
    } else {
        PanelDir::PostLoad(s);
    }
    if (rev == 5) {
        ObjPtr<RndCam> cam(this);
        s >> cam;
        SetCam(cam);
    }
    if (rev < 8) {
        std::vector<FilePath> chars;
        // Takes the list out of the shared vector first, so a nested directory load that clears
        // the vector cannot disturb this loop. For revisions that stored no paths the list is
        // empty and nothing is read.
        chars.swap(gOldChars);
        for (const FilePath &path : chars) {
            Symbol cls = DirLoader::GetDirClass(path.c_str());
            RndDir *dir = dynamic_cast<RndDir *>(Orv::Object::NewObject(cls));
            if (!ORV_CHECK_MSG(dir, "dir")) return;
            dir->SetProxyFile(path, false);
            char name[ObjStream::kNameSize];
            s.ReadString(name, sizeof(name));
            dir->SetName(name, this);
            // The qualified call reads just the transform part of the record instead of running
            // the directory's own virtual Load.
            dir->RndTransformable::Load(s);
            unsigned char showing;
            float order;
            s >> showing >> order;
            dir->SetShowing(showing != 0);
            dir->SetOrder(order);
            char env[ObjStream::kNameSize];
            s.ReadString(env, sizeof(env));
            if (*env) {
                RndEnviron *e = Find<RndEnviron>(env);
                if (!e) ORV_FAIL("Could not find %s", env);
                dir->SetEnv(e);
            }
        }
    }
    // Revisions 7 to 10 keep the camera's placement as a whole transformable record; from 11 on it
    // is twelve plain floats.
    if (rev >= 7 && rev <= 10) {
        // Without a camera the record is read into a stand-in and dropped.
        RndTransformable dropped;
        (Cam() ? static_cast<RndTransformable *>(Cam()) : &dropped)->RndTransformable::Load(s);
        if (Cam()) Cam()->SetDirty();
    }
    // The floats are read with or without a camera, so the stream ends in the same place.
    if (rev >= 11) {
        Transform xfm;
        Vector3 *rows[4] = {&xfm.m.x, &xfm.m.y, &xfm.m.z, &xfm.v};
        for (Vector3 *r : rows) s >> r->x >> r->y >> r->z;
        if (Cam()) {
            Cam()->LocalXfm() = xfm;
            Cam()->SetDirty();
        }
    }
}

void WorldDir::PreSave() {
    // Must be noted before the call below, which clears mVenueTest. The test changes characters'
    // poll switches and drivers, so it is off while the objects are saved.
    gWasTesting = mVenueTest;
    SetVenueTest(false);
}

void WorldDir::PostSave() { SetVenueTest(gWasTesting); }

void WorldDir::SyncObjects() {
    PanelDir::SyncObjects();
    mCameraManager.SyncObjects();
    mLightPresetManager.SyncObjects();
    // Emptied and filled again, so repeated syncs leave no duplicates.
    mCrowds.clear();
    for (ObjDirItr<WorldCrowd> it(this, true); it; ++it) mCrowds.push_back(it);
    mColorTable.clear();
    mShadowSpot = nullptr;
    for (ObjDirItr<Spotlight> it(this, true); it; ++it) {
        Spotlight *spot = it;
        AddSpot(spot);
        // With several candidates the last one found wins.
        if (spot->Target() && spot->TargetShadow()) mShadowSpot = spot;
    }
}

// The key is a copy of the effective colour at this moment. A later change of colour must go
// through SpotlightColorChanged, or the entry stays under the old key.
void WorldDir::AddSpot(Spotlight *spot) {
    Orv::Color c = spot->EffectiveColor();
    if (!Black(c)) mColorTable.insert(std::make_pair(c, spot));
}

// The spotlight must already have its new colour, since AddSpot reads it back. Going from red to
// black removes the entry and adds none; going from black to red finds nothing to remove and only
// adds.
void WorldDir::SpotlightColorChanged(Spotlight *spot, const Orv::Color &old) {
    auto range = mColorTable.equal_range(old);
    bool found = false;
    for (auto it = range.first; it != range.second; ++it) {
        // Several spotlights can share a colour, so the entry is matched by pointer. Erasing
        // invalidates the iterator, hence the break right after it.
        if (it->second == spot) {
            mColorTable.erase(it);
            found = true;
            break;
        }
    }
    // A key that is not a number is found by nothing: the entry is looked for by its lamp.
    if (!found && !Black(old)) {
        for (auto it = mColorTable.begin(); it != mColorTable.end(); ++it) {
            if (it->second == spot) {
                mColorTable.erase(it);
                break;
            }
        }
    }
    AddSpot(spot);
}

// Walks the whole table instead of looking up a colour, so the spotlight is removed whatever key
// it was stored under.
void WorldDir::SpotlightRemoved(Spotlight *spot) {
    for (auto it = mColorTable.begin(); it != mColorTable.end();) {
        if (it->second == spot) {
            it = mColorTable.erase(it);
        } else {
            ++it;
        }
    }
    if (mShadowSpot == spot) mShadowSpot = nullptr;
}

// Shows the given crowd and hides the others; null hides them all. In edit mode visibility is left
// as the editor set it.
void WorldDir::SetCrowd(WorldCrowd *crowd) {
    if (TheLoadMgr.EditMode()) return;
    for (WorldCrowd *c : mCrowds) {
        if (c) c->SetShowing(c == crowd);
    }
}

void WorldDir::StartBlur(float length, float fade, Task::Units clock) {
    mBlurUnits = clock;
    mBlurEnd = TheTaskMgr.Time(clock) + length;
    mBlurDuration = fade;
}

void WorldDir::DrawBlur() {
    float now = TheTaskMgr.Time(mBlurUnits);
    // Written as a negation so that an end time that is not a number also counts as no blur.
    if (!(now < mBlurEnd)) return;
    float g = mBlurGrow;
    // The source loses g on each side while the screen rectangle keeps its size, so a positive
    // grow stretches the picture outwards. With g = 0.01 the full rectangle becomes 0.01, 0.01,
    // 0.98, 0.98.
    Orv::Rect source(mBlurRect.x + g, mBlurRect.y + g, mBlurRect.w - 2 * g, mBlurRect.h - 2 * g);
    float w = (float)TheRnd->ScreenWidth(), h = (float)TheRnd->ScreenHeight();
    Orv::Rect screen(mBlurRect.x * w, mBlurRect.y * h, mBlurRect.w * w, mBlurRect.h * h);
    PrepareForBlur(mBlurMat, mBlurTex, source);
    TheRnd->DrawRect(screen, Orv::Color(1, 1, 1, mCurBlurAlpha), mBlurMat, nullptr, nullptr);
    float start = mBlurEnd - mBlurDuration;
    if (start <= now) {
        // Falls from 1 to 0 over the last mBlurDuration units: with an end of 14 and a duration of
        // 1, a time of 13.5 gives 1 - 0.5 / 1 = 0.5.
        float a = mBlurDuration > 0 ? 1.0f - (now - start) / mBlurDuration : 0.0f;
        if (!(a > 0)) a = 0;
        mCurBlurAlpha = mBlurAlpha * a;
    }
}

// Order matters because each step paints over the one before: the panel, the spotlights, the glow,
// the blur, and last the editor's HUD.
void WorldDir::DrawShowing(DrawType type) {
    PanelDir::DrawShowing(type);
    Spotlight::DrawWorld(this, type);
#ifdef ORV_DEBUG
    RndGraph::SetCamera(RndCam::sCurrent);
#endif
    CamShot *shot = mCameraManager.CurrentShot();
    Spotlight *glow = shot ? shot->GlowSpot() : nullptr;
    if (glow && glow->Showing() && glow->Intensity() > 0) {
        Orv::Color c = glow->Color();
        c.a = 0.25f;
        Orv::Rect all(0, 0, (float)TheRnd->ScreenWidth(), (float)TheRnd->ScreenHeight());
        TheRnd->DrawRect(all, c, mGlowMat, nullptr, nullptr);
    }
    DrawBlur();
    if (TheLoadMgr.EditMode() && mShowHud && mHudDir) mHudDir->DrawShowing(type);
}

void WorldDir::Poll() {
    // The managers go first, so the directory's objects are polled with this frame's shot and
    // lighting in place.
    mCameraManager.Poll();
    mLightPresetManager.Poll();
    RndDir::Poll();
}

void WorldDir::Enter() {
    // A blur still running from an earlier stay must not carry on after entering again.
    mBlurEnd = kNoBlur;
    mLightPresetManager.Enter();
    PanelDir::Enter();
}

void WorldDir::LoadHUD() {
    delete mHudDir;
    // Cleared before the early return, so the pointer never outlives the deleted HUD.
    mHudDir = nullptr;
    if (mHudFilename.empty()) return;
    ::Loader *loader = TheLoadMgr.GetLoader(mHudFilename, true);
    DirLoader *dl = dynamic_cast<DirLoader *>(loader);
    ObjectDir *dir = dl ? dl->Dir() : nullptr;
    mHudDir = dynamic_cast<RndDir *>(dir);
    // A loaded directory of another class would have no owner, as mHudDir stays null, so it is
    // deleted here.
    if (!mHudDir) delete dir;
    delete loader;
}

void WorldDir::SetVenueTest(bool on) {
#ifdef ORV_DEBUG
    if (on == mVenueTest) return;
    mVenueTest = on;
    // A crowd renders its characters itself, even hidden ones. They are gathered so that the loop
    // below does not stop their polling along with that of other hidden characters.
    std::vector<Character *> crowdChars;
    if (on) {
        for (ObjDirItr<WorldCrowd> c(this, true); c; ++c) {
            for (const WorldCrowd::CharData &d : c->Characters()) {
                if (d.mChar) crowdChars.push_back(d.mChar);
            }
        }
    }
    for (ObjDirItr<Character> ch(this, true); ch; ++ch) {
        if (!on) {
            ch->SetPollSwitch(1);
        } else if (!ch->Showing() && std::find(crowdChars.begin(), crowdChars.end(), (Character *)ch) == crowdChars.end()) {
            ch->SetPollSwitch(0);
        }
        for (ObjDirItr<CharDriver> drv(ch, true); drv; ++drv) {
            if (!on) {
                drv->Enter();
                continue;
            }
            // Its longest clip without frame events, the first of equal lengths.
            CharClip *best = nullptr;
            // Below zero, so that a clip of length 0 can still be chosen.
            float bestLength = -1.0f;
            if (CharClipSet *set = drv->Clips()) {
                for (ObjDirItr<CharClip> clip(set, true); clip; ++clip) {
                    float length = clip->EndFrame() - clip->StartFrame();
                    if (clip->FrameEvents().empty() && length > bestLength) {
                        best = clip;
                        bestLength = length;
                    }
                }
            }
            if (best) drv->Play(best, 48, 1e30f, 0);
        }
    }
    // Sent both when the test starts and when it ends. The warning is off because a venue need not
    // answer them.
    static Message excitement_great(Symbol("excitement_great")), excitement(Symbol("excitement"), DataNode(3));
    Handle(excitement_great, false);
    Handle(excitement, false);
#else
    (void)on;
#endif
}
