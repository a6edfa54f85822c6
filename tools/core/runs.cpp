/*
 * Turns a window of seconds into the runs to be made and hands them to a runner. PlanFor cuts an
 * msvcrt window longer than one period down to its first period; Weight and Unfold lead from a
 * simulated second back to those it stands for. PlanFor takes the window as it comes, without
 * calling CheckWindow.
 */
#include "core/runs.h"

#include "core/glibc_cells.h"

namespace bistabil_core {

std::optional<WindowFault> CheckWindow(const Window& window) {
    if (window.from > window.to) return WindowFault::kReversed;
    // Both ends belong to the window, so a difference of kEverySeed - 1 is already the widest
    // allowed.
    if (window.to - window.from >= kEverySeed) return WindowFault::kTooWide;
    return std::nullopt;
}

long long Plan::Weight(std::int64_t second) const {
    // For a window of 0 to 300000, second 5 weighs 299995 / 131072 + 1 = 3: itself, 131077 and
    // 262149.
    return folded ? (window.to - second) / kMsvcrtPeriod + 1 : 1;
}

std::vector<std::int64_t> Plan::Unfold(const std::vector<std::int64_t>& seconds) const {
    if (!folded) return seconds;
    std::vector<std::int64_t> all;
    for (const std::int64_t second : seconds) {
        for (std::int64_t s = second; s <= window.to; s += kMsvcrtPeriod) all.push_back(s);
    }
    // The loop lists one residue after another, so later periods of one second precede the next
    // second.
    std::sort(all.begin(), all.end());
    return all;
}

Plan PlanFor(Generator generator, const Window& window) {
    Plan plan;
    plan.window = window;
    plan.simulated = window;
    if (generator == Generator::kMsvcrt && window.size() > kMsvcrtPeriod) {
        plan.simulated.to = window.from + kMsvcrtPeriod - 1;
        plan.folded = true;
    }
    return plan;
}

std::optional<Plan> Plan::Within(std::int64_t from, std::int64_t to) const {
    const Window narrowed{std::max(window.from, from), std::min(window.to, to)};
    if (narrowed.from > narrowed.to) return std::nullopt;
    Plan plan;
    plan.window = narrowed;
    plan.simulated = narrowed;
    // A narrowed window may fit in one period, and then each of its seconds is run with weight 1.
    if (folded && narrowed.size() > kMsvcrtPeriod) {
        plan.simulated.to = narrowed.from + kMsvcrtPeriod - 1;
        plan.folded = true;
    }
    return plan;
}

void PrepareRuns(Generator generator) {
    if (generator == Generator::kGlibc) GlibcMatchesOf(0, 0);
}

WindowRunner RunnerFor(Generator generator, const Plan& plan, unsigned threads,
                       const Progress& progress) {
    PrepareRuns(generator);
    // A folded period of 2^17 seconds makes 32 portions of 2^12 for the workers to share.
    return WindowRunner(plan.simulated, threads, plan.Portion(), progress);
}

RunMeasures MeasureSecond(Generator generator, std::int64_t second) {
    const auto seed = static_cast<std::uint32_t>(second);
    if (generator == Generator::kMsvcrt) return MeasureRun(MsvcrtGeneration0(seed));
    const GlibcCells& cells = GlibcCells::Get();
    return MeasureRun(cells.Generation0(GlibcCells::Pack(seed, cells.Seeded(seed))));
}

}  // namespace bistabil_core
