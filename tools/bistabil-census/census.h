// Every run in a window of seconds, counted: the tables of bistabil-census, and its lines of
// one run each.
#ifndef BISTABIL_CENSUS_CENSUS_H
#define BISTABIL_CENSUS_CENSUS_H

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bistabil-census/condition.h"
#include "core/ring.h"
#include "core/runs.h"
#include "core/summary.h"
#include "core/window.h"

namespace bistabil_census {

using bistabil_core::Generator;
using bistabil_core::kCells;
using bistabil_core::kGenerations;
using bistabil_core::MeasureSecond;
using bistabil_core::Plan;
using bistabil_core::PlanFor;
using bistabil_core::RunMeasures;
using bistabil_core::Window;

// Counts of runs, each run counted as many times as the seconds it stands for.
struct Tally {
    std::array<long long, 3> outcomes{};  // by bistabil_core::Settled
    std::array<long long, kGenerations + 1> settled_from{};
    std::array<long long, kCells + 1> first_ones{};
    std::array<long long, kCells + 1> last_ones{};
    std::array<long long, kCells + 1> last_walls{};
    std::array<std::array<long long, kCells + 1>, kCells + 1> ones{};  // [first][last]
    // The slowest to settle, or one that never did: its settling generation (kGenerations + 1
    // for never) and the first second that has it.
    int slowest = -1;
    std::int64_t slowest_second = 0;
    // In a count of every row, which has no seconds: the digits of one such row instead.
    std::string slowest_row;

    // Every run counts in one outcome: a count of its own would cost the census a counter that
    // each of 2^32 runs waits on.
    long long runs() const { return outcomes[0] + outcomes[1] + outcomes[2]; }

    void Add(const RunMeasures& run, std::int64_t second, long long weight);
    void Merge(const Tally& other);
};

inline void Tally::Add(const RunMeasures& run, std::int64_t second, long long weight) {
    outcomes[static_cast<std::size_t>(run.settled)] += weight;
    using bistabil_core::Settled;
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

// The plan for the seconds of its window that the comparisons of the second keep; nothing when
// they keep none.
std::optional<Plan> Within(const Plan& plan, const Condition& where);

// Every run of the plan that `where` selects, on up to `threads` threads: only the seconds that
// the comparisons of the second keep are run. With `distinct`, each distinct generation 0
// once, however many seconds share it.
Tally Count(Generator generator, const Plan& plan, unsigned threads,
            const bistabil_core::Progress& progress = nullptr, const Condition& where = {},
            bool distinct = false);

// Every row of 50 cells, each once, that `where` selects, counted exactly. `where` names no
// second.
Tally CountEveryRow(const Condition& where = {});

// The longest line of --each: a second of 20 characters, and every measure at its widest.
inline constexpr std::size_t kLongestLine = 80;

// The lines of --each for the seconds `from` to `to` that `where` selects, in order, onto
// `lines`, and their totals, as far as the room that `lines` has: nothing is allocated.
// Returns the second where the lines stopped for want of room, or to + 1.
std::int64_t EachLines(Generator generator, std::int64_t from, std::int64_t to,
                       const Condition& where, std::string& lines,
                       bistabil_core::SummaryTotals& totals);

// The lines of --each for every run of the plan that `where` selects, on up to `threads`
// threads, handed to write(lines) in the order of their seconds, and their totals added to
// `total`: streamed as they are made, or for msvcrt's folded plan, each distinct run simulated
// once and its seconds written period by period. Stops where write returns false; returns
// whether every line was written.
bool EachRuns(Generator generator, const Plan& plan, const Condition& where, unsigned threads,
              const std::function<bool(const std::string&)>& write,
              bistabil_core::SummaryTotals& total,
              const bistabil_core::Progress& progress = nullptr);

enum class Table { kOutcome, kSettledFrom, kFirstOnes, kLastOnes, kLastWalls, kJoint };

std::optional<Table> TableNamed(std::string_view name);
std::string TableNames();  // "outcome, settled_from, ..."

// The tables: outcomes, then histograms of the settling generation, the ones at generation 0
// and at 100, the walls at 100, then ones at 0 against ones at 100; each under '#' lines,
// tab-separated, two blank lines apart. `heading` comes first. Ones at 0 against ones at 100
// is gnuplot's grid: a blank line after each value of ones at 0.
// Against a tally of uniform rows, each table has two more columns: the runs that those rows
// would give for as many runs, and Pearson's residual; and a '#' line after it with the
// chi-square test of the two.
std::string FormatTables(const std::string& heading, const Tally& tally,
                         const Tally* uniform = nullptr);

// One table alone, its column names on its first line, as pandas and numpy read them.
std::string FormatTable(Table table, const Tally& tally, const Tally* uniform = nullptr);

// "against uniform: chi-square X on D degrees of freedom, p P": bins whose expected runs are
// under 5 pooled with the next, the last such with the one before.
std::string AgainstLine(Table table, const Tally& tally, const Tally& uniform);

}  // namespace bistabil_census

#endif  // BISTABIL_CENSUS_CENSUS_H
