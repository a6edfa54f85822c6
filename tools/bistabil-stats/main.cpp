// bistabil-stats: measures each generation of a trajectory file, tells when the run settled,
// and whether every generation follows from the one before under the majority rule.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli.h"
#include "stats.h"
#include "summary.h"

namespace {

constexpr char kProgram[] = "bistabil-stats";
constexpr char kUsage[] =
    "usage: bistabil-stats [--first N] [TRAJECTORY]\n"
    "       bistabil-stats --summary [--first N] TRAJECTORY...";

// Beside the shared statuses: the file reads, but is not one run of the automaton.
constexpr int kExitRuleBroken = 3;

// Past this, a file's last generation would not fit an int.
constexpr int kLargestFirst = 1000000000;

std::optional<int> ParseFirst(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > kLargestFirst) {
        return std::nullopt;
    }
    return value;
}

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
           "  --first N        number the file's first line as generation N (default 1,\n"
           "                   as in bistabil's FILE.txt; 0 for bistabil-seed --trajectory)\n"
           "  -h, --help       show this help\n"
           "  --version        show the version\n\n"
           "Exit status: 0 when the rule holds at every step, 3 when it is broken, 1 for\n"
           "an unreadable or invalid trajectory (with --summary: any of them, the others\n"
           "still summarized), 2 for a usage error.\n";
}

// Each file's line as it is read, so that a thousand runs need no more memory than one.
int Summarize(const std::vector<std::string>& paths, int first, bistabil_cli::StandardOutput& out) {
    using namespace bistabil_cli;
    bistabil_core::SummaryTotals totals;
    bool unreadable = false;
    out.Write(bistabil_core::SummaryHeader("file"));
    for (const std::string& path : paths) {
        const auto trajectory = LoadTrajectory(kProgram, path);
        if (!trajectory) {
            unreadable = true;
            continue;
        }
        const bistabil_core::RunMeasures run =
            bistabil_stats::Measures(bistabil_stats::ComputeStats(*trajectory, first));
        totals.Add(run);
        out.Write(bistabil_core::FormatSummaryLine(path, run));
    }
    out.Write(bistabil_core::FormatSummaryTotals(totals));
    const int status = unreadable                         ? kExitFailed
                       : totals.rule_holds != totals.runs ? kExitRuleBroken
                                                          : kExitOk;
    return out.Finish(status);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bistabil_cli;
    TreatFileSizeLimitAsWriteError();
    CommonOptions options;
    bool summary = false;
    int first = 1;
    const auto own = [&](OptionArgument& option) -> std::optional<std::string> {
        if (option.name() == "--first") {
            const auto value = option.TakeValue();
            if (!value) return "option '--first' needs a number N";
            const auto number = ParseFirst(*value);
            if (!number) {
                return "'" + std::string(*value) + "' is not a generation: 0 to " +
                       std::to_string(kLargestFirst);
            }
            first = *number;
            return std::nullopt;
        }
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
        return Summarize(options.trajectories, first, out);
    }

    const auto trajectory = LoadTrajectory(kProgram, options.trajectory());
    if (!trajectory) return kExitFailed;
    const bistabil_stats::Stats stats = bistabil_stats::ComputeStats(*trajectory, first);
    out.Write(bistabil_stats::FormatReport(stats));
    return out.Finish(stats.rule_broken_at == 0 ? kExitOk : kExitRuleBroken);
}
