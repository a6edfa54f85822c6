// Reading a trajectory file: rows of 0s and 1s, one generation a line, as bistabil writes it
// on Linux (LF) and on Windows (CR LF).
#ifndef BISTABIL_TRAJECTORY_TRAJECTORY_H
#define BISTABIL_TRAJECTORY_TRAJECTORY_H

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bistabil_trajectory {

// A trajectory holds at most 16384 values a line, 16384 lines with values and 16 M values in
// all. The program writes 100 lines of 50; the limits leave room for any run of it with other
// constants, while the cells of the largest trajectory take 16 MiB, one byte a cell, whatever
// a file holds besides (comments and spacing count for nothing).
inline constexpr int kMaxSide = 16384;
inline constexpr long long kMaxValues = 1LL << 24;

// The reader's only buffer; files of any length go through it.
inline constexpr std::size_t kReadBufferSize = 1 << 16;

struct Trajectory {
    int width = 0;                     // cells in a generation
    int generations = 0;               // rows, the first generation first
    std::vector<unsigned char> cells;  // generation after generation, each 0 or 1
    bool crlf = false;                 // the first line ends in CR LF, as on Windows
    bool line_end = false;             // any line ends at all
    long long bytes = 0;               // in the file, a byte-order mark included

    unsigned char at(int generation, int cell) const {
        return cells[static_cast<std::size_t>(generation * width + cell)];
    }
};

// A trajectory that is not rows of equal length of 0s and 1s; line and column count from 1.
class TrajectoryError : public std::runtime_error {
  public:
    TrajectoryError(long long line, long long column, const std::string& what)
        : std::runtime_error(what), line_(line), column_(column) {}
    long long line() const { return line_; }
    long long column() const { return column_; }

  private:
    long long line_;
    long long column_;
};

// Values are "0" or "1", or decimal numbers equal to them ("0.0", "1.000000000000000000e+00"),
// separated by spaces or tabs, or by commas with or without blanks around them: the first line
// with two values decides which, for the whole file. A line ends in LF or CR LF, the last one
// also in a CR that is the input's last byte; any other CR without LF is refused, inside a
// comment too. A '#' starts a comment that runs to the line end. Lines with no values (blank, or
// only a comment) are skipped wherever they stand; the first line with values sets the width. A
// UTF-8 byte-order mark at the very start is skipped. Errors give the file's own line, and the
// column in bytes from the line start (after the byte-order mark on line 1); a word that is not a
// value is named whole.
//
// `buffer_size` is that of the buffer the bytes go through (at least 16); tests make it small
// so that words and line ends fall across its edges.
Trajectory ParseTrajectory(std::string_view text, std::size_t buffer_size = kReadBufferSize);

// The same from an open file, read a buffer at a time. Throws std::runtime_error with the
// system's reason when reading fails.
Trajectory ReadTrajectory(std::FILE* file, std::size_t buffer_size = kReadBufferSize);

// ReadTrajectory of the file at `path`, or of standard input for "-".
Trajectory ReadTrajectoryFile(const std::string& path);

}  // namespace bistabil_trajectory

#endif  // BISTABIL_TRAJECTORY_TRAJECTORY_H
