// The note highway over a dense expert song (four minutes of sixteenth notes at 120 beats a
// minute, chords, sustains), on the null renderer (bench_highway) or, built as
// bench_highway_ps2, through the console back end on the graphics stand-ins, from the built
// track scene. One frame of two expert players' tracks, their update and draw, whose counter
// per_frame is how many of them the console's 16.7 ms frame holds; and one track's gem manager
// polled frame by frame through the song against the beat matcher's poll of the same song times,
// the gameplay's own per-frame work on that song.
#include "BenchSystem.h"
#include "beatmatch/BeatMatchAudio.h"
#include "beatmatch/BeatMatchController.h"
#include "beatmatch/BeatMatcher.h"
#include "beatmatch/GameGemList.h"
#include "beatmatch/PlayerTrackConfig.h"
#include "beatmatch/SongData.h"
#include "beatmatch/SongWriter.h"
#include "game/play/SongDBInterface.h"
#include "game/track/GemManager.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/Track.h"
#include "game/track/TrackConfig.h"
#include "math/Trig.h"
#include "midi/TempoMap.h"
#include "obj/DirLoader.h"
#include "obj/TaskMgr.h"
#include "os/MemConfig.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/NullRnd.h"
#include "utl/BufStream.h"
#include "utl/Mem.h"
#include <benchmark/benchmark.h>
#ifdef ORV_BENCH_PS2
#include "platform/gs/GsStandIn.h"
#include "render_ps2/PsRnd.h"
#endif
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Plays one generated song through the highway and through the beat matcher, at steps of one 60 Hz
// frame. World is built on first use: it sets up the configuration, the renderer, the track scene
// and the song, and publishes them through the globals TheRnd, TheTrackDir and TheSongDB. The
// three benchmarks share that World and skip themselves if it did not load. The first polls and
// draws two tracks per iteration, carrying on through the song; the other two run the whole song
// in each iteration and report the cost of one poll.
const float kFrameMs = 1000.0f / 60;

// The song the tracks show, as the gameplay's song database would answer for it.
class BenchSongDB : public SongDBInterface {
public:
    // Keeps a reference, so the SongData must outlive this object. World declares data before db
    // for that reason: members are destroyed in reverse order.
    explicit BenchSongDB(SongData &data) : mData(data) {}
    // The index is not checked; callers must stay below GetTotalGems.
    const GameGem &GetGem(int track, int index) const override { return GetGems(track)[index]; }
    const std::vector<GameGem> &GetGems(int track) const override { return mData.GetGemList(track)->mGems; }
    int GetTotalGems(int track, int player) const override { return (int)GetGems(track).size(); }
    // The 500 ms tail is the same one World::EndMs adds. Change both together, or the benchmarks
    // will run to a different end than the one the database reports.
    float GetSongDurationMs() const override { return mData.SongEndMs() + 500; }
    int GetSongDurationTick() const override { return (int)TimeToTick(GetSongDurationMs()); }
    float TickToTime(float tick) const override { return mData.GetTempoMap()->TickToTime(tick); }
    float TimeToTick(float ms) const override { return mData.GetTempoMap()->TimeToTick(ms); }
    const MeasureMap *GetMeasureMap() const override { return mData.GetMeasureMap(); }
    bool IsStarPhraseStart(int, int) const override { return false; }
    // The first 8 gems of each 40 count as star gems: 0 to 7, 40 to 47 and so on. The start and
    // end queries around it answer false throughout, so phrases exist here only as gems inside
    // them.
    bool IsInStarPhrase(int, int gem) const override { return gem % 40 < 8; }
    bool IsStarPhraseEnd(int, int) const override { return false; }
    float GetScoreMultiplier(int) const override { return 1; }
    int GetBaseMaxPoints(int) const override { return 0; }
    float GetNormalizedBaseMaxPoints() const override { return 0; }

private:
    SongData &mData;
};

// Handed to the matcher as its sink. It counts the hits, and other callbacks keep the
// BeatMatchAudio behaviour.
class CountingSink : public BeatMatchAudio {
public:
    void Hit(int, float, int, bool) override { mHits++; }
    long mHits = 0;
};

const std::string &DenseSong() {
    // The song is built by the first call and kept; a string that is not empty means it is ready.
    static std::string sBytes;
    if (!sBytes.empty()) return sBytes;
    SongWriter w("dense");
    w.Tempo(0, 120);
    int t = w.Part("PART GUITAR");
    for (int d = 0; d < 4; d++) {
        int i = 0;
        // At 480 ticks a beat, 120 ticks are a sixteenth note and 480 beats at 120 a minute last
        // 240 s. That makes 1,920 notes in each of the four difficulties.
        for (int tick = 0; tick < 480 * 480; tick += 120, i++) {
            // Each seventh note is a chord of slots 0 and 2 (0x5); the others walk the five slots.
            // Note 8 gives 1 << 3, slot 3 alone.
            int slots = i % 7 == 0 ? 0x5 : 1 << (i % 5);
            // Each sixteenth note is held for 400 ticks, past the starts of the next three; the
            // rest last 60, half a step.
            w.Gem(t, d, tick, i % 16 == 0 ? 400 : 60, slots);
        }
    }
    sBytes = w.Bytes();
    return sBytes;
}

