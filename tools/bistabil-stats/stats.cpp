/*
 * Measures a trajectory in memory and words the result. ComputeStats fills a Stats from the cells;
 * from there FormatReport writes the full report of one run, while Measures reduces it to the
 * figures that a summary of many runs needs. Counting, the majority rule and the search for
 * settling are left to the core. Rows are indexed from 0 inside, and `first` is added wherever a
 * generation's number is stored or shown.
 */
#include "bistabil-stats/stats.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "core/summary.h"

namespace bistabil_stats {

using bistabil_core::AppendNumber;
using bistabil_core::AppendRatio;

namespace {

// One of the program's records in bytes, as the core lays it out: CR LF as on Windows, else LF.
long long RecordSize(bool crlf) {
    const bistabil_core::Generator platform =
        crlf ? bistabil_core::Generator::kMsvcrt : bistabil_core::Generator::kGlibc;
    // Measured on a record the core builds, so that the size follows the core's layout without a
    // constant to keep in step.
    return static_cast<long long>(
        bistabil_core::Records({bistabil_core::Row{}}, 0, platform).size());
}

}  // namespace

// Both dimensions must match: 101 generations of another width are still numbered from 1.
int DefaultFirst(const bistabil_trajectory::Trajectory& trajectory) {
    return trajectory.width == bistabil_core::kCells &&
                   trajectory.generations == bistabil_core::kGenerations + 1
               ? 0
               : 1;
}

Stats ComputeStats(const bistabil_trajectory::Trajectory& trajectory, int first) {
    Stats stats;
    const int width = trajectory.width;
    const int generations = trajectory.generations;
    stats.width = width;
    stats.generations = generations;
    stats.first = first;
    stats.counts.resize(static_cast<std::size_t>(generations));
    // bistabil writes each record whole, so a run stopped by a full disk or a file-size limit
    // leaves a file of whole records and no other sign. A file 50 cells wide, with fewer
    // generations than a run writes and exactly the size of their records, is taken for one.
    stats.cut_short = width == bistabil_core::kCells && generations < bistabil_core::kGenerations &&
                      trajectory.bytes == generations * RecordSize(trajectory.crlf);
    // same_as_two_before[g]: generation g equals generation g - 2.
    std::vector<char> same_as_two_before(static_cast<std::size_t>(generations), 0);
    auto row = [&](int g) { return trajectory.cells.data() + g * width; };

    for (int g = 0; g < generations; ++g) {
        const unsigned char* current = row(g);
        GenerationCounts& counts = stats.counts[static_cast<std::size_t>(g)];
        counts.ones = bistabil_core::Ones(current, width);
        counts.walls = bistabil_core::Walls(current, width);
        // The first row has no predecessor, so its `changed` stays -1, which is neither "no
        // change" to the settling test below nor a number in the report.
        if (g == 0) continue;
        counts.changed = bistabil_core::Changed(row(g - 1), current, width);
        // Only the first break is kept. Here g is at least 1, so with `first` at 0 or more the
        // stored number is never 0, which stays free to mean that the rule holds.
        if (stats.rule_broken_at == 0 && !bistabil_core::FollowsFrom(row(g - 1), current, width)) {
            stats.rule_broken_at = first + g;
        }
        // Rows 0 and 1 have no row two before them and keep their 0.
        if (g >= 2) {
            same_as_two_before[static_cast<std::size_t>(g)] =
                std::memcmp(row(g - 2), current, static_cast<std::size_t>(width)) == 0;
        }
    }
    // Both callbacks take a row index, not a generation number, and read what the loop above
    // stored, so this must come after it.
    const bistabil_core::Settling settling = bistabil_core::SettlingOf(
        generations, [&](int g) { return stats.counts[static_cast<std::size_t>(g)].changed == 0; },
        [&](int g) { return same_as_two_before[static_cast<std::size_t>(g)] != 0; });
    stats.settled = settling.how;
    // settling.from is an index too: 4 with `first` 1 is generation 5.
    if (settling.how != Settled::kNo) stats.settled_from = first + settling.from;
    return stats;
}

// Needs at least one generation: front() and back() are undefined on empty counts.
bistabil_core::RunMeasures Measures(const Stats& stats) {
    bistabil_core::RunMeasures run;
    run.width = stats.width;
    run.generations = stats.generations;
    run.first = stats.first;
    run.rule_broken_at = stats.rule_broken_at;
    run.settled = stats.settled;
    run.settled_from = stats.settled_from;
    run.first_ones = stats.counts.front().ones;
    run.last_ones = stats.counts.back().ones;
    run.first_walls = stats.counts.front().walls;
    run.last_walls = stats.counts.back().walls;
    return run;
}

std::string FormatReport(const Stats& stats) {
    std::string out = "# generation\tones\tdensity\twalls\tchanged\n";
    // Only an estimate to spare reallocations; a longer report still grows the string.
    out.reserve(out.size() + stats.counts.size() * 32 + 128);
    for (std::size_t g = 0; g < stats.counts.size(); ++g) {
        const GenerationCounts& counts = stats.counts[g];
        AppendNumber(out, static_cast<long long>(g) + stats.first);
        out += '\t';
        AppendNumber(out, counts.ones);
        out += '\t';
        AppendRatio(out, counts.ones, stats.width);
        out += '\t';
        AppendNumber(out, counts.walls);
        out += '\t';
        if (counts.changed < 0) {
            out += "nan";
        } else {
            AppendNumber(out, counts.changed);
        }
        out += '\n';
    }

    // This line is left open: each optional note, and then the rule line, starts with the newline
    // that ends the line before it. A note added here must do the same.
    out += "# width ";
    AppendNumber(out, stats.width);
    out += ", generations ";
    AppendNumber(out, stats.generations);
    if (stats.cut_short) {
        out += "\n# cut short: the run stopped after ";
        AppendNumber(out, stats.generations);
        out += " of ";
        AppendNumber(out, bistabil_core::kGenerations);
        out += " generations";
    }
    // ComputeStats leaves this flag false, since it cannot tell a default `first` from a given
    // one; the caller sets it before asking for the report.
    if (stats.numbered_as_seed) {
        out +=
            "\n# numbered from generation 0: 101 generations, as bistabil-seed --trajectory "
            "writes a run (--first sets another)";
    }
    out += "\n# rule: ";
    if (stats.rule_broken_at == 0) {
        out += "holds at every step\n";
    } else {
        out += "broken at generation ";
        AppendNumber(out, stats.rule_broken_at);
        out += '\n';
    }
    out += "# settled: ";
    switch (stats.settled) {
        case Settled::kFixed:
            out += "fixed from generation ";
            break;
        case Settled::kPeriodTwo:
            out += "period 2 from generation ";
            break;
        // Returns here because no generation number follows.
        case Settled::kNo:
            out += "no\n";
            return out;
    }
    AppendNumber(out, stats.settled_from);
    out += '\n';
    return out;
}

}  // namespace bistabil_stats
