// The exact count of every row against the plain rule run on each of the 2^width rows.
#include "core/every_row.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bistabil_core {
namespace {

using Cells = std::vector<unsigned char>;

// Generations 0 to 100 of the row of `width` cells, cell i in bit i, through the plain rule,
// measured as a summary line is.
RunMeasures Measure(std::uint64_t first, int width) {
    // The shift is defined for widths up to 63. The widths run here go from 4 to 24, and the
    // 50-cell example row comes in through the overload below.
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    // The ring closes by moving bit 0 to bit width - 1: of 4 cells, 0001 becomes 1000, since the
    // right neighbour of cell 3 is cell 0.
    const auto right = [&](std::uint64_t row) {  // cell i + 1 in bit i
        return (row >> 1) | ((row & 1) << (width - 1));
    };
    // Shifting up pushes the last cell into bit `width`, outside the ring. The mask drops it there
    // and the second half puts it back as bit 0.
    const auto left = [&](std::uint64_t row) { return ((row << 1) & mask) | (row >> (width - 1)); };
    // The braces set generation 0 and leave the rest zero until the loop fills them in order, each
    // from the one before.
    std::array<std::uint64_t, kGenerations + 1> rows{first};
    for (std::size_t g = 1; g < rows.size(); ++g) {
        rows[g] = Majority(left(rows[g - 1]), rows[g - 1], right(rows[g - 1]));
    }
    const auto at = [&](int g) { return rows[static_cast<std::size_t>(g)]; };
    // The first test reads generation g - 1 and the second g - 2, so they may be asked from g = 1
    // and g = 2 on. A smaller g would turn into a huge index past the array.
    const Settling settling = SettlingOf(
        static_cast<int>(rows.size()), [&](int g) { return at(g) == at(g - 1); },
        [&](int g) { return at(g) == at(g - 2); });
    // Each step clears the lowest set bit, so the loop runs once per one: 1011, 1010, 1000, 0
    // makes three.
    const auto ones = [](std::uint64_t row) {
        int count = 0;
        for (; row != 0; row &= row - 1) ++count;
        return count;
    };
    RunMeasures run;
    run.width = width;
    run.settled = settling.how;
    run.settled_from = settling.from;
    run.first_ones = ones(rows.front());
    run.last_ones = ones(rows.back());
    // The XOR sets bit i where cell i differs from cell i + 1, the pair across the ring's seam
    // included. Of 4 cells, 0011 ^ 1001 = 1010, which is two walls.
    run.first_walls = ones(rows.front() ^ right(rows.front()));
    run.last_walls = ones(rows.back() ^ right(rows.back()));
    return run;
}

// Packs cell i into bit i, so {1, 0, 1, 1} becomes 1 + 4 + 8 = 13. Each cell must be 0 or 1: a
// larger value would spill into its neighbours' bits.
RunMeasures Measure(const Cells& row) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < row.size(); ++i) bits |= std::uint64_t{row[i]} << i;
    return Measure(bits, static_cast<int>(row.size()));
}

