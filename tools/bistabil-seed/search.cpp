#include "search.h"

#include <algorithm>

#include "kernels.h"

namespace bistabil_seed {
namespace {

using namespace bistabil_core;

// Whether the generation 0 that `cell(i)` gives, cell by cell, steps to `target`. Cells are
// asked for in order and only as far as the first cell of generation 1 that differs: nearly
// every seed fails within a handful.
template <typename Cells>
bool StepsTo(const Row& target, Cells& cell) {
    const int first = cell(0);
    const int second = cell(1);
    int before = first;
    int self = second;
    for (int i = 2; i < kCells; ++i) {
        const int after = cell(i);
        if (Majority(before, self, after) != target[static_cast<std::size_t>(i - 1)]) return false;
        before = self;
        self = after;
    }
    return Majority(before, self, first) == target[kCells - 1] &&
           Majority(self, first, second) == target[0];
}

// Appends to `found` the seeds from `first` to `last` whose generation 0 steps to `target`,
// 512 seeds a call of the core's kernels, each stopping once every seed has a cell of
// generation 1 that differs: within a handful.
void SearchGlibc(std::uint32_t first, std::uint32_t last, const Row& target,
                 std::vector<std::uint32_t>& found) {
    constexpr auto kBatch = static_cast<std::uint32_t>(kGlibcBatch);
    const Bits generation1 = ToBits(target);
    for (std::uint32_t batch = first / kBatch * kBatch;; batch += kBatch) {
        const GlibcBatchFound right = GlibcMatchesOf(batch, generation1);
        for (std::uint32_t w = 0; w < right.size(); ++w) {
            for (std::uint64_t lanes = right[w]; lanes != 0; lanes &= lanes - 1) {
                std::uint32_t lane = 0;
                while (((lanes >> lane) & 1) == 0) ++lane;
                const std::uint32_t seed = batch + 64 * w + lane;
                if (seed >= first && seed <= last) found.push_back(seed);
            }
        }
        if (last - batch < kBatch) return;
    }
}

void SearchMsvcrt(std::uint32_t first, std::uint32_t last, const Row& target,
                  std::vector<std::uint32_t>& found) {
    for (std::uint32_t seed = first;; ++seed) {
        MsvcrtRand rand(seed);
        auto cell = [&rand](int) { return rand.Next() % 2; };
        if (StepsTo(target, cell)) found.push_back(seed);
        if (seed == last) return;
    }
}

// The seconds from window.from to window.to whose generation 0 steps to `target`, in order.
// Each thread searches its blocks with the search of its generator.
std::vector<std::int64_t> SearchShared(Generator generator, const Row& target, const Window& window,
                                       unsigned threads, const Progress& progress) {
    std::vector<std::vector<std::int64_t>> found(std::max(1u, threads));
    const BlockWork work = [&](unsigned worker, std::int64_t from, std::int64_t to) {
        std::vector<std::uint32_t> seeds;
        const auto seed = [](std::int64_t second) { return static_cast<std::uint32_t>(second); };
        if (generator == Generator::kGlibc) {
            SearchGlibc(seed(from), seed(to), target, seeds);
        } else {
            SearchMsvcrt(seed(from), seed(to), target, seeds);
        }
        for (const std::uint32_t s : seeds) found[worker].push_back(from + (s - seed(from)));
    };
    ShareBlocks(window, threads, work, progress);
    std::vector<std::int64_t> seconds;
    for (const auto& mine : found) seconds.insert(seconds.end(), mine.begin(), mine.end());
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

// The part of `window` that decides it. msvcrt's rand() % 2 depends on the seed's low 17
// bits alone, so the seconds of a longer window repeat those of its first 131072.
Window FirstPeriod(Generator generator, const Window& window) {
    Window searched = window;
    if (generator == Generator::kMsvcrt && window.size() > kMsvcrtPeriod) {
        searched.to = window.from + kMsvcrtPeriod - 1;
    }
    return searched;
}

// Adds to the sorted `seconds`, found in the first period of `window`, the seconds of the rest
// of the window that repeat them, and keeps them sorted.
void RepeatOverWindow(const Window& window, std::vector<std::int64_t>& seconds) {
    const std::size_t base = seconds.size();
    for (std::size_t i = 0; i < base; ++i) {
        for (std::int64_t s = seconds[i] + kMsvcrtPeriod; s <= window.to; s += kMsvcrtPeriod) {
            seconds.push_back(s);
        }
    }
    std::sort(seconds.begin(), seconds.end());
}

}  // namespace

std::vector<std::int64_t> FindSeconds(Generator generator, const Row& generation1,
                                      const Window& window, unsigned threads,
                                      const Progress& progress) {
    const Window searched = FirstPeriod(generator, window);
    std::vector<std::int64_t> seconds =
        SearchShared(generator, generation1, searched, threads, progress);
    if (searched.to != window.to) RepeatOverWindow(window, seconds);
    return seconds;
}

}  // namespace bistabil_seed