// The renderer's configuration with the game's track sections and the beat matcher's; the
// track scene as the track directory; the song loaded for one expert guitar player.
struct World {
    World() : data(1) {
#ifdef ORV_BENCH_PS2
        Symbol::PreInit(112000, 16000);
        Symbol::Init();
        // A small configuration just for MemInit, which needs its heap sizes before the full one
        // below is read. It is taken down again straight after, and the real one takes its place.
        DataArray *mem = DataReadString("(mem (check_consistency 0) (enable_tracking 0) (disable_mgr 0)"
                                        " (ps2_clamp_32 0) (track_stl 0) (pool (big_hunk 262144))"
                                        " (arena_size 67108864) (heaps (main (size 50000000))))");
        SetSystemConfig(mem);
        mem->Release();
        MemInit();
        SetSystemConfig(nullptr);
#endif
        BenchObjectSystem();
        std::ifstream in(std::string(DATA_CONFIG_DIR) + "/track.dta");
        std::stringstream track;
        track << in.rdbuf();
        std::string text = "(system (main_dir 200 8000))"
                           "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Draw (types)) (Trans (types))"
                           " (Anim (types)) (Group (types)) (Mesh (types)) (MultiMesh (types)) (Cam (types)) (Light (types))"
                           " (Environ (types)) (Tex (types)) (Mat (types)) (MatAnim (types)) (TransAnim (types))"
                           " (AnimFilter (types)) (ParticleSys (types)) (Line (types)) (Track (types)))"
                           "(rnd (width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0 0 0)"
                           " (show_timers 0) (sync 0) (shadow_plane 0 0 1 0) (limit_uv_range 2) (guard_band 0 0) (console_buffer 20)"
                           " (overlays (rate (lines 1)) (heap (lines 1)) (stats (lines 1)) (paramedit (lines 1))"
                           " (output (lines 4)) (input (lines 1)))"
                           " (font";
        for (int c = 0; c < 127; c++) text += " ()";
        text += "))";
        text += "(beatmatcher (watcher (slop 100) (cheat_error 20))"
                " (parser (num_slots 5) (phrase_slot 7) (player_slot 9) (hopo_threshold 170)"
                " (track_mapping (GUITAR guitar)) (drum_style_instruments (drum)) (vocal_style_instruments (vocals)))"
                " (controller (guitar (slots 1 0 5 1 4 2 6 3 7 4) (force_mercury 8))))"
                "(song (midi_file \"dense.mid\") (tracks ((guitar))))";
        // The track sections from the game's own file go last, after the hand-written ones, and
        // the whole text is parsed as one array.
        text += track.str();
        // This reference is kept in the World, because the matcher benchmark looks up its sections
        // in it later.
        config = DataReadString(text.c_str());
        SetSystemConfig(config);
        TrigTableInitSize(32);
        TheTaskMgr.Init();
#ifdef ORV_BENCH_PS2
        GraphicsPowerOn();
        // The heap is added only when the configuration has not already made one of that name.
        if (MemFindHeap("rnd") < 0) AddHeap("rnd", 8 << 20, true, Heap::kFirstFit, 0);
        TheRnd = &ThePsRnd;
#else
        TheRnd = &TheNullRnd;
#endif
        // The renderer is chosen and started before the scene is loaded, as the scene's objects
        // are render objects.
        TheRnd->Init();
        std::string scene = std::string(BUILT_DATA_DIR) + "/track/track.kr";
        // The cast gives null when the load fails or the root is not an RndDir; Ok() tests for
        // that.
        TheTrackDir = dynamic_cast<RndDir *>(DirLoader::LoadObjects(FilePath(scene.c_str()), nullptr, nullptr));
        PlayerTrackConfigList players;
        // Difficulty 3 is expert, the last of the four that DenseSong writes.
        players.AddConfig(-1, Symbol("guitar"), 3);
        // A copy of its own, so that the stream gets a writable pointer without exposing the
        // cached song.
        std::string bytes = DenseSong();
        BufStream stream(&bytes[0], (int)bytes.size(), false);
        data.Load(stream, config->FindArray("song", true), 4, &players, Symbol());
        // Made after the load, and published before the first Track or GemManager is built.
        db.reset(new BenchSongDB(data));
        TheSongDB = db.get();
    }
    bool Ok() const { return TheTrackDir && !db->GetGems(0).empty(); }
    float EndMs() const { return data.SongEndMs() + 500; }

