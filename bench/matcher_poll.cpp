// A player's beat matcher polled frame by frame (60 a second) through a dense expert song: four
// minutes of sixteenth notes at 180 beats a minute on four parts, chords, hammer-ons and
// sustains. The cost is reported per frame: autoplay, a player strumming every gem, and a
// player who never plays (every gem passes).
#include "beatmatch/BeatMatchAudio.h"
#include "beatmatch/BeatMatchController.h"
#include "beatmatch/BeatMatcher.h"
#include "beatmatch/PlayerTrackConfig.h"
#include "beatmatch/SongData.h"
#include "beatmatch/SongWriter.h"
#include "beatmatch/GameGemList.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "os/System.h"
#include "utl/BufStream.h"
#include "utl/Symbol.h"
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

// Three benchmarks play the same generated song through a BeatMatcher and differ only in what
// drives it: autoplay, simulated fret and strum input, or nothing. Each builds a Rig, whose
// constructor runs the one-time Start, loads the bytes from DenseSong and connects matcher, sink
// and controller. Every iteration jumps to the beginning and polls at 60 frames a second past the
// song's end. Report then turns the frame count and the sink's totals into counters. The stream
// class here discards debug text so that printing does not enter the timings.
class NullStream : public TextStream {
public:
    virtual void Print(const char *) {}
};

// A gameplay sink that only counts.
class CountingSink : public BeatMatchAudio {
public:
    void Hit(int, float, int, bool) override { mHits++; }
    void Pass(int, float, int, bool) override { mPasses++; }
    // The totals are never cleared between iterations; Report divides them by the number of
    // iterations.
    long mHits = 0;
    long mPasses = 0;
};

// Null until Start has run; Rig looks up both the matcher's settings and the song's in it.
DataArray *gConfig = nullptr;

void Start() {
    static bool sStarted = false;
    if (sStarted) return;
    sStarted = true;
    // The symbol table has to exist before the configuration text is parsed, since parsing creates
    // symbols.
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    static NullStream sNull;
    TheDebug.SetReflect(&sNull);
    DataInit();
    gConfig = DataReadString(
        "(beatmatcher (watcher (slop 100) (cheat_error 20))"
        " (parser (num_slots 5) (phrase_slot 7) (player_slot 9) (hopo_threshold 170)"
        " (track_mapping (GUITAR guitar) (RHYTHM rhythm) (BASS bass) (DRUMS drum))"
        " (drum_style_instruments (drum)) (vocal_style_instruments (vocals)))"
        " (controller (guitar (slots 1 0 5 1 4 2 6 3 7 4) (force_mercury 8))))"
        "(song (midi_file \"dense.mid\") (tracks ((guitar) (rhythm) (bass) (drum))))");
    SetSystemConfig(gConfig);
}

// Built once and kept, so every Rig loads identical bytes and later calls only return them.
const std::string &DenseSong() {
    static std::string sBytes;
    if (!sBytes.empty()) return sBytes;
    SongWriter w("dense");
    w.Tempo(0, 180);
    // Four minutes at 180 beats a minute are 720 beats of 480 ticks. A gem every 120 ticks makes
    // 2,880 for each part and difficulty, one every 83.3 ms.
    const int ticks = 720 * 480;
    const char *parts[] = {"PART GUITAR", "PART RHYTHM", "PART BASS", "PART DRUMS"};
    for (int p = 0; p < 4; p++) {
        int t = w.Part(parts[p]);
        for (int d = 0; d < 4; d++) {
            int i = 0;
            for (int tick = 0; tick < ticks; tick += 120, i++) {
                // Every seventh gem is a chord on slots 0 and 2; the others walk through the five
                // slots, so gem 8 is alone on slot 3.
                int slots = i % 7 == 0 ? 0x5 : 1 << (i % 5);
                // Every sixteenth gem lasts 400 ticks, reaching past the next three gems.
                w.Gem(t, d, tick, i % 16 == 0 ? 400 : 60, slots);
            }
        }
    }
    sBytes = w.Bytes();
    return sBytes;
}

