#pragma once

// A console reporter for benchmarks that compare our code with a peer in the
// same run: it keeps each benchmark's time (the median when repeated) and
// prints every other benchmark's speed as a ratio against the peer.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zelk::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = seconds(run);
                medians_[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !medians_[name]) {
                times_[name] = seconds(run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios(const std::string& peer) const {
        const auto base = times_.find(peer);
        if (base == times_.end()) {
            return;
        }
        std::printf("\nSpeed against %s (higher is faster):\n", peer.c_str());
        for (const auto& [name, time] : times_) {
            if (name != peer && time > 0) {
                std::printf("  %-32s %.2fx\n", name.c_str(), base->second / time);
            }
        }
    }

    // Seconds per iteration of a benchmark that ran, else a negative value.
    double timeOf(const std::string& name) const {
        const auto found = times_.find(name);
        return found == times_.end() ? -1.0 : found->second;
    }

private:
    // Benchmarks may report in different units; ratios need one.
    static double seconds(const Run& run) {
        return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

}  // namespace zelk::bench
