#include "census.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fast.h"
#include "kernels.h"
#include "slices.h"
#include "summary.h"

namespace bistabil_census {

using bistabil_core::Bits;
using bistabil_core::GlibcCells;
using bistabil_core::kMsvcrtPeriod;
using bistabil_core::Settled;

namespace {

// Visits the seeds `first` to `last` of one block, each with its generation 0. The block must
// not hold both 2^31 - 1 and 2^31, where glibc's seed, a signed int, turns negative. glibc's
// generations 0 are made 64 at a time.
template <typename Visit>
void ForEachGeneration0(Generator generator, std::uint32_t first, std::uint32_t last, Visit visit) {
    if (generator == Generator::kMsvcrt) {
        for (std::uint32_t seed = first;; ++seed) {
            visit(seed, bistabil_core::MsvcrtGeneration0(seed));
            if (seed == last) return;
        }
    }
    bistabil_core::GlibcSlices slices(first / bistabil_core::kLanes * bistabil_core::kLanes);
    for (;;) {
        const auto rows = bistabil_core::LanesToRows(slices.Cells());
        for (std::uint32_t k = 0; k < bistabil_core::kLanes; ++k) {
            const std::uint32_t seed = slices.first() + k;
            if (seed >= first && seed <= last) visit(seed, rows[k]);
        }
        if (last - slices.first() < bistabil_core::kLanes) return;
        slices.Advance();
    }
}

void AppendFraction(std::string& out, long long part, long long whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g",
                  whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole));
    out += text;
}

template <std::size_t N>
void AppendHistogram(std::string& out, const char* what, const char* value,
                     const std::array<long long, N>& runs, std::size_t shown, long long whole) {
    out += "\n\n# ";
    out += what;
    out += "\n# ";
    out += value;
    out += "\truns\tfraction\n";
    for (std::size_t value = 0; value < shown; ++value) {
        bistabil_core::AppendNumber(out, static_cast<long long>(value));
        out += '\t';
        bistabil_core::AppendNumber(out, runs[value]);
        out += '\t';
        AppendFraction(out, runs[value], whole);
        out += '\n';
    }
}

}  // namespace

RunMeasures MeasureSecond(Generator generator, std::int64_t second) {
    const auto seed = static_cast<std::uint32_t>(second);
    if (generator == Generator::kMsvcrt) {
        return bistabil_core::MeasureRun(bistabil_core::MsvcrtGeneration0(seed));
    }
    const GlibcCells& cells = GlibcCells::Get();
    return bistabil_core::MeasureRun(cells.Generation0(GlibcCells::Pack(seed, cells.Seeded(seed))));
}

void Tally::Add(const RunMeasures& run, std::int64_t second, long long weight) {
    runs += weight;
    outcomes[static_cast<std::size_t>(run.settled)] += weight;
    const int settling = run.settled == Settled::kNo ? kGenerations + 1 : run.settled_from;
    if (run.settled != Settled::kNo) settled_from[static_cast<std::size_t>(settling)] += weight;
    if (settling > slowest || (settling == slowest && second < slowest_second)) {
        slowest = settling;
        slowest_second = second;
    }
    first_ones[static_cast<std::size_t>(run.first_ones)] += weight;
    last_ones[static_cast<std::size_t>(run.last_ones)] += weight;
    last_walls[static_cast<std::size_t>(run.last_walls)] += weight;
    ones[static_cast<std::size_t>(run.first_ones)][static_cast<std::size_t>(run.last_ones)] +=
        weight;
}

void Tally::Merge(const Tally& other) {
    auto add = [](auto& to, const auto& from) {
        for (std::size_t i = 0; i < to.size(); ++i) to[i] += from[i];
    };
    add(outcomes, other.outcomes);
    add(settled_from, other.settled_from);
    add(first_ones, other.first_ones);
    add(last_ones, other.last_ones);
    add(last_walls, other.last_walls);
    for (std::size_t i = 0; i < ones.size(); ++i) add(ones[i], other.ones[i]);
    runs += other.runs;
    if (other.slowest > slowest ||
        (other.slowest == slowest && other.slowest_second < slowest_second)) {
        slowest = other.slowest;
        slowest_second = other.slowest_second;
    }
}

