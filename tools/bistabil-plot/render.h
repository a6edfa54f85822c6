// Drawing a trajectory as its space-time diagram: one row per generation, the first at the
// top, cell 0 at the left, a 1 dark and a 0 light.
#ifndef BISTABIL_PLOT_RENDER_H
#define BISTABIL_PLOT_RENDER_H

#include <stdexcept>
#include <string>

#include "trajectory.h"

namespace bistabil_plot {

using bistabil_trajectory::Trajectory;

// For the terminal: two generations to a text line, with the upper and lower half blocks of
// Unicode, in UTF-8. Each line holds one character per cell and ends in a line feed.
std::string RenderText(const Trajectory& trajectory);

// Writes a PNG with libpng, each cell `scale` by `scale` pixels, black for 1 and white for
// 0. The picture is written beside `path` and renamed onto it, so that a failure leaves
// whatever was at `path` before. Throws std::runtime_error with the reason.
void WritePng(const Trajectory& trajectory, int scale, const std::string& path);

}  // namespace bistabil_plot

#endif  // BISTABIL_PLOT_RENDER_H
