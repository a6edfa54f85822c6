// Drawing a trajectory as its space-time diagram: one row per generation, the first at the
// top, cell 0 at the left, a 1 dark and a 0 light.
#ifndef BISTABIL_PLOT_RENDER_H
#define BISTABIL_PLOT_RENDER_H

#include <string>

#include "trajectory/trajectory.h"

namespace bistabil_plot {

using bistabil_trajectory::Trajectory;

struct TextStyle {
    // Black on white, set on each line and reset at its end, so that a 1 is dark on a dark
    // terminal too.
    bool colour = false;
    // ' ', '.', '\'' and ':' for the half blocks, for a terminal that is not UTF-8.
    bool ascii = false;
};

// For the terminal: two generations to a text line, with the upper and lower half blocks of
// Unicode, in UTF-8. Each line holds one character per cell and ends in a line feed.
std::string RenderText(const Trajectory& trajectory, TextStyle style = {});

// A picture has at most 16384 pixels a side and 16 M in all: at one bit a pixel it is then
// encoded in a few MiB of memory, and common viewers open it. The largest trajectory the reader
// takes fits at scale 1.
inline constexpr long long kMaxPictureSide = 16384;
inline constexpr long long kMaxPicturePixels = 1LL << 24;

// The largest scale at which a picture of `trajectory` is within the limits; at least 1.
int LargestScale(const Trajectory& trajectory);

// The bytes of a PNG, encoded with libpng, each cell `scale` by `scale` pixels, black for 1
// and white for 0. Throws std::runtime_error for a picture beyond the limits (naming the
// largest scale that fits) or when libpng fails.
std::string EncodePng(const Trajectory& trajectory, int scale);

}  // namespace bistabil_plot

#endif  // BISTABIL_PLOT_RENDER_H
