#include "search.h"

#include <algorithm>

#include "runs.h"

namespace bistabil_seed {
namespace {

using namespace bistabil_core;

// The lanes whose generation 0 steps to `target`. Cells are asked for in order, and only until
// every lane has a cell of generation 1 that differs: nearly every seed fails within a handful.
template <typename Lanes>
std::uint64_t Matching(Lanes& lanes, const Row& target) {
    constexpr std::uint64_t kAllWrong = ~std::uint64_t{0};
    // Every lane's cell i of the target.
    auto wanted = [&target](int i) {
        return std::uint64_t{0} - target[static_cast<std::size_t>(i % kCells)];
    };
    const std::uint64_t cell0 = lanes.Cell(0);
    const std::uint64_t cell1 = lanes.Cell(1);
    std::uint64_t before = cell0;
    std::uint64_t self = cell1;
    std::uint64_t wrong = ~lanes.live();
    for (int i = 2; i < kCells && wrong != kAllWrong; ++i) {
        const std::uint64_t after = lanes.Cell(i);
        wrong |= Majority(before, self, after) ^ wanted(i - 1);
        before = self;
        self = after;
    }
    if (wrong != kAllWrong) {
        wrong |= Majority(before, self, cell0) ^ wanted(kCells - 1);
        wrong |= Majority(self, cell0, cell1) ^ wanted(0);
    }
    return ~wrong;
}

}  // namespace

std::vector<std::int64_t> FindSeconds(Generator generator, const Row& generation1,
                                      const Window& window, unsigned threads,
                                      const Progress& progress) {
    const Plan plan = PlanFor(generator, window);
    using Seconds = std::vector<std::int64_t>;
    const std::vector<Seconds> found = ShareWindow<Seconds>(
        plan.simulated, threads,
        [&](Seconds& mine, std::int64_t from, std::int64_t to) {
            if (generator == Generator::kGlibc) {
                ForEachGlibcMatch(from, to, ToBits(generation1),
                                  [&](std::int64_t second) { mine.push_back(second); });
                return;
            }
            ForEachLanes(generator, from, to, [&](auto& lanes) {
                for (std::uint64_t right = Matching(lanes, generation1); right != 0;
                     right &= right - 1) {
                    int lane = 0;
                    while (((right >> lane) & 1) == 0) ++lane;
                    mine.push_back(lanes.first() + lane);
                }
            });
        },
        progress);
    Seconds seconds;
    for (const Seconds& mine : found) seconds.insert(seconds.end(), mine.begin(), mine.end());
    std::sort(seconds.begin(), seconds.end());
    return plan.Unfold(seconds);
}

}  // namespace bistabil_seed