// The counts by running every row: a row's measures are its rotations', so each rotation
// class is run once, for each of its rows.
RowCounts Enumerated(int width, const RowSelection& selection) {
    bistabil_core::RowCounts counts(width);
    // The width must stay below 32. The shift is then defined, and the loops up to `mask` end
    // because `bits` can pass it without wrapping to 0.
    const std::uint32_t mask = (std::uint32_t{1} << width) - 1;
    // Turns the row by one cell width - 1 times, as one more turn would bring back the start. Of 4
    // cells, 0110 goes through 0011, 1001 and 1100, and gives 0011.
    const auto smallest_rotation = [&](std::uint32_t bits) {
        std::uint32_t smallest = bits;
        for (int k = 1; k < width; ++k) {
            bits = ((bits >> 1) | (bits << (width - 1))) & mask;
            if (bits < smallest) smallest = bits;
        }
        return smallest;
    };
    // A class has at most `width` rows, so a byte holds its size at the widths up to 24 used here.
    // The table takes 2^width bytes, 16 MiB for 24 cells.
    std::vector<unsigned char> rotations(std::size_t{1} << width, 0);  // by smallest rotation
    // Afterwards a row has a nonzero entry just when it is the smallest of its class. Of 4 cells,
    // 0101 gets 2, for itself and 1010, while 0001 gets 4.
    for (std::uint32_t bits = 0; bits <= mask; ++bits) ++rotations[smallest_rotation(bits)];
    for (std::uint32_t bits = 0; bits <= mask; ++bits) {
        const long long rows = rotations[bits];
        if (rows == 0) continue;
        const RunMeasures run = Measure(bits, width);
        // One answer decides for the whole class, since the selection looks at measures that
        // rotation does not change.
        if (!selection.Keeps(run)) continue;
        counts.rows += rows;
        counts.outcomes[static_cast<std::size_t>(run.settled)] += rows;
        // A row that never settles has no generation to count under. It still counts in `rows`,
        // `outcomes` and the tables below, so `settled_from` may add up to less than `rows`.
        if (run.settled != Settled::kNo) {
            counts.settled_from[static_cast<std::size_t>(run.settled_from)] += rows;
            counts.slowest = std::max(counts.slowest, run.settled_from);
        }
        counts.first_ones[static_cast<std::size_t>(run.first_ones)] += rows;
        counts.last_ones[static_cast<std::size_t>(run.last_ones)] += rows;
        counts.first_walls[static_cast<std::size_t>(run.first_walls)] += rows;
        counts.last_walls[static_cast<std::size_t>(run.last_walls)] += rows;
        counts.ones[static_cast<std::size_t>(run.first_ones)]
                   [static_cast<std::size_t>(run.last_ones)] += rows;
    }
    return counts;
}

// The tables are compared with EXPECT, so one mismatch does not hide the others. `slowest` is
// asserted because the steps after it rely on it. The example rows themselves are not compared: a
// row's rotations settle equally late, so either count may rightly hold a different one.
void ExpectSame(const RowCounts& exact, const RowCounts& enumerated, const RowSelection& selection,
                const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(exact.rows, enumerated.rows);
    EXPECT_EQ(exact.outcomes, enumerated.outcomes);
    EXPECT_EQ(exact.settled_from, enumerated.settled_from);
    EXPECT_EQ(exact.first_ones, enumerated.first_ones);
    EXPECT_EQ(exact.last_ones, enumerated.last_ones);
    EXPECT_EQ(exact.first_walls, enumerated.first_walls);
    EXPECT_EQ(exact.last_walls, enumerated.last_walls);
    EXPECT_EQ(exact.ones, enumerated.ones);
    ASSERT_EQ(exact.slowest, enumerated.slowest);
    // A negative value means that no kept row settled, so there is no example to check.
    if (exact.slowest < 0) return;
    // The example is a row that the selection keeps and that settles that late.
    ASSERT_EQ(exact.slowest_row.size(), static_cast<std::size_t>(exact.width));
    const RunMeasures run = Measure(exact.slowest_row);
    EXPECT_TRUE(selection.Keeps(run));
    EXPECT_EQ(run.settled_from, exact.slowest);
}

// Of `selection`'s values of one measure, keeps those that `keep` says.
void KeepValues(RowSelection& selection, std::bitset<128> RowSelection::*measure,
                const std::function<bool(int)>& keep) {
    // Sets each of the 128 values anew instead of narrowing what was there, so a second call for
    // the same measure replaces the first condition.
    for (int v = 0; v < 128; ++v) (selection.*measure)[static_cast<std::size_t>(v)] = keep(v);
}

// Starts from a default selection, the one that the first test uses to count all rows, so the
// other measures stay unrestricted.
RowSelection Narrowed(std::bitset<128> RowSelection::*measure,
                      const std::function<bool(int)>& keep) {
    RowSelection selection;
    KeepValues(selection, measure, keep);
    return selection;
}

TEST(EveryRowTest, CountsAsEveryRowRunThroughTheRuleForEveryWidthFrom4To24) {
    for (int width = 4; width <= 24; ++width) {
        const RowSelection all;
        const RowCounts enumerated = Enumerated(width, all);
        ExpectSame(CountEveryRow(width, all), enumerated, all, std::to_string(width) + " cells");
        // The two are the alternating rows, 0101... and its complement. They need an even ring: on
        // an odd one, two equal cells meet at the seam.
        EXPECT_EQ(enumerated.outcomes[static_cast<std::size_t>(Settled::kPeriodTwo)],
                  width % 2 == 0 ? 2 : 0);
    }
}

