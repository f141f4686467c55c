#pragma once
// A console reporter that closes a benchmark program's output with ratio
// lines: each compares one benchmark with its reference measured in the same
// run. With --benchmark_repetitions the figures are the medians of the
// repetitions (the title line says so); without, the single run's. A line
// whose benchmark or reference did not run says which one is missing. Every
// benchmark program that prints ratios includes it and gives it the lines in
// main, usually through RunWithRatios (header-only, no target).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

// What a line compares: a rate counter (higher is faster, e.g.
// "bytes_per_second"), or the time per iteration in seconds: kRealTime
// (wall clock) or kCpuTime (the process's CPU time, steadier on a busy
// machine, since other work there does not weigh on one side of a ratio
// more than on the other; rate counters are per CPU second too).
inline const char* const kRealTime = "real_time";
inline const char* const kCpuTime = "cpu_time";

struct RatioLine {
    std::string label;
    std::string benchmark;  // run name, e.g. "BM_CodecCompress" or "BM_Zlib/1"
    std::string reference;
    std::string metric;     // a counter name, kRealTime or kCpuTime
    std::string goal;       // shown after the ratio, e.g. ">= 2"; may be empty
    std::string referenceMetric = {};  // the reference's, when not `metric`
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string title, std::vector<RatioLine> lines)
        : title_(std::move(title)), lines_(std::move(lines)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Iteration) {
                Keep(last_[name], r);
            } else if (r.aggregate_name == "median") {
                Keep(median_[name], r);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        bool medians = !median_.empty();
        std::printf("\n%s (%s):\n", title_.c_str(),
                    medians ? "medians of the repetitions" : "one run; --benchmark_repetitions=3 for medians");
        for (const auto& line : lines_) {
            double a = Value(line.benchmark, line.metric);
            double b = Value(line.reference, line.referenceMetric.empty() ? line.metric : line.referenceMetric);
            if (a > 0 && b > 0) {
                double ratio = a / b;
                std::printf("%-44s %10.3f%s%s\n", line.label.c_str(), ratio, line.goal.empty() ? "" : "   goal ",
                            line.goal.c_str());
            } else {
                std::printf("%-44s %10s   (%s not measured)\n", line.label.c_str(), "-",
                            a > 0 ? line.reference.c_str() : line.benchmark.c_str());
            }
        }
        std::fflush(stdout);
    }

    // The figure of a benchmark (median when repetitions ran), 0 if none.
    double Value(const std::string& name, const std::string& metric) const {
        const auto& source = median_.count(name) ? median_ : last_;
        auto it = source.find(name);
        if (it == source.end()) return 0;
        if (metric == kRealTime) return it->second.realTime;
        if (metric == kCpuTime) return it->second.cpuTime;
        auto c = it->second.counters.find(metric);
        return c == it->second.counters.end() ? 0 : c->second;
    }

private:
    struct Figures {
        double realTime = 0, cpuTime = 0;  // seconds per iteration
        std::map<std::string, double> counters;
    };
    static void Keep(Figures& f, const Run& r) {
        f.realTime = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        f.cpuTime = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        for (const auto& [k, c] : r.counters) f.counters[k] = c.value;
    }

    std::string title_;
    std::vector<RatioLine> lines_;
    std::map<std::string, Figures> last_;
    std::map<std::string, Figures> median_;
};

// The usual main of a benchmark program with a ratio table.
inline int RunWithRatios(int argc, char** argv, const std::string& title, std::vector<RatioLine> lines) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(title, std::move(lines));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_support
