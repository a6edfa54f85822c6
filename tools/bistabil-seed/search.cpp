#include "bistabil-seed/search.h"

#include <algorithm>

#include "core/runs.h"

namespace bistabil_seed {

using namespace bistabil_core;

std::vector<std::int64_t> FindSeconds(Generator generator, const Row& generation1,
                                      const Window& window, unsigned threads,
                                      const Progress& progress) {
    const Plan plan = PlanFor(generator, window);
    PrepareRuns(generator);
    // Made with room for the seconds a thread finds, before the threads start: a thread that
    // allocated could find no memory left that the others took for their stacks.
    struct Seconds : std::vector<std::int64_t> {
        Seconds() { reserve(256); }
    };
    // msvcrt's period holds at most 2^17 seeds, shared in small portions among the cores even
    // when the window is not folded: a step of each is soon done.
    const std::int64_t portion =
        generator == Generator::kMsvcrt ? Plan::kFoldedPortion : plan.Portion();
    const std::vector<Seconds> found =
        WindowRunner(plan.simulated, threads, portion, progress)
            .Count<Seconds>([&](Seconds& mine, std::int64_t from, std::int64_t to) {
                if (generator == Generator::kGlibc) {
                    ForEachGlibcMatch(from, to, ToBits(generation1),
                                      [&](std::int64_t second) { mine.push_back(second); });
                    return;
                }
                const Bits target = ToBits(generation1);
                for (std::int64_t second = from; second <= to; ++second) {
                    const auto seed = static_cast<std::uint32_t>(second);
                    if (StepBits(MsvcrtGeneration0(seed)) == target) mine.push_back(second);
                }
            });
    std::vector<std::int64_t> seconds;
    for (const Seconds& mine : found) seconds.insert(seconds.end(), mine.begin(), mine.end());
    std::sort(seconds.begin(), seconds.end());
    return plan.Unfold(seconds);
}

}  // namespace bistabil_seed