// A condition on each measure, alone and together, the values kept not a range alone.
TEST(EveryRowTest, CountsTheRowsThatASelectionKeeps) {
    struct Case {
        const char* name;
        std::bitset<128> RowSelection::*measure;
        std::function<bool(int)> keep;
    };
    const std::vector<Case> cases = {
        {"settled_from >= 2", &RowSelection::settled_from, [](int v) { return v >= 2; }},
        {"settled_from odd or 0", &RowSelection::settled_from,
         [](int v) { return v == 0 || v % 2 == 1; }},
        {"first_ones <= 5 or = 9", &RowSelection::first_ones,
         [](int v) { return v <= 5 || v == 9; }},
        {"last_ones > 7", &RowSelection::last_ones, [](int v) { return v > 7; }},
        {"last_ones != 0", &RowSelection::last_ones, [](int v) { return v != 0; }},
        {"first_walls between 4 and 8", &RowSelection::first_walls,
         [](int v) { return v >= 4 && v <= 8; }},
        {"last_walls = 2", &RowSelection::last_walls, [](int v) { return v == 2; }},
        {"last_walls >= 4", &RowSelection::last_walls, [](int v) { return v >= 4; }},
    };
    for (const int width : {7, 12, 15, 16}) {
        for (const Case& c : cases) {
            const RowSelection selection = Narrowed(c.measure, c.keep);
            ExpectSame(CountEveryRow(width, selection), Enumerated(width, selection), selection,
                       std::to_string(width) + " cells, " + c.name);
        }
        RowSelection together;
        // Takes one case for each of the five measures. Two for the same measure would not
        // combine, as KeepValues overwrites.
        for (const Case& c : {cases[0], cases[2], cases[4], cases[5], cases[7]}) {
            KeepValues(together, c.measure, c.keep);
        }
        ExpectSame(CountEveryRow(width, together), Enumerated(width, together), together,
                   std::to_string(width) + " cells, five together");
        // At widths 7 and 15 no row alternates all the way round, so this also compares two empty
        // counts.
        RowSelection periodic;
        periodic.settled.reset();
        periodic.settled[static_cast<std::size_t>(Settled::kPeriodTwo)] = true;
        ExpectSame(CountEveryRow(width, periodic), Enumerated(width, periodic), periodic,
                   std::to_string(width) + " cells, period-2 alone");
        // The measures keep their defaults here, so the flag alone has to empty the count.
        RowSelection none;
        none.none = true;
        const RowCounts nothing = CountEveryRow(width, none);
        EXPECT_EQ(nothing.rows, 0);
        EXPECT_EQ(nothing.slowest, -1);
    }
}

// Five measures bounded at once, each way: values that a count may no longer tell apart, the
// lower bound met or the upper one out of reach, must still come out as the rows run.
TEST(EveryRowTest, CountsTheRowsThatFiveBoundsTogetherKeep) {
    using Keep = std::function<bool(int)>;
    struct Case {
        const char* name;
        std::function<std::array<Keep, 5>(int)> keeps;  // settled_from, first_ones, last_ones,
                                                        // first_walls, last_walls
    };
    const std::vector<Case> cases = {
        {"lower bounds",
         [](int w) -> std::array<Keep, 5> {
             // The bounds use integer division: for 16 cells they are 2, 9, 9, 6 and 3, for 20
             // cells 2, 12, 12, 8 and 4.
             return {[](int v) { return v >= 2; }, [w](int v) { return v >= 3 * w / 5; },
                     [w](int v) { return v >= 3 * w / 5; }, [w](int v) { return v >= 2 * w / 5; },
                     [w](int v) { return v >= w / 5; }};
         }},
        {"upper bounds near the most",
         [](int w) -> std::array<Keep, 5> {
             // For 20 cells the bounds are 8, 18, 17, 18 and 8.
             return {[w](int v) { return v <= w / 2 - 2; }, [w](int v) { return v <= w - 2; },
                     [w](int v) { return v <= w - 3; }, [w](int v) { return v <= w - 2; },
                     [w](int v) { return v <= w / 2 - 2; }};
         }},
        {"both ways, = and !=",
         [](int w) -> std::array<Keep, 5> {
             // On a ring the number of walls is even, so `v != w / 2` drops rows at widths 16 and
             // 20 (8 and 10 walls) but none at 19, where it names 9.
             return {[](int v) { return v != 3; }, [w](int v) { return v >= w / 3; },
                     [w](int v) { return v <= 2 * w / 3; }, [w](int v) { return v != w / 2; },
                     [](int v) { return v == 2 || v == 4; }};
         }},
        {"!= near both ends",
         [](int w) -> std::array<Keep, 5> {
             return {[](int v) { return v != 0; }, [w](int v) { return v != w - 1; },
                     [](int v) { return v != 1; }, [w](int v) { return v != w - 2; },
                     [](int v) { return v != 0; }};
         }},
    };
    // The order must match that of the five predicates in `keeps`, since the loop below pairs them
    // by index.
    const std::array<std::bitset<128> RowSelection::*, 5> measures = {
        &RowSelection::settled_from, &RowSelection::first_ones, &RowSelection::last_ones,
        &RowSelection::first_walls, &RowSelection::last_walls};
    for (const int width : {16, 19, 20}) {
        for (const Case& c : cases) {
            RowSelection selection;
            const std::array<Keep, 5> keeps = c.keeps(width);
            for (std::size_t m = 0; m < measures.size(); ++m)
                KeepValues(selection, measures[m], keeps[m]);
            const RowCounts enumerated = Enumerated(width, selection);
            // Two empty counts would agree without testing anything, so each case must keep some
            // rows.
            EXPECT_GT(enumerated.rows, 0) << c.name;
            ExpectSame(CountEveryRow(width, selection), enumerated, selection,
                       std::to_string(width) + " cells, " + c.name);
        }
    }
}

