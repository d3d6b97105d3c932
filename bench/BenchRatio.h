#pragma once
// Benchmarks that are measured against an anchor in the same run, both single-threaded: each
// pair's ratio is the minimum CPU time per iteration of the measured code over the anchor's,
// taken over repetitions run in random interleaved order, so that a busy stretch of a shared
// machine slows both; CPU time, since on a shared machine the wall clock of the same work moves
// twofold from run to run. Beside it, the range of the ratios round by round (the measured
// code's and the anchor's repetitions of the same number).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct BenchRatio {
    const char *mMeasured; // benchmark names, with their arguments ("BM_MemAlloc/strategy:0")
    const char *mAnchor;
    double mGoal;          // the ratio the measured code must not exceed; 0 for none
    // Compare the times the benchmarks set by hand instead: what runs in another process (a
    // program started and waited for), which the benchmark's own CPU time does not see.
    bool mSetTime = false;
};

class BenchRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            // With manual time the real time is the time the benchmark set.
            Note(mRounds[name], run, run.cpu_accumulated_time / (double)run.iterations);
            Note(mSetRounds[name], run, run.real_accumulated_time / (double)run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One line per pair; false when a pair missed its goal.
    bool PrintRatios(const std::vector<BenchRatio> &ratios) const {
        bool ok = true;
        printf("\n%-36s %-28s %9s %17s %6s\n", "measured (CPU time)", "against", "ratio", "rounds", "goal");
        for (const BenchRatio &r : ratios) {
            const std::map<std::string, std::vector<double>> &times = r.mSetTime ? mSetRounds : mRounds;
            auto m = times.find(r.mMeasured), a = times.find(r.mAnchor);
            if (m == times.end() || a == times.end()) continue;
            double best = Best(m->second), anchor = Best(a->second);
            if (best <= 0 || anchor <= 0) continue;
            double ratio = best / anchor, lo = 1e30, hi = 0;
            for (size_t i = 0; i < m->second.size() && i < a->second.size(); i++) {
                if (m->second[i] <= 0 || a->second[i] <= 0) continue;
                lo = std::min(lo, m->second[i] / a->second[i]);
                hi = std::max(hi, m->second[i] / a->second[i]);
            }
            char range[40] = "";
            if (hi > 0) snprintf(range, sizeof(range), "%.2f-%.2fx", lo, hi);
            bool met = r.mGoal <= 0 || ratio <= r.mGoal;
            ok = ok && met;
            char goal[16] = "-";
            if (r.mGoal > 0) snprintf(goal, sizeof(goal), "%.2fx", r.mGoal);
            // Small ratios keep their digits.
            printf(ratio < 0.1 ? "%-36s %-28s %8.4fx %17s %6s%s%s\n" : "%-36s %-28s %8.2fx %17s %6s%s%s\n",
                   r.mMeasured, r.mAnchor, ratio, range, goal, r.mSetTime ? "  (times set by the benchmarks)" : "",
                   met ? "" : "  MISSED");
        }
        return ok;
    }

private:
    static void Note(std::vector<double> &rounds, const Run &run, double t) {
        size_t round = run.repetition_index >= 0 ? (size_t)run.repetition_index : rounds.size();
        if (rounds.size() <= round) rounds.resize(round + 1, -1);
        rounds[round] = t;
    }
    static double Best(const std::vector<double> &rounds) {
        double best = -1;
        for (double t : rounds)
            if (t > 0 && (best < 0 || t < best)) best = t;
        return best;
    }
    std::map<std::string, std::vector<double>> mRounds;
    std::map<std::string, std::vector<double>> mSetRounds;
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