    DataArray *config = nullptr;
    SongData data;
    std::unique_ptr<BenchSongDB> db;
};

World &TheWorld() {
    // Never deleted, so the globals that point into it stay valid until the process ends.
    static World *sWorld = new World;
    return *sWorld;
}

void BM_TwoExpertTracksFrame(benchmark::State &state) {
    World &w = TheWorld();
    if (!w.Ok()) return state.SkipWithError("no track scene or song");
    // Expert's speed, as the track panel gives it to both.
    Track a(0, Symbol("guitar"), nullptr, 1.1f), b(1, Symbol("guitar"), nullptr, 1.1f);
    float ms = 0;
    for (auto _ : state) {
        ms += kFrameMs;
        // Past the end both tracks jump back to 0 together, so they keep showing the same moment
        // however many iterations run.
        if (ms > w.EndMs()) {
            ms = 0;
            a.Jump(ms);
            b.Jump(ms);
        }
        a.Poll(ms);
        b.Poll(ms);
        // Both tracks are polled before drawing starts, and both draws fall between BeginDrawing
        // and EndDrawing.
        TheRnd->BeginDrawing();
        a.Draw();
        b.Draw();
        TheRnd->EndDrawing();
    }
    state.counters["frame"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate |
                                                                                benchmark::Counter::kInvert);
    // Iterations times 16.7 ms, divided by the time taken: a frame that costs 2 ms gives 8.35.
    state.counters["per_frame"] = benchmark::Counter(state.iterations() * 16.7e-3, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TwoExpertTracksFrame)->Unit(benchmark::kMicrosecond);

// Both per frame through the whole song: the counter frame is the cost of one frame's poll.
void ReportFrames(benchmark::State &state, long frames) {
    // The library multiplies the frames of one iteration by the iterations, divides by the time
    // and inverts, which gives seconds per frame. For example, 14,400 frames in an iteration of
    // 28.8 ms come out as 2 microseconds.
    state.counters["frame"] =
        benchmark::Counter((double)frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GemManagerPollThroughTheSong(benchmark::State &state) {
    World &w = TheWorld();
    if (!w.Ok()) return state.SkipWithError("no track scene or song");
    TrackConfig config(0, Symbol("guitar"), nullptr);
    // The same 1.1 that the two-track benchmark passes to its tracks.
    config.SetGemSpacing(1.1f);
    // The upper bound lies far beyond the song's 1,920 gems and its 230,400 ticks.
    config.SetGemsRange(0, 1 << 30);
    RndGroup *gems = Orv::Object::New<RndGroup>(), *nowBar = Orv::Object::New<RndGroup>();
    long frames = 0;
    {
        // The inner scope destroys the manager before the two groups it was given are deleted
        // below.
        GemManager mgr(gems, nowBar, config);
        PlayerState st = {};
        for (auto _ : state) {
            mgr.Jump(0);
            // Reset in each iteration, so that after the loop it holds the polls of one pass, as
            // ReportFrames expects.
            frames = 0;
            for (float t = 0; t < w.EndMs(); t += kFrameMs, frames++) mgr.Poll(t, st);
        }
    }
    ReportFrames(state, frames);
    delete gems;
    delete nowBar;
}
BENCHMARK(BM_GemManagerPollThroughTheSong)->Unit(benchmark::kMillisecond);

// The anchor: the beat matcher of the same song and player, autoplaying, at the same times.
void BM_MatcherPollThroughTheSong(benchmark::State &state) {
    World &w = TheWorld();
    if (!w.Ok()) return state.SkipWithError("no track scene or song");
    CountingSink sink;
    BeatMatchAudio audio;
    BeatMatcher matcher(0, 1, Symbol("guitar"), &w.data, nullptr, w.config->FindArray("beatmatcher", true), &audio);
    matcher.RegisterSink(sink);
    // Declared after the matcher it points to, so it is destroyed first. Its settings come from
    // the controller section of World's text.
    std::unique_ptr<BeatMatchController> controller(NewController(
        0, w.config->FindArray("beatmatcher", true)->FindArray("controller", true)->FindArray("guitar", true),
        &matcher, false));
    long frames = 0;
    for (auto _ : state) {
        matcher.Jump(0);
        matcher.SetAutoplay(true);
        frames = 0;
        // The same start, step and end as the gem manager's loop, so both counters divide by the
        // same number of frames.
        for (float t = 0; t < w.EndMs(); t += kFrameMs, frames++) matcher.Poll(t);
    }
    ReportFrames(state, frames);
}
BENCHMARK(BM_MatcherPollThroughTheSong)->Unit(benchmark::kMillisecond);

}
