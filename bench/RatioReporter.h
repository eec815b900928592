#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <thread>
#include <string>
#include <utility>
#include <vector>

// A console reporter that also prints, after the run, each benchmark's throughput as a ratio of
// an anchor's: pairs of (benchmark, anchor) names, compared by items per second. The names are the
// function and its arguments, without the run's settings ("/iterations:20", "/real_time").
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
            if (run.run_type != Run::RT_Iteration)
                continue;
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end())
                m_rates[pairName(run.run_name)] = rate->second.value;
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
    static std::string pairName(benchmark::BenchmarkName name)
    {
        name.min_time.clear();
        name.min_warmup_time.clear();
        name.iterations.clear();
        name.repetitions.clear();
        name.time_type.clear();
        return name.str();
    }

    std::vector<std::pair<std::string, std::string>> m_ratios;
    std::map<std::string, double> m_rates;
};

// The machine's 1-minute load average: figures taken above about 3 on 8 cores are not comparable.
inline double oneMinuteLoad()
{
    std::ifstream file("/proc/loadavg");
    double load = -1;
    file >> load;
    return load;
}

// Runs the registered benchmarks with the ratio reporter, printing the load before and after.
inline int runWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> ratios)
{
    benchmark::Initialize(&argc, argv);
    const double startLoad = oneMinuteLoad();
    std::printf("load (1 min) at start %.2f on %u cores\n", startLoad, std::thread::hardware_concurrency());
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("load (1 min) at start %.2f, at end %.2f on %u cores\n", startLoad, oneMinuteLoad(),
                std::thread::hardware_concurrency());
    return 0;
}
