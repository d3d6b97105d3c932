// The song screen as a user plays it, stageplay -song demo -autoplay, one expert player and a
// co-op band of two (-players 2: two highways, the shared meters): one frame of the whole screen, every panel it holds with the game panel's hub and crowd audio
// and the machine under them, in CPU ms of the process and all its threads, against the
// console's 16.7 ms frame, on the null renderer and through the console back end on the
// graphics stand-ins. A frame is the CPU of a long run less that of a short one, over the frames
// between them: the start-up and the screen's load, which both runs share, drop out. And the
// track budget screen's report on the demo song, run twice: the second run's poll and draw
// lines against the first's.
#include "BenchProcess.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Past the screen's load and the intro (the song runs from 2 s), and 40 s of song beyond it.
const int kShortRun = 600, kLongRun = 3000;

// The CPU seconds of one stageplay run and its threads, or -1 when it failed.
double RunCpu(const std::vector<std::string> &args) {
    std::vector<std::string> all = {STAGEPLAY_PATH, "-data", BUILT_DATA_DIR};
    all.insert(all.end(), args.begin(), args.end());
    BenchProcessRun run = BenchRunQuietly(all);
    return run.ok ? run.cpuSeconds : -1;
}

void SongScreenFrame(benchmark::State &state, bool nullRnd, int players) {
    std::vector<std::string> args = {"-song", "demo", "-autoplay", "-players", std::to_string(players), "-frames"};
    for (auto _ : state) {
        std::vector<std::string> shortRun = args, longRun = args;
        shortRun.push_back(std::to_string(kShortRun));
        longRun.push_back(std::to_string(kLongRun));
        if (nullRnd) {
            for (auto *run : {&shortRun, &longRun}) run->insert(run->end(), {"-rnd", "null"});
        }
        double a = RunCpu(shortRun), b = RunCpu(longRun);
        if (a < 0 || b < 0) return state.SkipWithError("stageplay failed");
        state.SetIterationTime((b - a) / (kLongRun - kShortRun));
    }
    // How many of these frames the console's 16.7 ms holds.
    state.counters["per_frame"] = benchmark::Counter(state.iterations() * 16.7e-3, benchmark::Counter::kIsRate);
}

void BM_SongScreenFrameNullRnd(benchmark::State &state) { SongScreenFrame(state, true, 1); }
BENCHMARK(BM_SongScreenFrameNullRnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SongScreenFrameConsole(benchmark::State &state) { SongScreenFrame(state, false, 1); }
BENCHMARK(BM_SongScreenFrameConsole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SongScreenFrameTwoPlayersNullRnd(benchmark::State &state) { SongScreenFrame(state, true, 2); }
BENCHMARK(BM_SongScreenFrameTwoPlayersNullRnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SongScreenFrameTwoPlayersConsole(benchmark::State &state) { SongScreenFrame(state, false, 2); }
BENCHMARK(BM_SongScreenFrameTwoPlayersConsole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The mean of the listing after `heading` in the report ("Min/Mean/Max: a/b/c"), or -1.
double MeanAfter(const std::string &log, const char *heading) {
    size_t at = log.find(heading);
    if (at == std::string::npos) return -1;
    at = log.find("Min/Mean/Max: ", at);
    if (at == std::string::npos) return -1;
    double lo = 0, mean = -1, hi = 0;
    if (sscanf(log.c_str() + at, "Min/Mean/Max: %lf/%lf/%lf", &lo, &mean, &hi) != 3) return -1;
    return mean;
}

struct Budget {
    double poll = -1, cpu = -1, process = -1;
};

Budget RunBudget(const std::string &file) {
    Budget b;
    unlink(file.c_str());
    b.process = RunCpu({"-song", "demo", "-budget", "-budget_log", file});
    if (b.process < 0) return b;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    b.poll = MeanAfter(text.str(), "Poll performance:");
    b.cpu = MeanAfter(text.str(), "Cpu performance:");
    return b;
}

// Each run's mean poll and draw ms a frame as its report gives them, the second run's over the
// first's, and each run's whole CPU seconds with their ratio: 1 within the noise. The report
// counts the poll and the drawing on the main thread's work clock (the machine's clock stands
// still in virtual time while a frame's work runs); the runs' CPU is all the host spent.
void BM_TrackBudgetTwice(benchmark::State &state) {
    char dir[] = "/tmp/bench_song_screen.XXXXXX";
    if (!mkdtemp(dir)) return state.SkipWithError("no temporary folder");
    std::string file = std::string(dir) + "/track_log.csv";
    Budget first, second;
    for (auto _ : state) {
        first = RunBudget(file);
        second = RunBudget(file);
        if (first.poll < 0 || second.poll < 0 || first.cpu < 0 || second.cpu < 0)
            return state.SkipWithError("no budget report");
    }
    unlink(file.c_str());
    rmdir(dir);
    state.counters["poll_ms_1"] = first.poll;
    state.counters["poll_ms_2"] = second.poll;
    state.counters["poll_2_over_1"] = first.poll > 0 ? second.poll / first.poll : 0;
    state.counters["draw_ms_1"] = first.cpu;
    state.counters["draw_ms_2"] = second.cpu;
    state.counters["draw_2_over_1"] = first.cpu > 0 ? second.cpu / first.cpu : 0;
    state.counters["cpu_s_1"] = first.process;
    state.counters["cpu_s_2"] = second.process;
    state.counters["cpu_2_over_1"] = second.process / first.process;
}
BENCHMARK(BM_TrackBudgetTwice)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
