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
};

// One pass over the cells, then one backwards over the generations.
Stats ComputeStats(const bistabil_trajectory::Trajectory& trajectory);

// The table, one tab-separated line per generation under a '#' line naming the columns, then
// the summary as '#' lines.
std::string FormatReport(const Stats& stats);

}  // namespace bistabil_stats

#endif  // BISTABIL_STATS_STATS_H
