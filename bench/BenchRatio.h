#pragma once
// Benchmarks that are measured against an anchor in the same run: each pair's ratio is the
// minimum time per iteration of the measured code over the anchor's, taken over repetitions
// run in random interleaved order, so that a busy stretch of a shared machine slows both.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct BenchRatio {
    const char *mMeasured; // benchmark names, with their arguments ("BM_MemAlloc/strategy:0")
    const char *mAnchor;
    double mGoal;          // the ratio the measured code must not exceed
};

class BenchRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            double t = run.real_accumulated_time / (double)run.iterations;
            auto it = mBest.find(name);
            if (it == mBest.end() || t < it->second) mBest[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One line per pair; false when a pair missed its goal.
    bool PrintRatios(const std::vector<BenchRatio> &ratios) const {
        bool ok = true;
        printf("\n%-36s %-28s %9s %6s\n", "measured", "against", "ratio", "goal");
        for (const BenchRatio &r : ratios) {
            auto m = mBest.find(r.mMeasured), a = mBest.find(r.mAnchor);
            if (m == mBest.end() || a == mBest.end() || a->second <= 0) continue;
            double ratio = m->second / a->second;
            bool met = ratio <= r.mGoal;
            ok = ok && met;
            // Small ratios keep their digits.
            printf(ratio < 0.1 ? "%-36s %-28s %8.4fx %5.2fx%s\n" : "%-36s %-28s %8.2fx %5.2fx%s\n", r.mMeasured,
                   r.mAnchor, ratio, r.mGoal, met ? "" : "  MISSED");
        }
        return ok;
    }

private:
    std::map<std::string, double> mBest;
};

// Runs the registered benchmarks, five interleaved repetitions each unless the command line
// says otherwise, and prints the ratios.
inline int BenchRatioMain(int argc, char **argv, const std::vector<BenchRatio> &ratios) {
    std::vector<char *> args(argv, argv + argc);
    bool repetitions = false;
    for (int i = 1; i < argc; i++) repetitions = repetitions || strstr(argv[i], "repetitions");
    static char kReps[] = "--benchmark_repetitions=5";
    static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
    if (!repetitions) {
        args.push_back(kReps);
        args.push_back(kInterleave);
    }
    int n = (int)args.size();
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios(ratios);
    return 0;
}

#define ORV_BENCH_RATIO_MAIN(...)                                                                  \
    int main(int argc, char **argv) { return BenchRatioMain(argc, argv, {__VA_ARGS__}); }
