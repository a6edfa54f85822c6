// bistabil-stats: measures each generation of a trajectory file, tells when the run settled,
// and whether every generation follows from the one before under the majority rule.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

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

int UsageError(const std::string& what) {
    std::cerr << kProgram << ": " << what << '\n' << kUsage << '\n';
    return bistabil_trajectory::kExitUsage;
}

struct Options {
    std::string trajectory = "FILE.txt";
    bool help = false;
    bool version = false;
};

// Returns an error message, or nothing when the arguments are good.
std::optional<std::string> ParseArguments(int argc, char** argv, Options& options) {
    bool have_trajectory = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
            if (have_trajectory) return "more than one trajectory: '" + std::string(arg) + "'";
            options.trajectory = arg;
            have_trajectory = true;
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            return "unknown option '" + std::string(arg) + "'";
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bistabil_trajectory;
    Options options;
    if (const auto error = ParseArguments(argc, argv, options)) return UsageError(*error);
    if (options.help || options.version) {
        if (options.help) {
            PrintHelp();
        } else {
            std::cout << VersionLine(kProgram) << '\n';
        }
        return FinishStandardOutput(kProgram, kExitOk);
    }

    const auto trajectory = LoadTrajectory(kProgram, options.trajectory);
    if (!trajectory) return kExitFailed;
    const bistabil_stats::Stats stats = bistabil_stats::ComputeStats(*trajectory);
    WriteStandardOutput(bistabil_stats::FormatReport(stats));
    return FinishStandardOutput(kProgram, stats.rule_broken_at == 0 ? kExitOk : kExitRuleBroken);
}
