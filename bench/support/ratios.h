#pragma once
// A console reporter that closes a benchmark program's output with ratio
// lines: each compares one benchmark with its reference measured in the same
// run. With --benchmark_repetitions the figures are the medians of the
// repetitions (the title line says so); without, the single run's. A line
// whose benchmark or reference did not run says which one is missing. Every
// benchmark program includes it and runs its benchmarks through
// RunWithRatios, which also warms each benchmark up before it is measured
// (header-only, no target).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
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
    // `timed`: the run is long enough for its figures to count (see
    // kLeastTimedRun); only then are benchmarks that ran a single iteration
    // a repetition named after the ratio lines.
    RatioReporter(std::string title, std::vector<RatioLine> lines, bool timed = true,
                  OutputOptions options = OO_ColorTabular)
        : ConsoleReporter(options), title_(std::move(title)), lines_(std::move(lines)), timed_(timed) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Iteration) {
                Keep(last_[name], r);
                if (r.iterations == 1) single_.insert(name);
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
                std::printf("%-58s %10.3f%s%s\n", line.label.c_str(), ratio,
                            line.goal.empty() ? "" : "   goal ", line.goal.c_str());
            } else {
                std::printf("%-58s %10s   (%s not measured)\n", line.label.c_str(), "-",
                            a > 0 ? line.reference.c_str() : line.benchmark.c_str());
            }
        }
        // One iteration a repetition: its figure is that single iteration,
        // worth a look when the benchmark's iterations are not meant to be
        // that long (a slow first frame of a world built in the function).
        if (timed_)
            for (const auto& name : single_) std::printf("one iteration a repetition: %s\n", name.c_str());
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
    bool timed_;
    std::map<std::string, Figures> last_;
    std::map<std::string, Figures> median_;
    std::set<std::string> single_;
};

// A run whose minimal time per benchmark (--benchmark_min_time, 0.5 s when
// not given) is below this is a smoke run (the sanitized build runs each
// program that way): its figures mean nothing, so it is not warmed up.
inline constexpr double kLeastTimedRun = 0.1;
// The warm-up of every benchmark of a timed run, as a share of its minimal
// time: before the first repetition the library runs the benchmark (whole
// calls of its function) for this long unmeasured, so that what a process
// does once (files read into the cache, programs compiled, tables built)
// weighs on no repetition and the iteration count is chosen from warm
// iterations, not from a cold first one.
inline constexpr double kWarmUpShare = 0.2;

// The arguments with the warm-up added: --benchmark_min_warmup_time at
// kWarmUpShare of the minimal time, unless the command line gives one, the
// minimal time is an iteration count ("10x") or the run is a smoke run.
// `timed` tells whether the run is a timed one.
// Colours only on a terminal, and not there either with
// --benchmark_color=false (or "no"): files of the output stay plain text.
inline benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv) {
    bool colour = isatty(fileno(stdout)) != 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--benchmark_color=false" || a == "--benchmark_color=no") colour = false;
    }
    return colour ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular;
}

inline std::vector<std::string> WithWarmUp(int argc, char** argv, bool& timed) {
    std::vector<std::string> args(argv, argv + argc);
    double minTime = 0.5;
    bool given = false, iterationCount = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::string key = "--benchmark_min_time=";
        if (a.rfind(key, 0) == 0) {
            char* end = nullptr;
            minTime = std::strtod(a.c_str() + key.size(), &end);
            iterationCount = end && *end == 'x';
        }
        if (a.rfind("--benchmark_min_warmup_time", 0) == 0) given = true;
    }
    timed = iterationCount || minTime >= kLeastTimedRun;
    if (!given && !iterationCount && minTime >= kLeastTimedRun)
        args.push_back("--benchmark_min_warmup_time=" + std::to_string(minTime * kWarmUpShare));
    return args;
}

// The main of every benchmark program: the benchmarks, each warmed up
// first (see WithWarmUp), then the ratio table.
inline int RunWithRatios(int argc, char** argv, const std::string& title, std::vector<RatioLine> lines) {
    bool timed = true;
    const auto options = ConsoleOptions(argc, argv);
    std::vector<std::string> args = WithWarmUp(argc, argv, timed);
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, pointers.data());
    if (benchmark::ReportUnrecognizedArguments(count, pointers.data())) return 1;
    RatioReporter reporter(title, std::move(lines), timed, options);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_support
