#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>
#include <string>
#include <utility>
#include <vector>

// A console reporter that also prints, after the run, each benchmark's throughput as a ratio of
// an anchor's: pairs of (benchmark, anchor) names, compared by items per second. The names are the
// function and its arguments, without the run's settings ("/iterations:20", "/real_time"). With
// --benchmark_repetitions=N (and --benchmark_enable_random_interleaving=true, so that the sides
// alternate) the n-th runs of both sides pair up: every pair's ratio is printed, and their median.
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
                m_rates[pairName(run.run_name)].push_back(rate->second.value);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, anchor] : m_ratios) {
            if (!m_rates.count(name) || !m_rates.count(anchor))
                continue;
            const auto& ours = m_rates[name];
            const auto& theirs = m_rates[anchor];
            std::vector<double> pairs;
            for (std::size_t index = 0; index < std::min(ours.size(), theirs.size()); ++index) {
                if (theirs[index] > 0)
                    pairs.push_back(ours[index] / theirs[index]);
            }
            if (pairs.empty())
                continue;
            std::string each;
            for (const double ratio : pairs) {
                char text[32];
                std::snprintf(text, sizeof text, "%s%.3f", each.empty() ? "" : ", ", ratio);
                each += text;
            }
            std::ranges::sort(pairs);
            const std::size_t middle = pairs.size() / 2;
            const double median = pairs.size() % 2 ? pairs[middle] : (pairs[middle - 1] + pairs[middle]) / 2;
            std::printf("ratio %s / %s = %.3f (%zu pairs: %s)\n", name.c_str(), anchor.c_str(), median, pairs.size(),
                        each.c_str());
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
    std::map<std::string, std::vector<double>> m_rates;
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
