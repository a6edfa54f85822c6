// Every row of a ring, each once, counted without running one. A cell equal to a neighbour
// never changes, and a stretch of alternating cells between two blocks is eaten one cell a
// generation from each end, toward the blocks' colours: so a row's measures are sums and a
// maximum over its blocks and stretches, which a count over their lengths gives for all the
// 2^width rows at once.
#ifndef BISTABIL_CORE_EVERY_ROW_H
#define BISTABIL_CORE_EVERY_ROW_H

#include <array>
#include <bitset>
#include <vector>

#include "core/ring.h"

namespace bistabil_core {

// The rings that the count takes: 2^width rows, each counted with its rotations, fit in a
// long long.
inline constexpr int kFewestCells = 3;
inline constexpr int kMostCells = 56;

// The values of each measure that a count keeps, each of 0 to 127; all unless narrowed.
struct RowSelection {
    bool none = false;              // keeps no row, whatever its measures
    std::bitset<3> settled;         // by Settled
    std::bitset<128> rule;          // 0 for holds, else the first broken generation
    std::bitset<128> settled_from;  // 127 for a run that did not settle
    std::bitset<128> first_ones;
    std::bitset<128> last_ones;
    std::bitset<128> first_walls;
    std::bitset<128> last_walls;

    RowSelection();
    bool Keeps(const RunMeasures& run) const;
};

// The rows that a selection keeps, over generations 0 to 100.
struct RowCounts {
    RowCounts() = default;
    // Every count 0, each table as long as `width` cells need.
    explicit RowCounts(int width);

    int width = 0;
    long long rows = 0;
    std::array<long long, 3> outcomes{};  // by Settled
    std::vector<long long> settled_from;  // by generation, 0 to 100
    std::vector<long long> first_ones;    // by value, 0 to width, as the rest
    std::vector<long long> last_ones;
    std::vector<long long> first_walls;  // where asked for
    std::vector<long long> last_walls;
    std::vector<std::vector<long long>> ones;  // [first][last]
    // The latest settling generation of a kept row, -1 when none is kept, and one such row.
    int slowest = -1;
    std::vector<unsigned char> slowest_row;
};

// Every row of `width` cells, kFewestCells to kMostCells, that `selection` keeps. The walls
// of generation 0, which no census table shows, cost a count of their own.
RowCounts CountEveryRow(int width, const RowSelection& selection = {}, bool first_walls = true);

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_EVERY_ROW_H
