// rndtool movie on the build's intro (90 pictures of 640 x 448 with their sound, three seconds
// at the display's rate), run as its own process the way a user runs it: start-up, the sound
// module, every picture decoded, uploaded and shown in virtual time. Reported as the movie's
// time over wall time ("x_realtime"): the player's cost against real time.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const double kMovieSeconds = 90 / 29.97;

bool Run() {
    std::vector<std::string> args = {RNDTOOL_PATH, "movie", "videos/intro.pss"};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, RNDTOOL_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_MoviePlayIntro(benchmark::State &state) {
    for (auto _ : state) {
        if (!Run()) {
            state.SkipWithError("rndtool movie failed");
            return;
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kMovieSeconds * (double)state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_MoviePlayIntro)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
