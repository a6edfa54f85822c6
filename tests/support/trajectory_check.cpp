/*
 * Checks a trajectory's bytes in one pass and stops at the first fault, saying which record it is
 * in. IsTrajectory settles the total size first, then takes each record's cells, its tail and its
 * descent from the row before, in that order. NextGeneration works out the expected row, and
 * Describe makes line ends visible in the messages.
 */
#include "trajectory_check.h"

#include <array>
#include <sstream>

namespace bistabil_test {
namespace {

using Row = std::array<int, kCells>;

// Written from the rule's definition, not from the program: a cell takes the majority of
// itself and its two neighbours.
Row NextGeneration(const Row& row) {
    Row next{};
    for (std::size_t i = 0; i < kCells; ++i) {
        // Adding kCells - 1 steps left without going below zero in unsigned arithmetic: cell 0
        // reads cells 49 and 1, cell 49 reads 48 and 0.
        const int sum = row[(i + kCells - 1) % kCells] + row[i] + row[(i + 1) % kCells];
        next[i] = sum >= 2 ? 1 : 0;
    }
    return next;
}

std::string Describe(std::string_view bytes) {
    std::ostringstream out;
    for (const char c : bytes) {
        if (c == '\n') {
            out << "\\n";
        } else if (c == '\r') {
            out << "\\r";
        } else {
            out << c;
        }
    }
    return out.str();
}

}  // namespace

::testing::AssertionResult IsTrajectory(const std::string& bytes, std::size_t records,
                                        std::string_view line_end) {
    const std::size_t record_size = RecordSize(line_end);
    // Every index and substr below relies on this exact size. With "\n" a record is 2 * 50 + 2 + 1
    // = 103 bytes, so two records need 206.
    if (bytes.size() != records * record_size) {
        return ::testing::AssertionFailure()
               << "expected " << records << " records of " << record_size << " bytes ("
               << records * record_size << " bytes), got " << bytes.size() << " bytes ("
               << bytes.size() / record_size << " whole records and " << bytes.size() % record_size
               << " more)";
    }
    const std::string tail = " " + std::string(line_end) + " ";
    Row previous{};
    for (std::size_t r = 0; r < records; ++r) {
        const std::string_view record =
            std::string_view(bytes).substr(r * record_size, record_size);
        Row row{};
        for (std::size_t i = 0; i < kCells; ++i) {
            // Cell i is at byte 2 * i with its space after it: cell 49 takes bytes 98 and 99, and
            // the tail starts at 100.
            const char value = record[2 * i];
            if ((value != '0' && value != '1') || record[2 * i + 1] != ' ') {
                return ::testing::AssertionFailure()
                       << "record " << r + 1 << ", cell " << i << ": expected a 0 or 1 and a "
                       << "space, got \"" << Describe(record.substr(2 * i, 2)) << "\"";
            }
            row[i] = value - '0';
        }
        if (record.substr(2 * kCells) != tail) {
            return ::testing::AssertionFailure()
                   << "record " << r + 1 << ": expected it to end in \"" << Describe(tail)
                   << "\", got \"" << Describe(record.substr(2 * kCells)) << "\"";
        }
        // The first record has no predecessor, so any row of zeros and ones may start a
        // trajectory. Both rows hold only 0 and 1 by now, as the rule's sum needs.
        if (r > 0 && row != NextGeneration(previous)) {
            return ::testing::AssertionFailure()
                   << "record " << r + 1 << " does not follow from record " << r
                   << " under the majority rule";
        }
        previous = row;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace bistabil_test