// Multiplies before dividing, which keeps each division exact: after step i, `c` is the binomial
// of n - k + i over i. Choose(5, 2) goes 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10. For n = 50 the
// products stay far below the limit of long long.
long long Choose(int n, int k) {
    long long c = 1;
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

// Running 2^50 rows one by one is out of reach, so this width is checked by totals, closed
// formulas and one example row instead.
TEST(EveryRowTest, Of50CellsEachTableHoldsEveryRowOnce) {
    const RowCounts counts = CountEveryRow(kCells);
    const long long every = 1LL << kCells;
    EXPECT_EQ(counts.rows, every);
    const auto sum = [](const std::vector<long long>& table) {
        long long total = 0;
        for (const long long rows : table) total += rows;
        return total;
    };
    // This total reaches `every` only if no row is left unsettled, which the check of `kNo` below
    // confirms.
    EXPECT_EQ(sum(counts.settled_from), every);
    EXPECT_EQ(sum(counts.last_ones), every);
    EXPECT_EQ(sum(counts.last_walls), every);
    long long joint = 0;
    for (const auto& line : counts.ones) joint += sum(line);
    EXPECT_EQ(joint, every);
    EXPECT_EQ(counts.outcomes[static_cast<std::size_t>(Settled::kPeriodTwo)], 2);
    EXPECT_EQ(counts.outcomes[static_cast<std::size_t>(Settled::kNo)], 0);
    for (int k = 0; k <= kCells; ++k) {
        const auto at = static_cast<std::size_t>(k);
        EXPECT_EQ(counts.first_ones[at], Choose(kCells, k)) << k;
        // Walls sit in k of the ring's 50 gaps, and the value of one cell then fixes the rest,
        // hence the factor 2. An odd k cannot close the ring. For k = 2 that is 2 * 1225 = 2450
        // rows.
        EXPECT_EQ(counts.first_walls[at], k % 2 == 0 ? 2 * Choose(kCells, k) : 0) << k;
    }
    // Uniform rows end all zeros as often as all ones, and settle at the latest from 24: a
    // block of two, then 48 alternating cells.
    EXPECT_EQ(counts.last_ones[0], counts.last_ones[kCells]);
    EXPECT_EQ(counts.slowest, 24);
    // Runs the example through the plain rule, so that the latest generation is confirmed by a row
    // that reaches it.
    EXPECT_EQ(Measure(counts.slowest_row).settled_from, 24);
}

// One cell beyond each limit, where a bound that is off by one would show.
TEST(EveryRowTest, RefusesRingsItCannotCount) {
    EXPECT_THROW(CountEveryRow(kFewestCells - 1), std::invalid_argument);
    EXPECT_THROW(CountEveryRow(kMostCells + 1), std::invalid_argument);
}

}  // namespace
}  // namespace bistabil_core
