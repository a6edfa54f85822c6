// bistabil-stats: measures each generation of a trajectory file, tells when the run settled,
// and whether every generation follows from the one before under the majority rule.
#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "bistabil-stats/stats.h"
#include "cli/cli.h"
#include "cli/load_trajectory.h"
#include "cli/names_from.h"
#include "core/summary.h"
#include "platform/names.h"
#include "platform/terminal.h"

namespace {

constexpr char kProgram[] = "bistabil-stats";
constexpr char kUsage[] =
    "usage: bistabil-stats [--first N] [TRAJECTORY]\n"
    "       bistabil-stats --summary [--first N] TRAJECTORY...\n"
    "       bistabil-stats --summary [--first N] (--files0-from=F | --files-from=F)";

// Besides the exit statuses every tool shares: the file reads, but is not one run of the
// automaton.
constexpr int kExitRuleBroken = 3;

// The largest --first: the reader takes at most 16384 generations, so the last one, numbered
// from here, still fits an int.
constexpr int kLargestFirst = 1000000000;

// Read without an operand: the file bistabil writes in the folder it runs in.
constexpr char kDefaultTrajectory[] = "FILE.txt";

std::optional<int> ParseFirst(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > kLargestFirst) {
        return std::nullopt;
    }
    return value;
}

// What the command line asks for, besides the common options.
struct Options {
    bool summary = false;
    // The list named by --files0-from or --files-from, and how its names end.
    struct List {
        std::string option;
        std::string name;
        bistabil_cli::NamesFrom::Ends ends;
    };
    std::optional<List> list;
    std::optional<int> first;  // else by the file
};

// --files0-from or --files-from, whose names end as `ends` says. It allows many operands only
// to refuse them with its own words.
bistabil_cli::Option ListOption(std::string_view name, std::string_view ends_as,
                                bistabil_cli::NamesFrom::Ends ends, Options& options) {
    return bistabil_cli::Option{
        {name},
        "=F",
        "with --summary, summarize the files named in F, " + std::string(ends_as) +
            " (- for standard input)",
        [name, ends, &options](std::string_view value) -> std::optional<std::string> {
            options.list = {std::string(name), std::string(value), ends};
            return std::nullopt;
        }}
        .ManyOperands()
        .Needs({"--summary"}, std::string(name) + " needs --summary");
}

// The tool's own options, taken into `options`.
bistabil_cli::OptionTable OptionsInto(Options& options) {
    return {
        bistabil_cli::Option{{"--summary"},
                             "",
                             "instead, one line per file for many runs, then the totals",
                             bistabil_cli::SetFlag(options.summary)}
            .ManyOperands(),
        ListOption("--files0-from", "each name ended by a NUL", bistabil_cli::NamesFrom::Ends::kNul,
                   options)
            .Excludes({"--files-from"}, "only one list of names can be read"),
        ListOption("--files-from", "one name a line", bistabil_cli::NamesFrom::Ends::kLine,
                   options),
        {{"--first"},
         "N",
         "number the file's first line as generation N (default 1; 0 for 101 generations, as "
         "bistabil-seed --trajectory writes)",
         [&](std::string_view value) -> std::optional<std::string> {
             options.first = ParseFirst(value);
             if (!options.first) {
                 return bistabil_cli::QuotedForDiagnostic(value) + " is not a generation: 0 to " +
                        std::to_string(kLargestFirst);
             }
             return std::nullopt;
         }},
    };
}

std::string HelpText(const bistabil_cli::OptionTable& table) {
    return std::string(kUsage) +
           "\n\n"
           "Prints a table of a trajectory written by bistabil, one line per generation\n"
           "(generation, ones, density, walls, changed), then whether each generation\n"
           "follows from the one before under the majority rule, and when the run settled.\n\n" +
           bistabil_cli::OptionLines(
               table,
               {{"TRAJECTORY", "the file to read (default: FILE.txt; - for standard input)"}}) +
           "\n"
           "Exit status: 0 when the rule holds at every step, 3 when it is broken, 1 for\n"
           "an unreadable or invalid trajectory, 2 for a usage error.\n" +
           bistabil_cli::ManualLines({{"The columns and the rest", "bistabil-stats"},
                                      {"What it reads", "bistabil-trajectory", 5}});
}

