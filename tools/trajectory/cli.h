// What the companion tools share on their command lines: the version line, loading a
// trajectory with the diagnostics they all print, and a checked standard output.
#ifndef BISTABIL_TRAJECTORY_CLI_H
#define BISTABIL_TRAJECTORY_CLI_H

#include <optional>
#include <string>
#include <string_view>

#include "trajectory.h"

namespace bistabil_trajectory {

// Exit statuses the tools share.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // unreadable or invalid input, or output that failed
inline constexpr int kExitUsage = 2;

// "PROGRAM VERSION", the project's version.
std::string VersionLine(const std::string& program);

// Reads and parses `path` ("-" for standard input). On failure, prints to standard error
// either "PATH:LINE:COLUMN: what" or "PROGRAM: PATH: reason", and returns nothing.
std::optional<Trajectory> LoadTrajectory(const std::string& program, const std::string& path);

// Writes `bytes` to standard output and remembers why, if that failed, for
// FinishStandardOutput; stdio forgets the reason of a failed large write by the next flush.
// Returns whether all was written.
bool WriteStandardOutput(std::string_view bytes);

// Flushes standard output and checks that everything written to it arrived. On failure,
// prints "PROGRAM: write error: REASON" and returns kExitFailed; otherwise returns `status`.
int FinishStandardOutput(const std::string& program, int status);

}  // namespace bistabil_trajectory

#endif  // BISTABIL_TRAJECTORY_CLI_H
