/*
 * Runs the note highways from loading to unloading. Load starts one image loader per player,
 * IsLoaded keeps them reading, and FinishLoad publishes the track scene and turns the finished
 * loaders into bitmaps. Those bitmaps stay with the panel, so CreateTracks can build the tracks
 * from them again on each Reset without touching the disk. After that, Poll turns the task clock
 * into song milliseconds for the shared scene animations and the tracks, while most other calls,
 * including those arriving as script messages through Handle, are passed on to each track in turn.
 */
#include "game/track/TrackPanel.h"
#include "game/flow/GameConfig.h"
#include "game/flow/PlayerConfig.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/Track.h"
#include "obj/AutoTimer.h"
#include "obj/Data.h"
#include "obj/DirLoader.h"
#include "utl/File.h"
#include "utl/FilePath.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "ui/BitmapLoader.h"
#include "ui/PanelDir.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <string>

namespace {
bool gShowNowbars = true;
bool gShowSurfaces = true;
bool gShowGems = true;

// Poll, Draw and DrawMasks all time themselves on this one timer, so their cost is gathered under
// a single name.
Timer *TrackTimer() { return AutoTimer::GetTimer(Symbol("track")); }
}

TrackPanel::TrackPanel()
    : mConfig(SystemConfig(Symbol("track_graphics"))), mTrackAnims(nullptr), mSpeedAnims(nullptr),
      mMaskShown(true) {
    mDualPerspective = SystemConfig(Symbol("track_graphics"), Symbol("multiplayer"), Symbol("use_dual_perspective"))
                           ->Int(1) != 0;
}

// Unload takes the tracks and images; a panel deleted without one (tools, tests) leaks none.
TrackPanel::~TrackPanel() {
    // Tracks go first, because they were handed raw pointers to the surface bitmaps deleted next.
    CleanUpTracks();
    FreeSurfaces();
    // The global is cleared only if it still points at the scene this panel loaded; a directory
    // set by someone else through UseTrackDir stays published.
    if (TheTrackDir == mOwnDir && mOwnDir) TheTrackDir = nullptr;
    delete mOwnDir;
    DeleteLoaders();
}

const char *TrackPanel::SurfaceFile(int player) {
    Symbol name;
    if (TheGameConfig) {
        DataNode *override = TheGameConfig->Property(Symbol("track_surface_override"), false);
        // An override counts only if it is a symbol with some text in it. Otherwise the player's
        // outfit names the surface.
        if (override && override->Type() == kDataSymbol) name = override->Sym();
        if (!name.Str() || !*name.Str()) name = TheGameConfig->GetPlayerConfig(player)->GetOutfit();
    }
    return MakeString("track/surfaces/%s_keep.bmp", name.Str());
}

void TrackPanel::Load() {
    UIPanel::Load();
    LoadSurfaceBitmaps();
}

void TrackPanel::LoadSurfaceBitmaps(const char *dir) {
    // Loaders left from an earlier call are dropped, so that the index in mLoaders remains the
    // player number.
    DeleteLoaders();
    int players = TheGameConfig->GetNumPlayers();
    for (int i = 0; i < players; i++) {
        const char *file = SurfaceFile(i);
        mLoaders.push_back(new BitmapLoader(dir ? MakeString("%s/%s", dir, file) : file));
    }
}

bool TrackPanel::SurfacesLoaded() {
    bool loaded = true;
    // Every loader is asked, so each keeps reading.
    for (BitmapLoader *l : mLoaders) loaded = l->IsLoaded() && loaded;
    return loaded;
}

