// The venue as worldtool play plays it on the null renderer (the demo song on autoplay, the
// venue polled and its camera cut on the song's cues): one frame's CPU of the whole process and
// its threads, against the console's 16.7 ms frame. A frame is the CPU of a long run less that
// of a short one, over the frames between them: the start-up and the song's load drop out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int kShortRun = 300, kLongRun = 3300;

double RunCpu(int frames) {
    std::vector<std::string> all = {WORLDTOOL_PATH, "play", VENUE_PATH, "-song", "demo", "-autoplay",
                                    "-frames", std::to_string(frames), "-rnd", "null"};
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : all) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage use = {};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

void BM_WorldPlayFrameNullRnd(benchmark::State &state) {
    for (auto _ : state) {
        double a = RunCpu(kShortRun), b = RunCpu(kLongRun);
        if (a < 0 || b < 0) return state.SkipWithError("worldtool failed");
        state.SetIterationTime((b - a) / (kLongRun - kShortRun));
    }
    // How many of these frames the console's 16.7 ms holds.
    state.counters["per_frame"] = benchmark::Counter(state.iterations() * 16.7e-3, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorldPlayFrameNullRnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