// Writes each file's line as soon as the file is read, so that a thousand runs need no more
// memory than one. The totals open with the count of the files that could not be read, each
// told on standard error: the rest are of the runs read. The line is there at 0 too, so that
// the totals are always as many lines, which a reader can leave out by count.
int Summarize(const std::function<std::optional<std::string>()>& next_path,
              std::optional<int> first, bistabil_cli::StandardOutput& out,
              const bistabil_cli::NamesFrom* names = nullptr, long long unmatched = 0) {
    using namespace bistabil_cli;
    bistabil_core::SummaryTotals totals;
    long long not_read = unmatched;
    out.Write(bistabil_core::SummaryHeader("file"));
    while (const auto next = next_path()) {
        const std::string& path = *next;
        const auto trajectory = LoadTrajectory(kProgram, path);
        if (!trajectory) {
            ++not_read;
            continue;
        }
        const bistabil_core::RunMeasures run =
            bistabil_stats::Measures(bistabil_stats::ComputeStats(
                *trajectory, first.value_or(bistabil_stats::DefaultFirst(*trajectory))));
        totals.Add(run);
        out.Write(bistabil_core::FormatSummaryLine(path, run));
    }
    if (names != nullptr) not_read += names->refused();
    out.Write("# files not read " + std::to_string(not_read) + "\n");
    out.Write(bistabil_core::FormatSummaryTotals(totals));
    const bool failed = not_read > 0 || (names != nullptr && names->failed());
    const int status = failed                             ? kExitFailed
                       : totals.rule_holds != totals.runs ? kExitRuleBroken
                                                          : kExitOk;
    return out.Finish(status);
}

int Run(int argc, char** argv) {
    using namespace bistabil_cli;
    CommonOptions common;
    Options options;
    const OptionTable table = OptionsInto(options);
    StandardOutput out(kProgram);
    if (const auto status = Start(
            kProgram, kUsage, argc, argv, common, table, [&table] { return HelpText(table); },
            out)) {
        return *status;
    }
    if (options.list) {
        const Options::List& list = *options.list;
        if (common.has_operands()) {
            const std::string& first = common.trajectories.empty() ? common.unmatched.front()
                                                                   : common.trajectories.front();
            return UsageError(kProgram, kUsage,
                              "extra operand " + bistabil_cli::QuotedForDiagnostic(first) +
                                  ": file operands cannot be combined with " + list.option);
        }
        NamesFrom names(kProgram, list.name, list.ends);
        if (!names.Open()) return kExitFailed;
        return Summarize([&] { return names.Next(); }, options.first, out, &names);
    }
    if (options.summary) {
        if (!common.has_operands()) {
            return UsageError(kProgram, kUsage, "--summary needs the files to summarize");
        }
        ReportUnmatched(kProgram, common);
        std::size_t next = 0;
        return Summarize(
            [&]() -> std::optional<std::string> {
                if (next == common.trajectories.size()) return std::nullopt;
                return common.trajectories[next++];
            },
            options.first, out, nullptr, static_cast<long long>(common.unmatched.size()));
    }

    if (ReportUnmatched(kProgram, common)) return kExitFailed;
    const auto trajectory = LoadTrajectory(kProgram, common.trajectory(kDefaultTrajectory));
    if (!trajectory) return kExitFailed;
    bistabil_stats::Stats stats = bistabil_stats::ComputeStats(
        *trajectory, options.first.value_or(bistabil_stats::DefaultFirst(*trajectory)));
    stats.numbered_as_seed = !options.first && stats.first == 0;
    out.Write(bistabil_stats::FormatReport(stats));
    return out.Finish(stats.rule_broken_at == 0 ? kExitOk : kExitRuleBroken);
}

}  // namespace

BISTABIL_TOOL_MAIN(kProgram, Run)