void TrackPanel::FinishSurfaces() {
    FreeSurfaces();
    for (size_t i = 0; i < mLoaders.size(); i++) {
        BitmapLoader *l = mLoaders[i];
        // Two players on one surface share the file's loader, which the first bitmap consumes:
        // the second is a copy of the first.
        RndBitmap *same = nullptr;
        // Each earlier pass has pushed exactly one bitmap, so mSurfaces[j] exists for any j below
        // i. With files A, B, A, the third player finds a match at j = 0 and copies that bitmap. A
        // copy, not a shared pointer, is needed because FreeSurfaces deletes each entry once.
        for (size_t j = 0; j < i && !same; j++)
            if (mLoaders[j]->File() == l->File()) same = mSurfaces[j];
        RndBitmap *bm;
        if (same) {
            bm = new RndBitmap;
            bm->Create(*same, same->Bpp(), same->Order(), nullptr);
        } else {
            bm = l->CreateBitmap();
        }
        // The reader refused it: the surface material must not get an empty image.
        if (!bm || bm->Width() <= 0 || bm->Height() <= 0) {
            // This bitmap is not yet in mSurfaces, so FreeSurfaces would miss it. Deleting null is
            // harmless when no bitmap was made.
            delete bm;
            FreeSurfaces();
            // The name is copied out before DeleteLoaders destroys the loader that holds it.
            std::string file = l->File().c_str();
            DeleteLoaders();
            ORV_FAIL("Failed to load: %s\n", file.c_str());
            return;
        }
        mSurfaces.push_back(bm);
    }
    DeleteLoaders();
}

void TrackPanel::DeleteLoaders() {
    for (BitmapLoader *l : mLoaders) delete l;
    mLoaders.clear();
}

bool TrackPanel::IsLoaded() {
    bool loaded = UIPanel::IsLoaded();
    // SurfacesLoaded stands on the left so that the images keep reading while the panel itself is
    // still loading. With the operands swapped, the short circuit would skip them until then.
    return SurfacesLoaded() && loaded;
}

void TrackPanel::FinishLoad() {
    UIPanel::FinishLoad();
    // The track scene is a plain scene, not a panel's: the type names it as track_file.
    const char *file = nullptr;
    DataArray *def = TypeDef();
    // The type's track_file is used only if the panel has no loaded directory of its own and the
    // name is not blank.
    if (!LoadedDir() && def && def->FindData(Symbol("track_file"), file, false) && *file) {
        // The scene's path is resolved against the folder of the file that defines the type.
        FilePath path(FileGetPath(def->File().Str()), file);
        mOwnDir = dynamic_cast<RndDir *>(DirLoader::LoadObjects(path, nullptr, nullptr));
        if (!mOwnDir) ORV_FAIL("Could not load the track scene %s", path.c_str());
    }
    // The scene has to be published before CreateTracks runs, since the objects of a track are
    // copied from it.
    UseTrackDir(mOwnDir ? mOwnDir : LoadedDir());
    FinishSurfaces();
}

void TrackPanel::UseTrackDir(RndDir *dir) {
    TheTrackDir = dir;
    mTrackAnims = FindTrackObject<RndGroup>("track_anims.view");
    mSpeedAnims = FindTrackObject<RndGroup>("track_speed_anims.view");
}

void TrackPanel::SetSurfaceBitmaps(const std::vector<RndBitmap *> &bitmaps) {
    // The old bitmaps are deleted first, so the new list must not contain any of them. The new
    // ones must come from new, as FreeSurfaces will delete them.
    FreeSurfaces();
    mSurfaces = bitmaps;
}

void TrackPanel::FreeSurfaces() {
    for (RndBitmap *b : mSurfaces) delete b;
    mSurfaces.clear();
}

void TrackPanel::Enter() { UIPanel::Enter(); }

