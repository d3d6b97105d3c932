// A front-end frame as a user sees it: stageplay on the console renderer, resting on the
// career's profile screen (a game screen over the backdrop's light, its list and the help bar
// drawn last) against resting on the front screen, the UI library's plain screen of about as
// many panels, in CPU ms of the process and all its threads against the console's 16.7 ms. A
// frame is the CPU of a long run less that of a short one over the frames between them, so the
// start-up and the screens' loads drop out.
#include "BenchProcess.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Both screens are up by the short run's end (the profile screen at about frame 280).
const int kShortRun = 600, kLongRun = 1800;

// Up from play to the career button and Cross: with no card the boot check goes on to the
// profiles, which stay up.
const char kToProfiles[] = "0ms 0.0 plug dualshock2\n"
                           "9.5s 0.0 press up\n+100ms 0.0 release up\n"
                           "10s 0.0 press cross\n+100ms 0.0 release cross\n";

double RunCpu(std::vector<std::string> args) {
    args.insert(args.begin(), {STAGEPLAY_PATH, "-data", BUILT_DATA_DIR});
    BenchProcessRun run = BenchRunQuietly(args);
    return run.ok ? run.cpuSeconds : -1;
}

void ScreenFrame(benchmark::State &state, bool career) {
    std::string timeline = std::string(P_tmpdir) + "/bench_front_end_" + std::to_string(getpid()) + ".timeline";
    if (FILE *f = fopen(timeline.c_str(), "w")) {
        fputs(kToProfiles, f);
        fclose(f);
    } else {
        return state.SkipWithError("can't write the timeline");
    }
    std::vector<std::string> pad = {"-pad", timeline};
    if (!career) pad = {};
    for (auto _ : state) {
        std::vector<std::string> a = pad, b = pad;
        a.insert(a.end(), {"-frames", std::to_string(kShortRun)});
        b.insert(b.end(), {"-frames", std::to_string(kLongRun)});
        double s = RunCpu(a), l = RunCpu(b);
        if (s < 0 || l < 0) {
            state.SkipWithError("stageplay failed");
            break;
        }
        state.SetIterationTime((l - s) / (kLongRun - kShortRun));
    }
    unlink(timeline.c_str());
    state.counters["per_frame"] = benchmark::Counter(state.iterations() * 16.7e-3, benchmark::Counter::kIsRate);
}

void BM_CareerScreenFrame(benchmark::State &state) { ScreenFrame(state, true); }
BENCHMARK(BM_CareerScreenFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor: the plain screen's frame, the same renderer and machine.
void BM_PlainScreenFrame(benchmark::State &state) { ScreenFrame(state, false); }
BENCHMARK(BM_PlainScreenFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
