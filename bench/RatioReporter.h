#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A console reporter that also prints, after the run, each benchmark's throughput as a ratio of
// an anchor's: pairs of (benchmark, anchor) names, compared by items per second.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> ratios)
        : ConsoleReporter(OO_Tabular)
        , m_ratios(std::move(ratios))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end())
                m_rates[run.benchmark_name()] = rate->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, anchor] : m_ratios) {
            if (m_rates.count(name) && m_rates.count(anchor) && m_rates[anchor] > 0)
                std::printf("ratio %s / %s = %.3f\n", name.c_str(), anchor.c_str(), m_rates[name] / m_rates[anchor]);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> m_ratios;
    std::map<std::string, double> m_rates;
};

// Runs the registered benchmarks with the ratio reporter.
inline int runWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> ratios)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
