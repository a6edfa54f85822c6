// Reading a trajectory file: rows of 0s and 1s, one generation a line, as bistabil writes it
// on Linux (LF) and on Windows (CR LF).
#ifndef BISTABIL_TRAJECTORY_TRAJECTORY_H
#define BISTABIL_TRAJECTORY_TRAJECTORY_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bistabil_trajectory {

// Trajectories beyond these are refused rather than allocated: 16384 values a line or lines,
// and 16 M values in all, so that any trajectory read also fits a picture at scale 1.
inline constexpr int kMaxSide = 16384;
inline constexpr long long kMaxPixels = 1LL << 24;

struct Trajectory {
    int width = 0;                     // cells in a generation
    int generations = 0;               // rows, the first generation first
    std::vector<unsigned char> cells;  // generation after generation, each 0 or 1
    bool crlf = false;                 // the first line ends in CR LF, as on Windows

    int at(int generation, int cell) const {
        return cells[static_cast<std::size_t>(generation) * width + cell];
    }
};

// A trajectory that is not rows of equal length of 0s and 1s; line and column count from 1.
class TrajectoryError : public std::runtime_error {
  public:
    TrajectoryError(int line, int column, const std::string& what)
        : std::runtime_error(what), line_(line), column_(column) {}
    int line() const { return line_; }
    int column() const { return column_; }

  private:
    int line_;
    int column_;
};

// Values are "0" or "1" separated by spaces or tabs; a line ends in LF or CR LF. A '#' starts
// a comment that runs to the line end. Lines with no values (blank, or only a comment) are
// skipped wherever they stand; the first line with values sets the width. A UTF-8 byte-order
// mark at the very start is skipped. Errors give the file's own line, and the column in bytes
// from the line start (after the byte-order mark on line 1).
Trajectory ParseTrajectory(std::string_view text);

// The bytes of the file at `path`, or of standard input for "-"; throws std::runtime_error
// with the system's reason, or for input too large to be a trajectory within the limits.
std::string ReadTrajectoryBytes(const std::string& path);

}  // namespace bistabil_trajectory

#endif  // BISTABIL_TRAJECTORY_TRAJECTORY_H
