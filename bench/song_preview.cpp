// The song list's sound as a user hears it: stageplay (null renderer, so the frame is the UI and
// the sound path: the console synth, the sound module and the software sound chip) resting on
// the quickplay song list while the highlighted song changes every two seconds, each change a
// cross-fade of the previews over the menu music, against resting on the profile screen with
// the menu music alone. A frame is the CPU of a long run less that of a short one over the
// frames between them, so start-up and loads drop out. The anchor: streamplay of one stream
// through the same sound path, per 60 Hz frame of its audio (a long stream less a short one).
#include "BenchProcess.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kShortRun = 600, kLongRun = 1800;

double RunCpu(const char *tool, std::vector<std::string> args) {
    args.insert(args.begin(), tool);
    BenchProcessRun run = BenchRunQuietly(args);
    return run.ok ? run.cpuSeconds : -1;
}

std::string ScrollTimeline() {
    std::string path = std::string(P_tmpdir) + "/bench_song_preview_" + std::to_string(getpid()) + ".timeline";
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return "";
    fputs("0ms 0.0 plug dualshock2\n", f);
    // Down and back up: the highlight moves between two songs, a cross-fade each time.
    for (int s = 12; s < 60; s += 2) fprintf(f, "%ds 0.0 press %s\n+100ms 0.0 release %s\n", s, s % 4 ? "down" : "up", s % 4 ? "down" : "up");
    fclose(f);
    return path;
}

void ScreenFrame(benchmark::State &state, const char *screen, bool scroll) {
    std::string timeline = scroll ? ScrollTimeline() : "";
    if (scroll && timeline.empty()) return state.SkipWithError("can't write the timeline");
    std::vector<std::string> base = {"-data", BUILT_DATA_DIR, "-rnd", "null", "-screen", screen};
    if (scroll) base.insert(base.end(), {"-pad", timeline});
    for (auto _ : state) {
        std::vector<std::string> a = base, b = base;
        a.insert(a.end(), {"-frames", std::to_string(kShortRun)});
        b.insert(b.end(), {"-frames", std::to_string(kLongRun)});
        double s = RunCpu(STAGEPLAY_PATH, a), l = RunCpu(STAGEPLAY_PATH, b);
        if (s < 0 || l < 0) {
            state.SkipWithError("stageplay failed");
            break;
        }
        state.SetIterationTime((l - s) / (kLongRun - kShortRun));
    }
    if (scroll) unlink(timeline.c_str());
}

void BM_SongListWithPreviewCrossFades(benchmark::State &state) { ScreenFrame(state, "quickplay_screen", true); }
BENCHMARK(BM_SongListWithPreviewCrossFades)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MenuMusicAlone(benchmark::State &state) { ScreenFrame(state, "profile_screen", false); }
BENCHMARK(BM_MenuMusicAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One stream alone: a career song's audio less the four-second menu track, per frame of the
// difference in length (measured once from streamplay's own report).
double PlayedMs(const char *stream) {
    std::string cmd = std::string(STREAMPLAY_PATH) + " --data " + BUILT_DATA_DIR + " " + BUILT_DATA_DIR + "/" + stream + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char line[256];
    double ms = -1;
    while (fgets(line, sizeof line, p))
        if (sscanf(line, "played %lf", &ms) == 1) break;
    pclose(p);
    return ms;
}

void BM_StreamplayOneStream(benchmark::State &state) {
    const char *longStream = "songs/career/ashfall.vgs", *shortStream = "sfx/streams/menu_a.vgs";
    double frames = (PlayedMs(longStream) - PlayedMs(shortStream)) * 60 / 1000;
    if (frames <= 0) return state.SkipWithError("streamplay failed");
    for (auto _ : state) {
        double l = RunCpu(STREAMPLAY_PATH, {"--data", BUILT_DATA_DIR, std::string(BUILT_DATA_DIR) + "/" + longStream});
        double s = RunCpu(STREAMPLAY_PATH, {"--data", BUILT_DATA_DIR, std::string(BUILT_DATA_DIR) + "/" + shortStream});
        if (s < 0 || l < 0) {
            state.SkipWithError("streamplay failed");
            break;
        }
        state.SetIterationTime((l - s) / frames);
    }
}
BENCHMARK(BM_StreamplayOneStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
