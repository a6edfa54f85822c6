// What bistabil-seed's search costs: seeds per second for each generator on one thread, and
// by glibc's kernel alone, the default window of a day, and every seed on every core (the
// last, alone, takes seconds: CI leaves it out with --benchmark_filter=-All).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bistabil-seed/search.h"
#include "core/bits.h"
#include "core/kernels.h"
#include "core/ring.h"
#include "core/runs.h"

namespace {

using bistabil_core::Generator;
using bistabil_core::Window;
using bistabil_seed::FindSeconds;

constexpr std::int64_t kSecond = 1797921325;  // 2026-12-22T06:35:25Z

bistabil_core::Row Target(Generator generator) {
    return bistabil_core::Step(bistabil_core::Generation0(generator, kSecond));
}

// Seeds per second on one thread; the window holds the run, as a real search's does.
void BM_Seeds(benchmark::State& state, Generator generator) {
    const auto target = Target(generator);
    const Window window{kSecond - state.range(0) / 2, kSecond + state.range(0) / 2 - 1};
    for (auto _ : state) benchmark::DoNotOptimize(FindSeconds(generator, target, window, 1));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_Seeds, Glibc, Generator::kGlibc)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Seeds, Msvcrt, Generator::kMsvcrt)->Arg(1 << 17);

// The kernel that the glibc search asks, 512 seeds a call: whether each seed's generation 1
// is the target, its cells made only until every seed has one that differs.
void BM_GlibcMatches(benchmark::State& state) {
    const bistabil_core::Bits target = bistabil_core::ToBits(Target(Generator::kGlibc));
    auto first = static_cast<std::uint32_t>(kSecond) / bistabil_core::kGlibcBatch *
                 bistabil_core::kGlibcBatch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bistabil_core::GlibcMatchesOf(first, target));
        first += bistabil_core::kGlibcBatch;
    }
    state.SetItemsProcessed(state.iterations() * bistabil_core::kGlibcBatch);
    state.SetLabel(bistabil_core::KernelName(bistabil_core::ChosenKernel()));
}
BENCHMARK(BM_GlibcMatches);

// The plain way for comparison: seed glibc's generator and draw generation 0, seed by seed.
void BM_SeedsPlainGlibc(benchmark::State& state) {
    std::uint32_t seed = kSecond;
    for (auto _ : state)
        benchmark::DoNotOptimize(bistabil_core::Generation0(Generator::kGlibc, seed++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeedsPlainGlibc);

// The default window: a day before the file's time and a minute after, on every core.
void BM_DayWindow(benchmark::State& state, Generator generator) {
    const auto target = Target(generator);
    const Window window{kSecond - 86400, kSecond + 60};
    for (auto _ : state)
        benchmark::DoNotOptimize(FindSeconds(generator, target, window, bistabil_core::Cores()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(window.size()));
}
BENCHMARK_CAPTURE(BM_DayWindow, Glibc, Generator::kGlibc)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DayWindow, Msvcrt, Generator::kMsvcrt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --all: every seed, 0 to 2^32 - 1, on every core.
void BM_All(benchmark::State& state, Generator generator) {
    const auto target = Target(generator);
    const Window window = bistabil_core::kEverySecond;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindSeconds(generator, target, window, bistabil_core::Cores()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(window.size()));
    state.counters["cores"] = bistabil_core::Cores();
}
BENCHMARK_CAPTURE(BM_All, Glibc, Generator::kGlibc)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_All, Msvcrt, Generator::kMsvcrt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
