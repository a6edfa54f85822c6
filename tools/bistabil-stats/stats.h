// What a trajectory says about its run: counts per generation, whether each generation follows
// from the one before under the majority rule, and when the run settled.
#ifndef BISTABIL_STATS_STATS_H
#define BISTABIL_STATS_STATS_H

#include <string>
#include <vector>

#include "core/ring.h"
#include "trajectory/trajectory.h"

namespace bistabil_stats {

struct GenerationCounts {
    int ones = 0;
    int walls = 0;     // neighbouring cells that differ, the last and the first included
    int changed = -1;  // cells unlike the previous generation; -1 for the first generation
};

using bistabil_core::Settled;

struct Stats {
    int width = 0;
    int generations = 0;
    int first = 1;                         // the number of the first generation
    std::vector<GenerationCounts> counts;  // one per generation, the first first
    int rule_broken_at = 0;  // the first generation not following its predecessor, else 0
    Settled settled = Settled::kNo;
    int settled_from = 0;    // the generation where the fixed point or the period starts, else 0
    bool cut_short = false;  // the program's own file, with fewer records than a run writes
    bool numbered_as_seed = false;  // from 0 without --first, for bistabil-seed's generation 0
};

// The number of the file's first line where --first gives none: 0 for a run with its
// generation 0 first, 101 generations of 50 cells as bistabil-seed --trajectory writes them;
// else 1, as in FILE.txt.
int DefaultFirst(const bistabil_trajectory::Trajectory& trajectory);

// One pass over the cells, then one backwards over the generations. The file's first line is
// generation `first`: 1 in bistabil's FILE.txt, 0 where generation 0 comes first.
Stats ComputeStats(const bistabil_trajectory::Trajectory& trajectory, int first = 1);

// The table, one tab-separated line per generation under a '#' line naming the columns, then
// the summary as '#' lines.
std::string FormatReport(const Stats& stats);

// What a summary line of many runs shows of one.
bistabil_core::RunMeasures Measures(const Stats& stats);

}  // namespace bistabil_stats

#endif  // BISTABIL_STATS_STATS_H