long long Plan::Weight(std::int64_t second) const {
    return folded ? (window.to - second) / kMsvcrtPeriod + 1 : 1;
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

Tally Count(Generator generator, const Plan& plan, unsigned threads,
            const bistabil_core::Progress& progress) {
    std::vector<Tally> tallies(std::max(1u, threads));
    const bistabil_core::BlockWork work = [&](unsigned worker, std::int64_t from, std::int64_t to) {
        // Counted in a tally of the block's own, then added to the thread's slot: the slots lie
        // side by side in one vector, and threads writing into neighbours that share a cache
        // line would slow each other down.
        Tally tally;
        const auto first = static_cast<std::uint32_t>(from);
        if (generator == Generator::kGlibc) {
            bistabil_core::ForEachGlibcRun(first, static_cast<std::uint32_t>(to),
                                           [&](std::uint32_t seed, Bits, const RunMeasures& run) {
                                               const std::int64_t second = from + (seed - first);
                                               tally.Add(run, second, plan.Weight(second));
                                           });
        } else {
            ForEachGeneration0(generator, first, static_cast<std::uint32_t>(to),
                               [&](std::uint32_t seed, Bits generation0) {
                                   const std::int64_t second = from + (seed - first);
                                   tally.Add(bistabil_core::MeasureRun(generation0), second,
                                             plan.Weight(second));
                               });
        }
        tallies[worker].Merge(tally);
    };
    bistabil_core::ShareBlocks(plan.simulated, threads, work, progress);
    Tally total;
    for (const Tally& tally : tallies) total.Merge(tally);
    return total;
}

std::string FormatTables(const std::string& heading, const Tally& tally) {
    using bistabil_core::AppendNumber;
    std::string out = heading;
    out += "# outcome\truns\tfraction\n";
    const char* names[] = {"no", "fixed", "period-2"};
    for (const Settled how : {Settled::kFixed, Settled::kPeriodTwo, Settled::kNo}) {
        const long long runs = tally.outcomes[static_cast<std::size_t>(how)];
        out += names[static_cast<std::size_t>(how)];
        out += '\t';
        AppendNumber(out, runs);
        out += '\t';
        AppendFraction(out, runs, tally.runs);
        out += '\n';
    }
    if (tally.slowest > kGenerations) {
        out += "# not settled by generation 100: the first at second ";
    } else {
        out += "# slowest to settle: from generation ";
        AppendNumber(out, tally.slowest);
        out += ", the first at second ";
    }
    AppendNumber(out, tally.slowest_second);
    out += '\n';

    int last_settling = 0;
    for (int g = 0; g <= kGenerations; ++g) {
        if (tally.settled_from[static_cast<std::size_t>(g)] != 0) last_settling = g;
    }
    const long long settled = tally.runs - tally.outcomes[static_cast<std::size_t>(Settled::kNo)];
    AppendHistogram(out, "the generation from which a run settled, of the runs that settled",
                    "settled_from", tally.settled_from, static_cast<std::size_t>(last_settling) + 1,
                    settled);
    AppendHistogram(out, "ones at generation 0", "first_ones", tally.first_ones, kCells + 1,
                    tally.runs);
    AppendHistogram(out, "ones at generation 100", "last_ones", tally.last_ones, kCells + 1,
                    tally.runs);
    AppendHistogram(out, "walls at generation 100", "last_walls", tally.last_walls, kCells + 1,
                    tally.runs);

    out +=
        "\n\n# ones at generation 0 against ones at generation 100\n"
        "# first_ones\tlast_ones\truns\n";
    for (std::size_t first = 0; first <= kCells; ++first) {
        for (std::size_t last = 0; last <= kCells; ++last) {
            AppendNumber(out, static_cast<long long>(first));
            out += '\t';
            AppendNumber(out, static_cast<long long>(last));
            out += '\t';
            AppendNumber(out, tally.ones[first][last]);
            out += '\n';
        }
    }
    return out;
}

}  // namespace bistabil_census