void TrackPanel::CreateTracks() {
    ORV_ASSERT_MSG(mTracks.empty(), "mTracks.empty()");
    if (!mTracks.empty()) CleanUpTracks();
    int players = TheGameConfig->GetNumPlayers();
    DataArray *speeds = mConfig->FindArray(Symbol("track_speed"));
    float sum = 0;
    for (int i = 0; i < players; i++) {
        int difficulty = (int)TheGameConfig->GetPlayerConfig(i)->GetDifficulty();
        DataArray *entry = nullptr;
        // Element 0 is the array's own tag, so entries start at 1. Each is a pair of difficulty
        // and speed, and the first match wins.
        for (int j = 1; j < speeds->Size() && !entry; j++) {
            DataArray *e = speeds->Array(j);
            if (e->Int(0) == difficulty) entry = e;
        }
        if (!entry) ORV_FAIL("track_speed has no entry for difficulty %d", difficulty);
        sum += entry->Float(1);
    }
    // All tracks scroll at the mean of the players' speeds. Two players with entries of 1.0 and
    // 1.5 both get 2.5 / 2 = 1.25.
    float speed = players > 0 ? sum / players : 1.0f;
    for (int i = 0; i < players; i++) {
        // With fewer images than players, the remaining tracks get a null surface, which
        // CharTrackSurface accepts.
        RndBitmap *surface = i < (int)mSurfaces.size() ? mSurfaces[i] : nullptr;
        Track *t = new Track(i, TheGameConfig->GetTrackSym(i), surface, speed);
        t->SetName(MakeString("track%d", i), ObjectDir::sMainDir);
        mTracks.push_back(t);
        // The player configuration gets the pointer, but the panel remains the owner and deletes
        // the track in CleanUpTracks.
        TheGameConfig->GetPlayerConfig(i)->SetTrack(t);
    }
}

void TrackPanel::CleanUpTracks() {
    for (Track *t : mTracks) delete t;
    mTracks.clear();
}

void TrackPanel::Reset() {
    CleanUpTracks();
    CreateTracks();
}

Track *TrackPanel::GetTrack(int player) const {
    ORV_ASSERT_MSG((0) <= (player) && (player) < ((int)mTracks.size()), "( 0) <= (player) && (player) < ( mTracks.size())");
    // The range is tested again after the assert, so a bad player number that gets this far yields
    // null and a notice, not a read outside the vector. Callers have to check for null.
    if (player < 0 || player >= (int)mTracks.size()) {
        ORV_NOTIFY("TrackPanel: no track for player %d", player);
        return nullptr;
    }
    return mTracks[player];
}

void TrackPanel::Poll() {
    AutoTimer timer(TrackTimer());
    float ms = TheTaskMgr.Seconds() * 1000.0f;
    if (mTrackAnims && mSpeedAnims && !mTracks.empty()) {
        // Animations run at 30 frames a second: at 2 seconds, ms is 2000 and the frame is 60.
        float frame = ms * 0.03f;
        mTrackAnims->SetFrame(frame, 1.0f);
        // CreateTracks gives one speed to all tracks, so track 0 can stand for the rest. At speed
        // 1.5, frame 60 becomes 90 here.
        mSpeedAnims->SetFrame(frame * mTracks[0]->Config().TrackSpeed(), 1.0f);
    }
    for (Track *t : mTracks) t->Poll(ms);
    UIPanel::Poll();
}

void TrackPanel::Draw() {
    AutoTimer timer(TrackTimer());
    for (Track *t : mTracks) t->Draw();
}

void TrackPanel::DrawMasks() {
    AutoTimer timer(TrackTimer());
    if (!mMaskShown) return;
    for (Track *t : mTracks) t->DrawMask();
}

void TrackPanel::SetFrame(float frame, float blend) {
    RndAnimatable::SetFrame(frame, blend);
    for (Track *t : mTracks) t->SetExtendTrackFrame(frame);
}

void TrackPanel::Explode() {
    for (Track *t : mTracks) t->Explode();
}

void TrackPanel::SetTracksShowing(bool showing) {
    for (Track *t : mTracks) t->SetShowing(showing);
}

void TrackPanel::SetSmasherGlowing(int slot, bool on) {
    for (Track *t : mTracks) t->SetSmasherGlowing(slot, on);
}

void TrackPanel::PopSmasher(int slot) {
    for (Track *t : mTracks) t->PopSmasher(slot);
}

void TrackPanel::ToggleNowbar() {
    gShowNowbars = !gShowNowbars;
    for (Track *t : mTracks) t->SetNowbarShowing(gShowNowbars);
}

