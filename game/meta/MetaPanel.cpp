/*
 * Ties the menu's music, sound bank and song preview to the panel's life cycle. Load picks a track
 * and starts everything loading, IsLoaded holds the panel back until the parts are ready, Poll
 * keeps them running, Exit stops the music, Exiting waits for its fade, and Unload frees it.
 * mNextSfxTime schedules the background effect, with FLT_MAX meaning none is due.
 */
#include "game/meta/MetaPanel.h"
#include "audio/MetaMusic.h"
#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "game/meta/Campaign.h"
#include "game/meta/HeadlineFormat.h"
#include "game/meta/SongPreview.h"
#include "game/meta/SongProvider.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/Joypad.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"
#include "utl/SystemArgs.h"
#include <cfloat>
#include <cstdint>
#include <cstdlib>

bool MetaPanel::sTOOLMovie = false;
MetaPanel::MoviePlayerFunc *MetaPanel::sPlayMovie = nullptr;

namespace {

// The movie player's buffers, aligned as it asks; the word before the block says how far back
// the allocation starts.
void *MovieAlloc(int size, int align) {
    size_t a = align > 0 ? (size_t)align : 16;
    // p2 becomes the smallest power of two that is at least 4 and at least the alignment asked
    // for, which the mask below relies on.
    size_t p2 = 4;
    while (p2 < a) p2 <<= 1;
    char *raw = (char *)malloc((size_t)size + p2 + sizeof(uint32_t));
    if (!raw) return nullptr;
    // For example, with raw at 0x1004 and p2 16, (0x1004 + 4 + 15) & ~15 is 0x1010. The offset
    // stored just before it is 12, which MovieFree subtracts to get raw back.
    uintptr_t at = ((uintptr_t)raw + sizeof(uint32_t) + p2 - 1) & ~(uintptr_t)(p2 - 1);
    ((uint32_t *)at)[-1] = (uint32_t)(at - (uintptr_t)raw);
    return (void *)at;
}

void MovieFree(void *p) {
    if (!p) return;
    char *at = (char *)p;
    free(at - ((uint32_t *)at)[-1]);
}

}

void MetaPanel::Init() {
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
    DataRegisterFunc(Symbol("headline_format"), HeadlineFormatFunc);
}

MetaPanel::MetaPanel()
    : mCampaign(new Campaign), mSongs(new SongProvider), mMinSfxDelaySec(0), mMaxSfxDelaySec(0), mNextSfxTime(FLT_MAX), mRecentPos(0),
      mMusic(nullptr) {
    DataArray *bg = SystemConfig(Symbol("synth"), Symbol("metamusic"), Symbol("background_sfx"));
    const char *name = "";
    bg->FindData(Symbol("sequence"), name, true);
    mSfxName = name;
    bg->FindData(Symbol("min_delay_sec"), mMinSfxDelaySec, true);
    bg->FindData(Symbol("max_delay_sec"), mMaxSfxDelaySec, true);
    ORV_ASSERT_MSG(mMaxSfxDelaySec >= mMinSfxDelaySec, "mMaxSfxDelaySec >= mMinSfxDelaySec");
    // Indices start at 1, so -1 marks an unused slot that matches no track.
    for (int &r : mRecent) r = -1;
}

MetaPanel::~MetaPanel() {
    delete mMusic;
    delete mSongs;
    delete mCampaign;
}

int MetaPanel::PickLoopIndex(int n) {
    int r = RandomInt(1, n);
    // n counts the key, so below 5 there are at most three tracks. All of them could be recent,
    // and the loop below would not end; such short lists are therefore neither filtered nor
    // recorded.
    if (n < kRecentTracks + 2) return r;
    auto recent = [&](int i) {
        for (int x : mRecent)
            if (x == i) return true;
        return false;
    };
    while (recent(r)) r = RandomInt(1, n);
    // A ring of three: the newest pick overwrites the oldest.
    mRecent[mRecentPos] = r;
    mRecentPos = (mRecentPos + 1) % kRecentTracks;
    return r;
}

