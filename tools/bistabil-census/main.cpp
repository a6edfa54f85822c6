// bistabil-census: every run that bistabil makes in a window of seconds, or in all of them,
// counted without writing one file: how the runs settle and where their density ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "census.h"
#include "cli.h"
#include "fast.h"
#include "run_options.h"
#include "runs.h"
#include "summary.h"
#include "terminal.h"
#include "unix_time.h"

namespace {

using namespace bistabil_census;
using bistabil_core::kMsvcrtPeriod;

constexpr char kProgram[] = "bistabil-census";
constexpr char kUsage[] =
    "usage: bistabil-census [--generator glibc|msvcrt]\n"
    "                       (--from TIME --to TIME | --all)\n"
    "                       [--where CONDITION] [--each | --table NAME]";

// --each writes a line for every second: past ten million lines, the tables say in a screen
// what the lines would, unless --where keeps fewer.
constexpr std::int64_t kMostEach = 10000000;

// A census this long shows its progress on a terminal.
constexpr std::uint64_t kLongCensus = std::uint64_t{1} << 24;

struct Options {
    std::optional<Generator> generator;
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    bool all = false;
    bool each = false;
    std::optional<Condition> where;
    std::optional<Table> table;
};

// The tool's own options, taken into `options`.
bistabil_cli::OptionTable OptionsInto(Options& options) {
    using bistabil_cli::SetFlag;
    using bistabil_cli::TimeOption;
    return {
        bistabil_cli::GeneratorOption("glibc (Linux) or msvcrt (Windows); default: this platform's",
                                      options.generator),
        TimeOption("--from", "the first second of the window", options.from),
        TimeOption("--to", "the last second", options.to, bistabil_cli::DayEnd::kLast),
        {{"--all"}, "", "every second a seed can come from, 0 to 2^32-1", SetFlag(options.all)},
        {{"--where"},
         "CONDITION",
         "count only the runs that CONDITION selects, such as " +
             bistabil_cli::ShellQuoted("first_ones >= 30 and settled_from >= 5"),
         [&options](std::string_view value) -> std::optional<std::string> {
             std::string error;
             options.where = Condition::Parse(value, error);
             if (!options.where) return error;
             return std::nullopt;
         },
         "join the conditions with 'and'"},
        {{"--each"},
         "",
         "instead, one line per second, for at most " + std::to_string(kMostEach) +
             " seconds without --where",
         SetFlag(options.each)},
        {{"--table"},
         "NAME",
         "only that table, under a line of its column names: " + TableNames() +
             " (joint with a blank line after each first_ones, as gnuplot's grid)",
         [&options](std::string_view value) -> std::optional<std::string> {
             options.table = TableNamed(value);
             if (!options.table) {
                 return bistabil_cli::QuotedForDiagnostic(value) +
                        " is not a table: " + TableNames();
             }
             return std::nullopt;
         }},
    };
}

std::string HelpText(const bistabil_cli::OptionTable& table) {
    return std::string(kUsage) +
           "\n\n"
           "Counts every run that bistabil makes when started in a second of the window,\n"
           "without writing a file, in tab-separated tables: the outcomes, then histograms\n"
           "of the settling generation, of the ones and of the walls.\n\n" +
           bistabil_cli::OptionLines(table) + "\n" + bistabil_cli::kTimeHelp +
           " CONDITION joins COLUMN OP VALUE by and; OP is one of\n"
           "= != < <= > >=; VALUE a number (nan too, for settled_from), a TIME for second,\n"
           "or a word of rule and settled; the columns:\n" +
           bistabil_cli::Wrapped(ConditionColumns() + ".") +
           "Exit status: 0 when the census was written, 1 when standard output could not be\n"
           "written, 2 for a usage error.\n" +
           bistabil_cli::ManualLines({{"The tables and the rest", "bistabil-census"}});
}

// What the census is of, as its first '#' lines say.
std::string Heading(Generator generator, const Plan& plan, const Condition& where) {
    const Window& window = plan.window;
    std::string out =
        "# bistabil-census: generator " + std::string(bistabil_core::GeneratorName(generator)) +
        ", seconds " + std::to_string(window.from) + " to " + std::to_string(window.to) + " (" +
        bistabil_cli::FormatUtc(window.from) + " to " + bistabil_cli::FormatUtc(window.to) + "), " +
        std::to_string(window.size()) + (window.size() == 1 ? " run\n" : " runs\n");
    if (generator == Generator::kMsvcrt) {
        const auto runs = static_cast<long long>(plan.simulated.size());
        out += "# msvcrt: " + std::to_string(runs) +
               " distinct runs, one for each residue of the second modulo " +
               std::to_string(kMsvcrtPeriod) +
               ", each weighted by the seconds of the window that share it: ";
        const auto size = static_cast<long long>(window.size());
        const long long weight = size / kMsvcrtPeriod;
        const long long heavier = size % kMsvcrtPeriod;
        if (!plan.folded) {
            out += "1 each\n";
        } else if (heavier == 0) {
            out += std::to_string(weight) + " each\n";
        } else {
            out += std::to_string(heavier) + " of " + std::to_string(weight + 1) + ", " +
                   std::to_string(runs - heavier) + " of " + std::to_string(weight) + "\n";
        }
    }
    if (!where.SelectsAll()) out += "# where " + where.text() + "\n";
    return out;
}

void ShowProgress(std::uint64_t done, std::uint64_t total) {
    bistabil_cli::ShowProgress(kProgram, "simulated", done, total);
}

int Tables(Generator generator, const Plan& plan, const Options& options,
           bistabil_cli::StandardOutput& out) {
    const bool show_progress =
        plan.simulated.size() >= kLongCensus && bistabil_platform::IsTerminal(stderr);
    const Condition where = options.where.value_or(Condition());
    const Tally tally =
        Count(generator, plan, bistabil_core::Cores(),
              show_progress ? bistabil_core::Progress(ShowProgress) : nullptr, where);
    if (show_progress) std::fputs("\n", stderr);
    out.Write(options.table ? FormatTable(*options.table, tally)
                            : FormatTables(Heading(generator, plan, where), tally));
    return out.Finish(bistabil_cli::kExitOk);
}

// The lines come out in order, each block's written once its batch is done.
int Each(Generator generator, const Plan& plan, const Condition& where,
         bistabil_cli::StandardOutput& out) {
    constexpr std::int64_t kSmallBlock = std::int64_t{1} << 14;
    const unsigned threads = bistabil_core::Cores();
    out.Write(Heading(generator, plan, where));
    out.Write(bistabil_core::SummaryHeader("second"));
    std::vector<bistabil_core::SummaryTotals> totals(threads);
    const bool whole = bistabil_core::ShareInOrder<std::string>(
        plan.window, threads, kSmallBlock,
        [&](unsigned worker, std::string& text, std::int64_t first, std::int64_t last) {
            EachLines(generator, first, last, where, text, totals[worker]);
        },
        [&](const std::string& text) { return out.Write(text); });
    if (!whole) return out.Finish(bistabil_cli::kExitOk);
    bistabil_core::SummaryTotals total;
    for (const auto& mine : totals) total.Merge(mine);
    out.Write(bistabil_core::FormatSummaryTotals(total));
    return out.Finish(bistabil_cli::kExitOk);
}

// msvcrt's window folded: each distinct run once, then, period by period, the seconds of the
// window whose run the condition selects, in order. Only the periods that the comparisons of
// the second reach are visited, and in each only the selected runs: the cost is the lines'.
int EachFolded(const Plan& plan, const Condition& where, bistabil_cli::StandardOutput& out) {
    const std::int64_t start = plan.window.from;
    std::vector<std::string> runs(static_cast<std::size_t>(kMsvcrtPeriod));
    std::vector<RunMeasures> measures(runs.size());
    std::vector<char> selected(runs.size());
    const bistabil_core::BlockWork work = [&](unsigned, std::int64_t first, std::int64_t last) {
        for (std::int64_t second = first; second <= last; ++second) {
            const RunMeasures run = MeasureSecond(Generator::kMsvcrt, second);
            if (!where.MatchesRun(run)) continue;
            const auto offset = static_cast<std::size_t>(second - start);
            selected[offset] = 1;
            measures[offset] = run;
            // The line but for its second.
            runs[offset] = bistabil_core::FormatSummaryLine("", run);
        }
    };
    bistabil_core::ShareBlocks(plan.simulated, bistabil_core::Cores(), work, nullptr, plan.Block());
    std::vector<std::int64_t> offsets;  // of the selected runs from the window's start
    for (std::size_t offset = 0; offset < selected.size(); ++offset) {
        if (selected[offset] != 0) offsets.push_back(static_cast<std::int64_t>(offset));
    }
    out.Write(Heading(Generator::kMsvcrt, plan, where));
    out.Write(bistabil_core::SummaryHeader("second"));
    bistabil_core::SummaryTotals total;
    std::string text;
    const SecondSpan& span = where.Seconds();
    const std::int64_t from = std::max(plan.window.from, span.from);
    const std::int64_t to = std::min(plan.window.to, span.to);
    const std::int64_t first_period = start + (from - start) / kMsvcrtPeriod * kMsvcrtPeriod;
    for (std::int64_t period = first_period; from <= to && period <= to; period += kMsvcrtPeriod) {
        for (auto at = std::lower_bound(offsets.begin(), offsets.end(), from - period);
             at != offsets.end() && period + *at <= to; ++at) {
            const std::int64_t second = period + *at;
            if (!span.Has(second)) continue;
            const auto offset = static_cast<std::size_t>(*at);
            total.Add(measures[offset]);
            bistabil_core::AppendNumber(text, second);
            text += runs[offset];
            if (text.size() >= (std::size_t{1} << 20)) {
                if (!out.Write(text)) return out.Finish(bistabil_cli::kExitOk);
                text.clear();
            }
        }
    }
    out.Write(text);
    out.Write(bistabil_core::FormatSummaryTotals(total));
    return out.Finish(bistabil_cli::kExitOk);
}

int Run(int argc, char** argv) {
    using namespace bistabil_cli;
    CommonOptions common;
    common.many_trajectories = true;
    Options options;
    const OptionTable table = OptionsInto(options);
    if (const auto error = ParseArguments(argc, argv, common, table)) {
        return UsageError(kProgram, kUsage, *error);
    }
    StandardOutput out(kProgram);
    if (const auto status = AnswerHelpOrVersion(
            kProgram, common, [&table] { return HelpText(table); }, out)) {
        return *status;
    }

    if (!common.trajectories.empty()) {
        return UsageError(kProgram, kUsage,
                          bistabil_cli::QuotedForDiagnostic(common.trajectories.front()) +
                              ": the census reads no file");
    }
    if (options.all && (options.from || options.to)) {
        return UsageError(kProgram, kUsage, "--all counts every second: no --from or --to");
    }
    if (!options.all && (!options.from || !options.to)) {
        return UsageError(kProgram, kUsage, "give the window: --from and --to, or --all");
    }
    const Window window =
        options.all ? bistabil_core::kEverySecond : Window{*options.from, *options.to};
    if (const auto fault = bistabil_core::WindowFault(window)) {
        return UsageError(kProgram, kUsage, *fault);
    }
    if (options.each && options.table) {
        return UsageError(kProgram, kUsage, "--each prints lines, not tables: no --table");
    }
    const Generator generator = options.generator.value_or(bistabil_core::NativeGenerator());
    if (options.each && !options.where && window.to - window.from >= kMostEach) {
        std::string message = "--each prints a line a second: at most " +
                              std::to_string(kMostEach) + " seconds, not " +
                              std::to_string(window.size()) +
                              "; choose the runs with --where, or narrow the window";
        if (generator == Generator::kMsvcrt) {
            message += " (--from 0 --to " + std::to_string(kMsvcrtPeriod - 1) +
                       " holds every distinct msvcrt run)";
        }
        return UsageError(kProgram, kUsage, message);
    }
    WarnOfAnUntakenKernel(kProgram);
    const Plan plan = PlanFor(generator, window);
    const Condition where = options.where.value_or(Condition());
    for (const std::string& note : where.Notes()) bistabil_cli::ReportError(kProgram, note);
    if (!options.each) return Tables(generator, plan, options, out);
    return plan.folded ? EachFolded(plan, where, out) : Each(generator, plan, where, out);
}

}  // namespace

BISTABIL_TOOL_MAIN(kProgram, Run)