void TrackPanel::ToggleSurface() {
    gShowSurfaces = !gShowSurfaces;
    for (Track *t : mTracks) t->SetSurfaceShowing(gShowSurfaces);
}

void TrackPanel::ToggleGems() {
    gShowGems = !gShowGems;
    for (Track *t : mTracks) t->SetGemsShowing(gShowGems);
}

void TrackPanel::SetDualPerspective(bool on) {
    // Stored before the rebuild, so DualPerspective() already gives the new value while Reset
    // makes the tracks. With one player or no tracks, nothing is rebuilt.
    mDualPerspective = on;
    if (!mTracks.empty() && TheGameConfig->IsMultiplayer()) Reset();
}

void TrackPanel::SyncToTime() {
    float ms = TheTaskMgr.Seconds() * 1000.0f;
    for (Track *t : mTracks) t->Jump(ms);
}

void TrackPanel::Unload() {
    TheTrackDir = nullptr;
    CleanUpTracks();
    delete mOwnDir;
    // Cleared so that neither the destructor nor a second Unload deletes the scene again.
    mOwnDir = nullptr;
    FreeSurfaces();
    DeleteLoaders();
    // Both groups belong to the scene being unloaded. Poll tests these pointers, so null keeps it
    // from animating freed objects before the next load.
    mTrackAnims = nullptr;
    mSpeedAnims = nullptr;
    UIPanel::Unload();
}

DataNode TrackPanel::Handle(DataArray *msg, bool warn) {
    static Symbol set_showing("set_showing"), showing("showing"), toggle_nowbar("toggle_nowbar"),
        toggle_surface("toggle_surface"), toggle_gems("toggle_gems"), set_smasher_glowing("set_smasher_glowing"),
        pop_smasher("pop_smasher"), dual_perspective("dual_perspective"), set_dual_perspective("set_dual_perspective"),
        reset("reset"), explode("explode"), blow_streak("blow_streak"), toggle_mask("toggle_mask"),
        sync_to_time("sync_to_time");
    // The message name is element 1 and its arguments start at 2. Switches treat values above 0 as
    // on, so a negative number means off.
    Symbol m = msg->Sym(1);
    if (m == set_showing) {
        SetTracksShowing(msg->Int(2) > 0);
        return DataNode(0);
    }
    // With no track there is nothing shown.
    if (m == showing) return DataNode(!mTracks.empty() && mTracks[0]->Showing() ? 1 : 0);
    if (m == toggle_nowbar) {
        ToggleNowbar();
        return DataNode(0);
    }
    if (m == toggle_surface) {
        ToggleSurface();
        return DataNode(0);
    }
    if (m == toggle_gems) {
        ToggleGems();
        return DataNode(0);
    }
    if (m == set_smasher_glowing) {
        SetSmasherGlowing(msg->Int(2), msg->Int(3) > 0);
        return DataNode(0);
    }
    if (m == pop_smasher) {
        PopSmasher(msg->Int(2));
        return DataNode(0);
    }
    if (m == dual_perspective) return DataNode(mDualPerspective ? 1 : 0);
    if (m == set_dual_perspective) {
        SetDualPerspective(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == reset) {
        Reset();
        return DataNode(0);
    }
    if (m == explode) {
        Explode();
        return DataNode(0);
    }
    if (m == blow_streak) {
        // Element 2 is the player and element 3 the multiplier. GetTrack returns null for an
        // unknown player, and the message is then dropped.
        if (Track *t = GetTrack(msg->Int(2))) t->BlowStreak(msg->Int(3));
        return DataNode(0);
    }
    if (m == toggle_mask) {
        mMaskShown = !mMaskShown;
        return DataNode(0);
    }
    if (m == sync_to_time) {
        SyncToTime();
        return DataNode(0);
    }
    // Both base classes get their turn, the panel only if the animation side did not handle the
    // message. They are called with warn off, so an unknown message gives one notice, from here.
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}
