// Windows of seconds, and the one way they are run on many threads: portion by portion, each
// worker counting into its own result, or handing its portions over in the order of their
// seconds.
#ifndef BISTABIL_CORE_WINDOW_H
#define BISTABIL_CORE_WINDOW_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/pool.h"

namespace bistabil_core {

// Seconds of Unix time, both ends included. A second's seed is its low 32 bits, as
// (unsigned)time() gives it; a window spans at most 2^32 seconds.
struct Window {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::uint64_t size() const { return static_cast<std::uint64_t>(to - from) + 1; }
};

inline constexpr std::int64_t kEverySeed = std::int64_t{1} << 32;

// a / b rounded toward minus infinity: the number of the stretch of b seconds that holds a.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// Portions are aligned to this many seconds, so that no portion holds both sides of a seed's
// turn at 2^31 (glibc's signed seed) or 2^32.
inline constexpr std::int64_t kPortion = std::int64_t{1} << 20;

// Called now and then, from the calling thread, with how many seconds are done.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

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

// A window run on up to `threads` workers in portions of `portion` seconds, a power of two up to
// kPortion, each aligned to its size; each call starts its own pool, and reports its progress.
class WindowRunner {
  public:
    WindowRunner(const Window& window, unsigned threads, std::int64_t portion = kPortion,
                 Progress progress = nullptr);

    std::int64_t portions() const { return count_; }
    // The most workers that a call starts: no more than there are portions.
    unsigned most_workers() const {
        return static_cast<unsigned>(std::min<std::int64_t>(threads_, count_));
    }
    // No more than `most` workers from now on, one at least: as many as their results, made
    // before, have room for.
    void LimitWorkers(unsigned most) { threads_ = std::max(1u, std::min(threads_, most)); }

    // visit(mine, from, to) for each portion, `mine` the result of the worker that visits it.
    // Returns every worker's result, to merge: each holds its portions in the order of their
    // seconds, the portions themselves in any order.
    template <typename Result, typename Visit>
    std::vector<Result> Count(Visit&& visit) const {
        std::vector<Own<Result>> own = OwnResults<Result>(most_workers());
        Pool pool(static_cast<unsigned>(own.size()));
        const unsigned workers =
            RunPortions(pool, [&](unsigned worker, std::int64_t from, std::int64_t to) {
                visit(own[worker].result, from, to);
            });
        std::vector<Result> results;
        results.reserve(workers);
        for (unsigned i = 0; i < workers; ++i) results.push_back(std::move(own[i].result));
        return results;
    }

    // Each portion visited into one of `slots`, made before, visit(worker, slot, from, to), and
    // handed to take(slot) on this thread in the order of their seconds; a slot is emptied and
    // visited again once taken, so that a window of any size holds only those. Stops at the
    // first take that returns false; returns whether every portion was taken. There must be a
    // slot at least.
    template <typename Slot, typename Visit, typename Take>
    bool InOrder(std::vector<Slot>& slots, Visit&& visit, Take&& take) const {
        if (slots.empty()) throw std::logic_error("WindowRunner::InOrder without a slot");
        Pool pool(most_workers());
        return RunInOrder(
            pool, static_cast<unsigned>(slots.size()),
            [&](unsigned worker, unsigned slot, std::int64_t from, std::int64_t to) {
                visit(worker, slots[slot], from, to);
            },
            [&](unsigned slot) {
                const bool more = take(slots[slot]);
                Empty(slots[slot], 0);
                return more;
            });
    }

  private:
    using PortionWork = std::function<void(unsigned worker, std::int64_t from, std::int64_t to)>;
    using SlotWork =
        std::function<void(unsigned worker, unsigned slot, std::int64_t from, std::int64_t to)>;

    std::int64_t From(std::int64_t p) const { return std::max(window_.from, (first_ + p) * size_); }
    std::int64_t To(std::int64_t p) const {
        return std::min(window_.to, (first_ + p + 1) * size_ - 1);
    }
    // Returns how many workers there were.
    unsigned RunPortions(Pool& pool, const PortionWork& work) const;
    bool RunInOrder(Pool& pool, unsigned slots, const SlotWork& visit,
                    const std::function<bool(unsigned slot)>& take) const;

    // A slot emptied for its next portion, keeping what it has allocated where it can.
    template <typename Slot>
    static auto Empty(Slot& slot, int) -> decltype(slot.clear(), void()) {
        slot.clear();
    }
    template <typename Slot>
    static void Empty(Slot& slot, long) {
        slot = Slot{};
    }

    Window window_;
    unsigned threads_;
    std::int64_t size_;
    std::int64_t first_;  // the first portion's number, counted from second 0
    std::int64_t count_;
    Progress progress_;
};

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_WINDOW_H
