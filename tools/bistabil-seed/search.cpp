#include "search.h"

#include <algorithm>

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

bool MatchesGlibc(const GlibcCells& cells, std::uint32_t seed, const GlibcCells::Words& words,
                  const Row& target) {
    const GlibcCells::Low2 state = GlibcCells::Pack(seed, words);
    auto cell = [&](int i) { return cells.Cell(state, i); };
    return StepsTo(target, cell);
}

// Appends to `found` the seeds from `first` to `last` whose generation 0 steps to `target`.
// The range must not hold 2^31 - 1 and 2^31 both: there glibc's signed seed turns over.
void SearchGlibc(std::uint32_t first, std::uint32_t last, const Row& target,
                 std::vector<std::uint32_t>& found) {
    const GlibcCells& cells = GlibcCells::Get();
    std::uint32_t seed = first;
    if (seed == 0) {  // glibc seeds 0 as 1
        if (MatchesGlibc(cells, 1, cells.Seeded(1), target)) found.push_back(0);
        if (last == 0) return;
        seed = 1;
    }
    GlibcCells::Words words = cells.Seeded(seed);
    for (;;) {
        if (MatchesGlibc(cells, seed, words, target)) found.push_back(seed);
        if (seed == last) return;
        ++seed;
        cells.Advance(words);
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

}  // namespace

std::vector<std::int64_t> FindSeconds(Generator generator, const Row& generation1,
                                      const Window& window, unsigned threads,
                                      const Progress& progress) {
    Window searched = window;
    if (generator == Generator::kMsvcrt && window.size() > kMsvcrtPeriod) {
        searched.to = window.from + kMsvcrtPeriod - 1;
    }
    std::vector<std::vector<std::int64_t>> found(std::max(1u, threads));
    const BlockWork work = [&](unsigned worker, std::int64_t from, std::int64_t to) {
        std::vector<std::uint32_t> seeds;
        const auto seed = [](std::int64_t second) { return static_cast<std::uint32_t>(second); };
        if (generator == Generator::kGlibc) {
            SearchGlibc(seed(from), seed(to), generation1, seeds);
        } else {
            SearchMsvcrt(seed(from), seed(to), generation1, seeds);
        }
        for (const std::uint32_t s : seeds) found[worker].push_back(from + (s - seed(from)));
    };
    ShareBlocks(searched, threads, work, progress);
    std::vector<std::int64_t> seconds;
    for (const auto& mine : found) seconds.insert(seconds.end(), mine.begin(), mine.end());

    std::sort(seconds.begin(), seconds.end());
    if (searched.to != window.to) {
        // The rest of the window repeats what was searched.
        const std::size_t base = seconds.size();
        for (std::size_t i = 0; i < base; ++i) {
            for (std::int64_t s = seconds[i] + kMsvcrtPeriod; s <= window.to; s += kMsvcrtPeriod) {
                seconds.push_back(s);
            }
        }
        std::sort(seconds.begin(), seconds.end());
    }
    return seconds;
}

}  // namespace bistabil_seed
