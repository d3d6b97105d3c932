// rndtool movie on the build's intro (90 pictures of 640 x 448 with their sound, three seconds
// at the display's rate), run as its own process the way a user runs it: start-up, the sound
// module, every picture decoded, uploaded and shown in virtual time. Reported as the movie's
// time over wall time ("x_realtime"): the player's cost against real time.
#include "BenchProcess.h"
#include <benchmark/benchmark.h>

namespace {

const double kMovieSeconds = 90 / 29.97;

bool Run() { return BenchRunQuietly({RNDTOOL_PATH, "movie", "videos/intro.pss"}).ok; }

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
