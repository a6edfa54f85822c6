// Reading a trajectory file: rows of 0s and 1s, one generation a line, as bistabil writes it
// on Linux (LF) and on Windows (CR LF).
#ifndef BISTABIL_PLOT_TRAJECTORY_H
#define BISTABIL_PLOT_TRAJECTORY_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bistabil_plot {

// Pictures beyond these are refused rather than allocated: a side of 16384 pixels, and
// 16 Mpx in all. A trajectory must fit them at scale 1.
inline constexpr int kMaxSide = 16384;
inline constexpr long long kMaxPixels = 1LL << 24;

struct Trajectory {
    int width = 0;                     // cells in a generation
    int generations = 0;               // rows, the first generation first
    std::vector<unsigned char> cells;  // generation after generation, each 0 or 1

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

// Values are "0" or "1" separated by spaces or tabs; a line ends in LF or CR LF. White space
// after the last line end, as bistabil leaves it, is not a line.
Trajectory ParseTrajectory(std::string_view text);

// The file's bytes; throws std::runtime_error with the system's reason, or for a file too
// large to be a trajectory that fits a picture.
std::string ReadFileContents(const std::string& path);

}  // namespace bistabil_plot

#endif  // BISTABIL_PLOT_TRAJECTORY_H
