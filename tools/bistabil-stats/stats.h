// What a trajectory says about its run: counts per generation, whether each generation follows
// from the one before under the majority rule, and when the run settled.
#ifndef BISTABIL_STATS_STATS_H
#define BISTABIL_STATS_STATS_H

#include <string>
#include <vector>

#include "trajectory.h"

namespace bistabil_stats {

struct GenerationCounts {
    int ones = 0;
    int walls = 0;     // neighbouring cells that differ, the last and the first included
    int changed = -1;  // cells unlike the previous generation; -1 for the first generation
};

enum class Settled { kNo, kFixed, kPeriodTwo };

struct Stats {
    int width = 0;
    int generations = 0;
    std::vector<GenerationCounts> counts;  // one per generation, the first first
    int rule_broken_at =
        0;  // the first generation, from 1, not following its predecessor; 0 if none
    Settled settled = Settled::kNo;
    int settled_from = 0;  // the generation, from 1, where the fixed point or the period starts
    bool cut_short = false;  // the program's own file, with fewer records than a run writes
};

// What the program writes: records of 50 values, 103 bytes each (104 with CR LF), 100 of them.
inline constexpr int kRunWidth = 50;
inline constexpr int kRunGenerations = 100;

// One pass over the cells, then one backwards over the generations.
Stats ComputeStats(const bistabil_trajectory::Trajectory& trajectory);

// The table, one tab-separated line per generation under a '#' line naming the columns, then
// the summary as '#' lines.
std::string FormatReport(const Stats& stats);

// The summary of many runs: one line per file under kSummaryHeader, then the totals.
inline constexpr char kSummaryHeader[] =
    "# file\twidth\tgenerations\trule\tsettled\tsettled_from\tfirst_density\tlast_density"
    "\tfirst_walls\tlast_walls\n";

// A file's line: the rule "holds" or the first broken generation; settled "fixed",
// "period-2" or "no", and from which generation ("nan" for no). The name has its tabs, line
// ends and backslashes escaped (\t \n \r \\), and "./" before a leading '#'.
std::string FormatSummaryLine(const std::string& file, const Stats& stats);

struct SummaryTotals {
    int runs = 0;
    int rule_holds = 0;
    int fixed = 0;
    int period_two = 0;
    int unsettled = 0;
    long long settled_from_sum = 0;  // over the runs that settled
    int settled_from_largest = 0;

    void Add(const Stats& stats);
};

// The totals as '#' lines; the mean and largest settling generation are "nan" when no run
// settled.
std::string FormatSummaryTotals(const SummaryTotals& totals);

}  // namespace bistabil_stats

#endif  // BISTABIL_STATS_STATS_H
