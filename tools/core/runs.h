// Every run of a generator in a window of seconds: the window and its checks, msvcrt's folding
// of the seconds that make one run, and the runs themselves, portion by portion on many
// threads, each with its generation 0: 512 at a time by the kernels, or one seed at a time.
#ifndef BISTABIL_CORE_RUNS_H
#define BISTABIL_CORE_RUNS_H

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/bits.h"
#include "core/kernels.h"
#include "core/measure_run.h"
#include "core/ring.h"
#include "core/window.h"

namespace bistabil_core {

// Every second a seed can come from, as --all names it.
inline constexpr Window kEverySecond{0, kEverySeed - 1};

// Why no run can be visited over a window: its ends are the wrong way round, or it holds some
// seed twice.
enum class WindowFault { kReversed, kTooWide };

// The window's fault; nothing when every second of it can be run.
std::optional<WindowFault> CheckWindow(const Window& window);

// The window as it is run. msvcrt's seconds of one residue modulo kMsvcrtPeriod make one run, so
// at most kMsvcrtPeriod of them are run, from the window's start, each standing for the seconds
// of its residue.
struct Plan {
    Window window;        // asked for
    Window simulated;     // run
    bool folded = false;  // seconds beyond `simulated` were folded into their residue's run

    // How many seconds of the window a simulated second stands for.
    long long Weight(std::int64_t second) const;
    // The seconds of the window that the sorted simulated `seconds` stand for, sorted.
    std::vector<std::int64_t> Unfold(const std::vector<std::int64_t>& seconds) const;
    // The portions to run `simulated` in: a folded plan's period would be a single kPortion,
    // run by one thread.
    std::int64_t Portion() const { return folded ? kFoldedPortion : kPortion; }

    // The same plan for the seconds from `from` to `to` of its window alone; nothing when
    // there are none.
    std::optional<Plan> Within(std::int64_t from, std::int64_t to) const;

    static constexpr std::int64_t kFoldedPortion = std::int64_t{1} << 12;
};

Plan PlanFor(Generator generator, const Window& window);

// The measures of the run that bistabil makes when started in that second, generations 0 to
// 100 numbered from 0.
RunMeasures MeasureSecond(Generator generator, std::int64_t second);

namespace runs_detail {

// `from` to `to` cut into halves of the seeds, at each multiple of 2^31 seconds, where glibc's
// seed turns negative or wraps to 0: a batch of the kernels never holds both sides.
template <typename Visit>
void ForEachHalf(std::int64_t from, std::int64_t to, Visit&& visit) {
    constexpr std::int64_t kHalf = std::int64_t{1} << 31;
    while (from <= to) {
        const std::int64_t end = std::min(to, (FloorDiv(from, kHalf) + 1) * kHalf - 1);
        visit(from, end);
        from = end + 1;
    }
}

// glibc's seconds from `from` to `to`, in order, by the kernels: visit(second, generation0,
// measures).
template <typename Visit>
void ForEachGlibcSecond(std::int64_t from, std::int64_t to, Visit&& visit) {
    ForEachHalf(from, to, [&](std::int64_t first, std::int64_t last) {
        const auto seed0 = static_cast<std::uint32_t>(first);
        ForEachGlibcRun(seed0, static_cast<std::uint32_t>(last),
                        [&](std::uint32_t seed, Bits generation0, const RunMeasures& run) {
                            visit(first + (seed - seed0), generation0, run);
                        });
    });
}

}  // namespace runs_detail

// Every second from `from` to `to`, in order, with its generation 0 and its run's measures:
// visit(second, generation0, measures). glibc's come from the kernels, 512 at a time, which
// measure the runs as they make them; msvcrt's one at a time, as bits, whose steps stop as the
// run settles where a batch would step until its slowest had.
template <typename Visit>
void ForEachRun(Generator generator, std::int64_t from, std::int64_t to, Visit&& visit) {
    if (generator == Generator::kGlibc) {
        runs_detail::ForEachGlibcSecond(from, to, visit);
        return;
    }
    for (std::int64_t second = from; second <= to; ++second) {
        const Bits generation0 = MsvcrtGeneration0(static_cast<std::uint32_t>(second));
        visit(second, generation0, MeasureRun(generation0));
    }
}

// The seconds from `from` to `to` whose glibc generation 1 is `generation1`, in order, by the
// kernels, whose cells stop once every seed of a batch has one that differs: visit(second).
template <typename Visit>
void ForEachGlibcMatch(std::int64_t from, std::int64_t to, Bits generation1, Visit&& visit) {
    runs_detail::ForEachHalf(from, to, [&](std::int64_t first, std::int64_t last) {
        constexpr auto kBatch = static_cast<std::uint32_t>(kGlibcBatch);
        const auto seed0 = static_cast<std::uint32_t>(first);
        const auto seed1 = static_cast<std::uint32_t>(last);
        for (std::uint32_t batch = seed0 / kBatch * kBatch;; batch += kBatch) {
            const GlibcBatchFound found = GlibcMatchesOf(batch, generation1);
            for (std::uint32_t w = 0; w < found.size(); ++w) {
                for (std::uint64_t right = found[w]; right != 0; right &= right - 1) {
                    std::uint32_t lane = 0;
                    while (((right >> lane) & 1) == 0) ++lane;
                    const std::uint32_t seed = batch + 64 * w + lane;
                    if (seed >= seed0 && seed <= seed1) visit(first + (seed - seed0));
                }
            }
            if (seed1 - batch < kBatch) return;
        }
    });
}

// The tables and statics that the runs of `generator` need, made on this thread, so that the
// threads of a pool allocate nothing.
void PrepareRuns(Generator generator);

// Every run of the plan on up to `threads` workers: visit(mine, second, generation0, measures,
// weight), `mine` the worker's own result and `weight` the seconds of the window that the run
// stands for. Returns every worker's result, as WindowRunner::Count does.
// The runner of the plan's simulated seconds on up to `threads` workers, its runs prepared.
WindowRunner RunnerFor(Generator generator, const Plan& plan, unsigned threads,
                       const Progress& progress = nullptr);

template <typename Result, typename Visit>
std::vector<Result> CountRuns(Generator generator, const Plan& plan, unsigned threads,
                              Visit&& visit, const Progress& progress = nullptr) {
    const WindowRunner runner = RunnerFor(generator, plan, threads, progress);
    // Whether the plan is folded is decided here, once, so that the 2^32 runs of an unfolded
    // one weigh a constant 1.
    const auto count = [&](auto folded) {
        return runner.Count<Result>([&](Result& mine, std::int64_t from, std::int64_t to) {
            ForEachRun(generator, from, to,
                       [&](std::int64_t second, Bits generation0, const RunMeasures& run) {
                           visit(mine, second, generation0, run,
                                 decltype(folded)::value ? plan.Weight(second) : 1);
                       });
        });
    };
    return plan.folded ? count(std::true_type()) : count(std::false_type());
}

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_RUNS_H