void MetaPanel::CalcSfxPlayTime() {
    // The delay counts from now, not from the time the last effect was due, so a late poll does
    // not bring the next one closer.
    mNextSfxTime = TheTaskMgr.UISeconds() + RandomFloat(mMinSfxDelaySec, mMaxSfxDelaySec);
}

void MetaPanel::Load() {
    UIPanel::Load();
    DataArray *music = SystemConfig(Symbol("synth"), Symbol("metamusic"), Symbol("music"));
    int pick = PickLoopIndex(music->Size());
    mMusic = new MetaMusic;
    mMusic->SetName("meta_music", ObjectDir::sMainDir);
    mMusic->LoadAndPlay(MakeString("sfx/streams/%s", music->Sym(pick).Str()), true);
    const char *bank = "";
    SystemConfig(Symbol("sound"), Symbol("banks"))->FindData(Symbol("meta"), bank, true);
    SongPreviewInit();
    if (TheSynth) TheSynth->LoadPexaBank(0, MakeString("%s.pexa", bank), true);
    CalcSfxPlayTime();
}

bool MetaPanel::IsLoaded() {
    // The music is polled here as well as in Poll, before its readiness is asked for below.
    if (mMusic) mMusic->Poll();
    if (!UIPanel::IsLoaded()) return false;
    if (TheSynth && !TheSynth->IsBankLoaded(0)) return false;
    return !mMusic || mMusic->ReadyToPlay();
}

void MetaPanel::Unload() {
    UIPanel::Unload();
    // Stops Poll from starting the effect until the next Load sets a time again.
    mNextSfxTime = FLT_MAX;
    delete mMusic;
    // The other methods test this pointer, so it must not outlive the music.
    mMusic = nullptr;
    SongPreviewTerminate();
}

void MetaPanel::Exit() {
    UIPanel::Exit();
    if (mMusic) mMusic->Stop();
}

bool MetaPanel::Exiting() {
    // Music that is fading out holds the panel in its exit; music that is silent or not fading
    // does not.
    if (mMusic && mMusic->IsPlaying() && mMusic->IsRampingDown()) return true;
    return UIPanel::Exiting();
}

void MetaPanel::Poll() {
    UIPanel::Poll();
    if (mMusic) mMusic->Poll();
    SongPreviewPoll();
    if (TheTaskMgr.UISeconds() >= mNextSfxTime) {
        if (mMusic && mMusic->IsPlaying() && TheSynth) {
            if (Sequence *seq = TheSynth->Find<Sequence>(mSfxName.c_str(), false)) seq->Play(0, 0, 0);
        }
        // A new time is drawn even when the effect was skipped for lack of music, so it does not
        // sound the moment the music starts.
        CalcSfxPlayTime();
    }
}

bool MetaPanel::OnPlayMovie(Symbol name) {
    if ((!UsingCD() && !sTOOLMovie) || !sPlayMovie) return false;
    return sPlayMovie(MakeString("videos/%s", name.Str()), 0, MovieAlloc, MovieFree);
}

DataNode MetaPanel::Handle(DataArray *msg, bool warn) {
    static Symbol is_any_button("is_any_button"), play_movie("play_movie"), print_current_screen("print_current_screen"),
        set_tool_movie("set_tool_movie");
    Symbol m = msg->Sym(1);
    // The answer is 0 only for button 0 on a guitar; any other button, or any button on another
    // pad, gives 1.
    if (m == is_any_button) return DataNode(JoypadIsGuitar(msg->Int(3)) && msg->Int(2) == 0 ? 0 : 1);
    if (m == play_movie) {
        // The result is dropped: the script gets 0 whether or not a movie played.
        OnPlayMovie(msg->ForceSym(2));
        return DataNode(0);
    }
    if (m == print_current_screen) {
        if (UIScreen *s = TheUI.CurrentScreen()) s->Print(TheDebug);
        return DataNode(0);
    }
    if (m == set_tool_movie) {
        sTOOLMovie = msg->Int(2) != 0;
        return DataNode(0);
    }
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}
