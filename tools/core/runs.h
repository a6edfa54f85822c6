// Every run of a generator in a window of seconds: the window and its checks, msvcrt's folding
// of the seconds that make one run, and the runs themselves, block by block on many threads,
// each with its generation 0: 512 at a time by the kernels, or one seed at a time.
#ifndef BISTABIL_CORE_RUNS_H
#define BISTABIL_CORE_RUNS_H

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "core/blocks.h"
#include "core/fast.h"
#include "core/kernels.h"
#include "core/ring.h"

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
    // The blocks to share `simulated` in: a folded plan's period would be a single kBlock,
    // run by one thread.
    std::int64_t Block() const { return folded ? kFoldedBlock : kBlock; }

    // The same plan for the seconds from `from` to `to` of its window alone; nothing when
    // there are none.
    std::optional<Plan> Within(std::int64_t from, std::int64_t to) const;

    static constexpr std::int64_t kFoldedBlock = std::int64_t{1} << 12;
};

Plan PlanFor(Generator generator, const Window& window);

// The measures of the run that bistabil makes when started in that second, generations 0 to
// 100 numbered from 0.
RunMeasures MeasureSecond(Generator generator, std::int64_t second);

namespace runs_detail {

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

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

}  // namespace runs_detail

namespace runs_detail {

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
// measure the runs as they make them; msvcrt's one at a time, as bits.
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

// One result for each of up to `threads` workers, each on its own cache lines (threads writing
// into neighbours would slow each other down), made before any thread starts: as many as
// memory allows, one at least.
template <typename Result>
struct alignas(64) Own {
    Result result{};
};
template <typename Result>
std::vector<Own<Result>> OwnResults(unsigned threads) {
    std::vector<Own<Result>> own;
    for (unsigned count = std::max(1u, threads);; count /= 2) {
        try {
            own.resize(count);
            return own;
        } catch (const std::bad_alloc&) {
            if (count == 1) throw;
        }
    }
}

// The window's blocks shared among up to `threads` threads: visit(mine, from, to) for each,
// `mine` the result of the worker that visits it. Returns every worker's result, to merge:
// each holds its blocks in the order of their seconds, the blocks themselves in any order.
template <typename Result, typename VisitBlock>
std::vector<Result> ShareWindow(const Window& window, unsigned threads, VisitBlock&& visit,
                                const Progress& progress = nullptr, std::int64_t block = kBlock) {
    const std::int64_t blocks =
        runs_detail::FloorDiv(window.to, block) - runs_detail::FloorDiv(window.from, block) + 1;
    std::vector<Own<Result>> own =
        OwnResults<Result>(static_cast<unsigned>(std::min<std::int64_t>(threads, blocks)));
    Pool pool(static_cast<unsigned>(own.size()));
    const unsigned workers = ShareBlocks(
        pool, window,
        [&](unsigned worker, std::int64_t from, std::int64_t to) {
            visit(own[worker].result, from, to);
        },
        progress, block);
    std::vector<Result> results;
    results.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) results.push_back(std::move(own[i].result));
    return results;
}

// Every run of the plan on up to `threads` threads: visit(mine, second, generation0, measures,
// weight), `weight` the seconds of the window that the run stands for. Returns every worker's
// result.
template <typename Result, typename Visit>
std::vector<Result> ShareMeasuredRuns(Generator generator, const Plan& plan, unsigned threads,
                                      Visit&& visit, const Progress& progress = nullptr) {
    PrepareRuns(generator);
    const bool folded = plan.folded;  // read once, not for each of 2^32 runs
    return ShareWindow<Result>(
        plan.simulated, threads,
        [&](Result& mine, std::int64_t from, std::int64_t to) {
            ForEachRun(generator, from, to,
                       [&](std::int64_t second, Bits generation0, const RunMeasures& run) {
                           visit(mine, second, generation0, run, folded ? plan.Weight(second) : 1);
                       });
        },
        progress, plan.Block());
}

namespace runs_detail {

// A result emptied for its next block, keeping what it has allocated where it can.
template <typename Result>
auto Empty(Result& result, int) -> decltype(result.clear(), void()) {
    result.clear();
}
template <typename Result>
void Empty(Result& result, long) {
    result = Result{};
}

}  // namespace runs_detail

// The window's blocks of `block` seconds, each visited into a result on the pool's workers,
// visit(worker, result, from, to), and handed to take(result) on this thread in the order of
// their seconds. The results are `slots`' own, made before: a window of any size holds only
// those, each emptied for its next block once taken. Stops at the first take that returns
// false; returns whether every result was taken.
template <typename Result, typename VisitBlock, typename Take>
bool ShareInOrder(Pool& pool, const Window& window, std::int64_t block, std::vector<Result>& slots,
                  VisitBlock&& visit, Take&& take, const Progress& progress = nullptr) {
    return ShareInOrder(
        pool, window, block, static_cast<unsigned>(slots.size()),
        [&](unsigned worker, unsigned slot, std::int64_t from, std::int64_t to) {
            visit(worker, slots[slot], from, to);
        },
        [&](unsigned slot, std::int64_t, std::int64_t) {
            const bool more = take(slots[slot]);
            runs_detail::Empty(slots[slot], 0);
            return more;
        },
        progress);
}

// The same on a pool of up to `threads` of its own, with twice as many results as workers.
template <typename Result, typename VisitBlock, typename Take>
bool ShareInOrder(const Window& window, unsigned threads, std::int64_t block, VisitBlock&& visit,
                  Take&& take) {
    Pool pool(threads);
    std::vector<Result> slots(2 * pool.workers());
    return ShareInOrder(pool, window, block, slots, visit, take);
}

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_RUNS_H
