// bistabil-stats: measures each generation of a trajectory file, tells when the run settled,
// and whether every generation follows from the one before under the majority rule.
#include <iostream>
#include <string>

#include "cli.h"
#include "stats.h"

namespace {

constexpr char kProgram[] = "bistabil-stats";
constexpr char kUsage[] = "usage: bistabil-stats [TRAJECTORY]";

// Beside the shared statuses: the file reads, but is not one run of the automaton.
constexpr int kExitRuleBroken = 3;

void PrintHelp() {
    std::cout << kUsage << "\n\n"
              << "Prints a table of a trajectory written by bistabil, one line per generation:\n"
                 "generation, ones, density (ones / width), walls (neighbours that differ,\n"
                 "around the ring) and changed (cells unlike the previous generation, nan on\n"
                 "the first line), then '#' lines telling whether each generation follows from\n"
                 "the one before under the majority rule and when the run settled.\n\n"
                 "  TRAJECTORY       the file to read (default: FILE.txt; - for standard input)\n"
                 "  -h, --help       show this help\n"
                 "  --version        show the version\n\n"
                 "Exit status: 0 when the rule holds at every step, 3 when it is broken, 1 for\n"
                 "an unreadable or invalid trajectory, 2 for a usage error.\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bistabil_trajectory;
    CommonOptions options;
    if (const auto error = ParseArguments(argc, argv, options)) {
        return UsageError(kProgram, kUsage, *error);
    }
    if (const auto status = AnswerHelpOrVersion(kProgram, options, PrintHelp)) return *status;

    const auto trajectory = LoadTrajectory(kProgram, options.trajectory);
    if (!trajectory) return kExitFailed;
    const bistabil_stats::Stats stats = bistabil_stats::ComputeStats(*trajectory);
    WriteStandardOutput(bistabil_stats::FormatReport(stats));
    return FinishStandardOutput(kProgram, stats.rule_broken_at == 0 ? kExitOk : kExitRuleBroken);
}
