// bistabil-stats: measures each generation of a trajectory file, tells when the run settled,
// and whether every generation follows from the one before under the majority rule.
#include <csignal>
#include <string>

#include "cli.h"
#include "stats.h"

namespace {

constexpr char kProgram[] = "bistabil-stats";
constexpr char kUsage[] = "usage: bistabil-stats [TRAJECTORY]";

// Beside the shared statuses: the file reads, but is not one run of the automaton.
constexpr int kExitRuleBroken = 3;

std::string HelpText() {
    return std::string(kUsage) +
           "\n\n"
           "Prints a table of a trajectory written by bistabil, one line per generation:\n"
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
    using namespace bistabil_cli;
#ifdef SIGXFSZ
    // A file-size limit is then a write error with its reason, not a silent death.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CommonOptions options;
    if (const auto error = ParseArguments(argc, argv, options)) {
        return UsageError(kProgram, kUsage, *error);
    }
    StandardOutput out(kProgram);
    if (const auto status = AnswerHelpOrVersion(kProgram, options, HelpText, out)) return *status;

    const auto trajectory = LoadTrajectory(kProgram, options.trajectory);
    if (!trajectory) return kExitFailed;
    const bistabil_stats::Stats stats = bistabil_stats::ComputeStats(*trajectory);
    out.Write(bistabil_stats::FormatReport(stats));
    return out.Finish(stats.rule_broken_at == 0 ? kExitOk : kExitRuleBroken);
}
