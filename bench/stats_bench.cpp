// What bistabil-stats costs beside the reader, on the largest trajectories the reader accepts:
// both measured against the bytes of the same file, so that their MB/s compare directly.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bistabil-stats/stats.h"
#include "trajectory/trajectory.h"

namespace {

using bistabil_trajectory::Trajectory;

// A run from a random ring, in the program's layout: each value and a space, then a space,
// a line feed and a space.
std::string MakeRun(std::size_t generations, std::size_t width) {
    std::mt19937 random(11);
    std::bernoulli_distribution coin;
    std::vector<unsigned char> row(width);
    for (auto& cell : row) cell = coin(random);
    std::vector<unsigned char> next(row.size());
    std::string text;
    text.reserve(generations * (2 * width + 3));
    for (std::size_t g = 0; g < generations; ++g) {
        for (std::size_t i = 0; i < width; ++i) {
            const unsigned char left = row[(i + width - 1) % width];
            const unsigned char right = row[(i + 1) % width];
            next[i] = left == right ? left : row[i];
        }
        row.swap(next);
        for (const unsigned char cell : row) {
            text += static_cast<char>('0' + cell);
            text += ' ';
        }
        text += " \n ";
    }
    return text;
}

struct Sample {
    std::string text;
    Trajectory trajectory;
};

const Sample& SampleOf(std::size_t generations, std::size_t width) {
    static std::map<std::pair<std::size_t, std::size_t>, Sample> samples;
    auto [it, added] = samples.try_emplace({generations, width});
    if (added) {
        it->second.text = MakeRun(generations, width);
        it->second.trajectory = bistabil_trajectory::ParseTrajectory(it->second.text);
    }
    return it->second;
}

void BM_Parse(benchmark::State& state, std::size_t generations, std::size_t width) {
    const Sample& sample = SampleOf(generations, width);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bistabil_trajectory::ParseTrajectory(sample.text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sample.text.size()));
}

// What the tool does once the file is read: the measures and the text of the report.
void BM_Stats(benchmark::State& state, std::size_t generations, std::size_t width) {
    const Sample& sample = SampleOf(generations, width);
    for (auto _ : state) {
        const bistabil_stats::Stats stats = bistabil_stats::ComputeStats(sample.trajectory);
        benchmark::DoNotOptimize(bistabil_stats::FormatReport(stats));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sample.text.size()));
}

// 16 M values in all, as long as the reader allows and as wide.
BENCHMARK_CAPTURE(BM_Parse, long_16384x1024, 16384, 1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stats, long_16384x1024, 16384, 1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Parse, wide_1024x16384, 1024, 16384)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stats, wide_1024x16384, 1024, 16384)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
