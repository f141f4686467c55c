#pragma once
// The console output of Google Benchmark plus closing ratio lines, each
// benchmark measured beside its reference in the same run. A benchmark's
// time is its CPU time per iteration: the median of the repetitions when
// repetitions are asked for (--benchmark_repetitions=3), otherwise its one
// run. CPU time, not wall time, so that other work on a shared machine does
// not weigh on one side of a ratio more than on the other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // "label: numerator / denominator = x" with the goal written after it.
    void AddRatio(std::string label, std::string numerator, std::string denominator, std::string goal) {
        lines_.push_back({std::move(label), std::move(numerator), std::move(denominator), std::move(goal)});
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const double seconds = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            if (r.run_type == Run::RT_Iteration) runs_[name].push_back(seconds);
            else if (r.aggregate_name == "median") medians_[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        bool any = false;
        for (const Line& l : lines_) {
            double a = 0, b = 0;
            int n = 0;
            if (!Time(l.numerator, &a, &n) || !Time(l.denominator, &b, &n) || b <= 0) continue;
            if (!any)
                std::printf("\nRatios (CPU time per iteration, %s):\n",
                            n > 1 ? "medians of the repetitions" : "one run each");
            any = true;
            std::printf("  %-52s %8.3f   (%s / %s; goal %s)\n", l.label.c_str(), a / b, l.numerator.c_str(),
                        l.denominator.c_str(), l.goal.c_str());
        }
        std::fflush(stdout);
    }

private:
    struct Line {
        std::string label, numerator, denominator, goal;
    };

    bool Time(const std::string& name, double* seconds, int* count) const {
        auto m = medians_.find(name);
        auto r = runs_.find(name);
        if (r == runs_.end() || r->second.empty()) return false;
        *count = std::max(*count, static_cast<int>(r->second.size()));
        if (m != medians_.end()) {
            *seconds = m->second;
            return true;
        }
        std::vector<double> v = r->second;
        std::sort(v.begin(), v.end());
        *seconds = v[v.size() / 2];
        return true;
    }

    std::vector<Line> lines_;
    std::map<std::string, std::vector<double>> runs_;
    std::map<std::string, double> medians_;
};
