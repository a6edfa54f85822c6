// What the companion tools share on their command lines: the version line, loading a
// trajectory with the diagnostics they all print, and a checked standard output.
#ifndef BISTABIL_TRAJECTORY_CLI_H
#define BISTABIL_TRAJECTORY_CLI_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trajectory.h"

namespace bistabil_trajectory {

// Exit statuses the tools share.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // unreadable or invalid input, or output that failed
inline constexpr int kExitUsage = 2;

// "PROGRAM VERSION", the project's version.
std::string VersionLine(const std::string& program);

// What every tool's command line takes: one TRAJECTORY operand ("-" for standard input),
// "--" to end the options, -h or --help, and --version.
struct CommonOptions {
    std::string trajectory = "FILE.txt";
    // Every TRAJECTORY operand, in order. More than one is an error unless this is set, before
    // parsing or by an option's handler.
    bool many_trajectories = false;
    std::vector<std::string> trajectories;
    bool help = false;
    bool version = false;
};

// A tool's own option: `arg` is argv[i], and the handler may advance `i` to take a value.
// Returns an error message, or nothing when the option was good.
using OptionHandler = std::function<std::optional<std::string>(std::string_view arg, int& i)>;

// Parses argv, handing every option that is not a common one to `own` (none: such an
// option is unknown). Returns an error message, or nothing when the arguments are good.
std::optional<std::string> ParseArguments(int argc, char** argv, CommonOptions& options,
                                          const OptionHandler& own = nullptr);

// The message an OptionHandler gives for an option it does not know.
std::string UnknownOption(std::string_view arg);

// Prints "PROGRAM: what" and the usage line to standard error; returns kExitUsage.
int UsageError(const std::string& program, const std::string& usage, const std::string& what);

// Answers --help (through print_help) or --version on a checked standard output, and
// returns the exit status; returns nothing when neither was asked for.
std::optional<int> AnswerHelpOrVersion(const std::string& program, const CommonOptions& options,
                                       const std::function<void()>& print_help);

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
