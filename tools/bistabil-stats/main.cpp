// bistabil-stats: measures each generation of a trajectory file, tells when the run settled,
// and whether every generation follows from the one before under the majority rule.
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "stats.h"

namespace {

constexpr char kProgram[] = "bistabil-stats";
constexpr char kUsage[] =
    "usage: bistabil-stats [TRAJECTORY]\n"
    "       bistabil-stats --summary TRAJECTORY...";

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
           "  --summary        instead, one line per file for many runs: file, width,\n"
           "                   generations, rule, settled, settled from, density and walls\n"
           "                   of the first and the last generation; then the totals\n"
           "  -h, --help       show this help\n"
           "  --version        show the version\n\n"
           "Exit status: 0 when the rule holds at every step, 3 when it is broken, 1 for\n"
           "an unreadable or invalid trajectory (with --summary: any of them, the others\n"
           "still summarized), 2 for a usage error.\n";
}

// Each file's line as it is read, so that a thousand runs need no more memory than one.
int Summarize(const std::vector<std::string>& paths, bistabil_cli::StandardOutput& out) {
    using namespace bistabil_cli;
    bistabil_stats::SummaryTotals totals;
    bool unreadable = false;
    out.Write(bistabil_stats::kSummaryHeader);
    for (const std::string& path : paths) {
        const auto trajectory = LoadTrajectory(kProgram, path);
        if (!trajectory) {
            unreadable = true;
            continue;
        }
        const bistabil_stats::Stats stats = bistabil_stats::ComputeStats(*trajectory);
        totals.Add(stats);
        out.Write(bistabil_stats::FormatSummaryLine(path, stats));
    }
    out.Write(bistabil_stats::FormatSummaryTotals(totals));
    const int status = unreadable                         ? kExitFailed
                       : totals.rule_holds != totals.runs ? kExitRuleBroken
                                                          : kExitOk;
    return out.Finish(status);
}

int Run(int argc, char** argv) {
    using namespace bistabil_cli;
    TreatFileSizeLimitAsWriteError();
    TreatBrokenPipeAsWriteError();
    CommonOptions options;
    bool summary = false;
    const auto own = [&](OptionArgument& option) -> std::optional<std::string> {
        if (option.name() != "--summary") return UnknownOption(option.name());
        summary = options.many_trajectories = true;
        return std::nullopt;
    };
    if (const auto error = ParseArguments(argc, argv, options, own)) {
        return UsageError(kProgram, kUsage, *error);
    }
    StandardOutput out(kProgram);
    if (const auto status = AnswerHelpOrVersion(kProgram, options, HelpText, out)) return *status;
    if (summary) {
        if (options.trajectories.empty()) {
            return UsageError(kProgram, kUsage, "--summary needs the files to summarize");
        }
        return Summarize(options.trajectories, out);
    }

    const auto trajectory = LoadTrajectory(kProgram, options.trajectory());
    if (!trajectory) return kExitFailed;
    const bistabil_stats::Stats stats = bistabil_stats::ComputeStats(*trajectory);
    out.Write(bistabil_stats::FormatReport(stats));
    return out.Finish(stats.rule_broken_at == 0 ? kExitOk : kExitRuleBroken);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return bistabil_cli::MemoryExhausted(kProgram);
    }
}
