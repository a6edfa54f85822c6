// A trajectory as the tools that read one load it, with the diagnostics they all print.
#ifndef BISTABIL_CLI_LOAD_TRAJECTORY_H
#define BISTABIL_CLI_LOAD_TRAJECTORY_H

#include <optional>
#include <string>

#include "trajectory/trajectory.h"

namespace bistabil_cli {

// Reads and parses `path` ("-" for standard input). On failure, prints to standard error
// either "PATH:LINE:COLUMN: what" or "PROGRAM: PATH: reason", PATH as NameForDiagnostic shows
// it, and returns nothing.
std::optional<bistabil_trajectory::Trajectory> LoadTrajectory(const std::string& program,
                                                              const std::string& path);

}  // namespace bistabil_cli

#endif  // BISTABIL_CLI_LOAD_TRAJECTORY_H