// The song loaded for one player on guitar at expert, with a guitar controller.
struct Rig {
    Rig() : data(1) {
        Start();
        matcher.reset(new BeatMatcher(0, 1, Symbol("guitar"), &data, nullptr, gConfig->FindArray("beatmatcher", true),
                                      &audio));
        matcher->RegisterSink(sink);
        PlayerTrackConfigList players;
        players.AddConfig(-1, Symbol("guitar"), 3);
        // A copy, because the stream is given a pointer to writable bytes and the cached song is
        // const.
        std::string bytes = DenseSong();
        BufStream stream(&bytes[0], (int)bytes.size(), false);
        data.Load(stream, gConfig->FindArray("song", true), 4, &players, Symbol());
        controller.reset(NewController(0, gConfig->FindArray("beatmatcher", true)->FindArray("controller", true)
                                              ->FindArray("guitar", true),
                                       matcher.get(), false));
    }
    // Polling goes on for half a second after the song, about 30 more frames.
    float EndMs() { return data.SongEndMs() + 500; }

    // Members are destroyed in reverse order: the controller before the matcher it points to, and
    // the matcher before the data, sink and audio it was given. Keep this order when adding
    // members.
    SongData data;
    CountingSink sink;
    BeatMatchAudio audio;
    std::unique_ptr<BeatMatcher> matcher;
    std::unique_ptr<BeatMatchController> controller;
};

const float kFrameMs = 1000.0f / 60;

void Report(benchmark::State &state, long frames, const Rig &rig) {
    // `frames` is the count for one iteration. The flags multiply it by the iterations, divide by
    // the time and invert, which gives seconds per frame; this is why the loops reset it to zero
    // each time.
    state.counters["frame"] = benchmark::Counter((double)frames, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
    state.counters["hits"] = (double)rig.sink.mHits / state.iterations();
    state.counters["passes"] = (double)rig.sink.mPasses / state.iterations();
}

void BM_MatcherPollAutoplay(benchmark::State &state) {
    Rig rig;
    long frames = 0;
    for (auto _ : state) {
        // Without the jump, later iterations would poll from the end of the song instead of
        // replaying it.
        rig.matcher->Jump(0);
        rig.matcher->SetAutoplay(true);
        frames = 0;
        for (float t = 0; t < rig.EndMs(); t += kFrameMs, frames++) rig.matcher->Poll(t);
    }
    Report(state, frames, rig);
}
BENCHMARK(BM_MatcherPollAutoplay)->Unit(benchmark::kMillisecond);

// Every gem strummed in the frame nearest it with its frets held, and let go after.
void BM_MatcherPollStrummed(benchmark::State &state) {
    Rig rig;
    const GameGemList *gems = rig.data.GetGemList(0);
    long frames = 0;
    for (auto _ : state) {
        rig.matcher->Jump(0);
        frames = 0;
        int next = 0, held = 0;
        for (float t = 0; t < rig.EndMs(); t += kFrameMs, frames++) {
            rig.matcher->Poll(t);
            // Takes each gem within half a frame ahead, so it is played in its nearest frame: at t
            // = 100 ms, gems before 108.3 ms. It is a loop because one frame may have to play
            // several.
            while (next < gems->NumGems() && gems->GetGem(next).GetMs() < t + kFrameMs / 2) {
                int slots = gems->GetGem(next).GetSlots();
                for (int s = 0; s < 5; s++) {
                    // Only frets that differ from the last gem are sent. Going from slots 0 and 2
                    // to slot 1 releases 0, presses 1 and releases 2. Frets stay down until a
                    // later gem needs them up.
                    bool want = (slots >> s) & 1, have = (held >> s) & 1;
                    if (want && !have) rig.matcher->FretButtonDown(s);
                    if (!want && have) rig.matcher->FretButtonUp(s);
                }
                held = slots;
                // Finds the highest fret of the gem, 2 for the chord 0x5, and passes it to the
                // strum.
                int top = 4;
                while (top > 0 && !((slots >> top) & 1)) top--;
                rig.matcher->Swing(top, true);
                next++;
            }
        }
    }
    Report(state, frames, rig);
}
BENCHMARK(BM_MatcherPollStrummed)->Unit(benchmark::kMillisecond);

void BM_MatcherPollIdle(benchmark::State &state) {
    Rig rig;
    long frames = 0;
    for (auto _ : state) {
        rig.matcher->Jump(0);
        frames = 0;
        // Neither autoplay nor input is set on this new matcher, so polling alone moves it through
        // the song.
        for (float t = 0; t < rig.EndMs(); t += kFrameMs, frames++) rig.matcher->Poll(t);
    }
    Report(state, frames, rig);
}
BENCHMARK(BM_MatcherPollIdle)->Unit(benchmark::kMillisecond);

} // namespace
