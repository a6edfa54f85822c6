// Checks that bytes are a trajectory file: whole records in the program's layout, each row
// following from the one before under the majority rule on a ring of 50 cells.
#ifndef BISTABIL_TESTS_TRAJECTORY_CHECK_H
#define BISTABIL_TESTS_TRAJECTORY_CHECK_H

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace bistabil_test {

inline constexpr int kCells = 50;

// Bytes of one record: each value and its space, then space, line end, space.
constexpr std::size_t RecordSize(std::string_view line_end) {
    return 2 * kCells + 2 + line_end.size();
}

// Passes when `bytes` is exactly `records` records ending in `line_end`.
::testing::AssertionResult IsTrajectory(const std::string& bytes, std::size_t records,
                                        std::string_view line_end = "\n");

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_TRAJECTORY_CHECK_H
