// Drawing a trajectory as its space-time diagram: one row per generation, the first at the
// top, cell 0 at the left, a 1 dark and a 0 light.
#ifndef BISTABIL_PLOT_RENDER_H
#define BISTABIL_PLOT_RENDER_H

#include <cstdio>
#include <stdexcept>
#include <string>

#include "trajectory.h"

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

// The largest scale at which a picture of `trajectory` is within the limits; at least 1.
int LargestScale(const Trajectory& trajectory);

// Encodes a PNG with libpng onto `file`, each cell `scale` by `scale` pixels, black for 1 and
// white for 0. Throws std::system_error for a failed write, std::runtime_error otherwise (a
// picture beyond the limits names the largest scale that fits).
void EncodePng(const Trajectory& trajectory, int scale, std::FILE* file);

// EncodePng onto `path` by the rules of WriteOutput (output.h).
void WritePng(const Trajectory& trajectory, int scale, const std::string& path);

}  // namespace bistabil_plot

#endif  // BISTABIL_PLOT_RENDER_H
