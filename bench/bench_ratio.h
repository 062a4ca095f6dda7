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
            // Suffixes such as "/manual_time" or "/min_time:3.000" depend on
            // how a benchmark is set up; callers may name it without them.
            functionNames_[run.run_name.function_name] = name;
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
        const auto base = times_.find(fullName(peer));
        if (base == times_.end()) {
            return;
        }
        std::printf("\nSpeed against %s (higher is faster):\n", peer.c_str());
        for (const auto& [name, time] : times_) {
            if (name != base->first && time > 0) {
                std::printf("  %-32s %.2fx\n", name.c_str(), base->second / time);
            }
        }
    }

    // Seconds per iteration of a benchmark that ran, else a negative value.
    double timeOf(const std::string& name) const {
        const auto found = times_.find(fullName(name));
        return found == times_.end() ? -1.0 : found->second;
    }

    // One line "name: X.XXx peer's time" for a pair that ran; nothing otherwise.
    void printRatio(const std::string& name, const std::string& peer, const char* what) const {
        const double ours = timeOf(name);
        const double theirs = timeOf(peer);
        if (ours > 0 && theirs > 0) {
            std::printf("  %-40s %.2fx %s\n", name.c_str(), theirs / ours, what);
        }
    }

private:
    std::string fullName(const std::string& name) const {
        if (times_.count(name) != 0) {
            return name;
        }
        const auto found = functionNames_.find(name);
        return found == functionNames_.end() ? name : found->second;
    }

    // Benchmarks may report in different units; ratios need one.
    static double seconds(const Run& run) {
        return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
    std::map<std::string, std::string> functionNames_;
};

}  // namespace zelk::bench
