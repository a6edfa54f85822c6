// bistabil-census: every run that bistabil makes in a window of seconds, or in all of them,
// counted without writing one file: how the runs settle and where their density ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bistabil-census/census.h"
#include "cli/cli.h"
#include "cli/run_options.h"
#include "cli/unix_time.h"
#include "core/ring.h"
#include "core/runs.h"
#include "core/summary.h"
#include "platform/terminal.h"

namespace {

using namespace bistabil_census;
using bistabil_core::kMsvcrtPeriod;

// Counts the runs of a generator over a window of seconds, or every uniform row, and writes tables
// or one line per second. Run parses into Options, settles the window and the generator, and
// narrows the plan by the condition; from there control goes to Tables, Each or UniformTables. A
// missing plan means that the condition keeps no second of the window, and it still gives a
// heading and empty results. Tables and Each end the progress line before their last writes.
// Standard output goes through one StandardOutput, whose Finish gives the exit status.
constexpr char kProgram[] = "bistabil-census";
// Printed with usage errors and at the head of the help. It is written by hand, while the option
// lines of the help come from the table in OptionsInto, so a change of the options there has to be
// made here too.
constexpr char kUsage[] =
    "usage: bistabil-census [--generator glibc|msvcrt]\n"
    "                       (--from TIME --to TIME | --all)\n"
    "                       [--where CONDITION] [--each | --table NAME]\n"
    "                       [--against uniform]\n"
    "       bistabil-census --generator uniform [--all] [--where CONDITION]\n"
    "                       [--table NAME] [--against uniform]";

// --each writes a line for every second: past ten million lines, the tables say in a screen
// what the lines would, unless --where keeps fewer.
constexpr std::int64_t kMostEach = 10000000;

// Neither --all nor the two ends of a window.
constexpr char kGiveTheWindow[] = "give the window: --from and --to, or --all";

// A census this long shows its progress on a terminal.
constexpr std::uint64_t kLongCensus = std::uint64_t{1} << 24;

// Filled by the callbacks of OptionsInto while the command line is read. An empty optional means
// that the option was not given: Run then takes the native generator and a condition that selects
// every run, and Write prints all the tables.
struct Options {
    std::optional<Generator> generator;
    bool uniform = false;  // every row of 50 cells once, in place of a generator's
    bool against = false;
    // Set together with `to` or not at all, since --from and --to each need the other; Run relies
    // on it when it tests `from` alone and then reads both. Both ends belong to the window.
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
    // The callbacks keep references into `options`, so it must outlive the table. The Needs and
    // Excludes rules made here carry combinations that Run does not check again, such as --each
    // with --table.
    return {
        {{"--generator"},
         "NAME",
         "glibc (Linux) or msvcrt (Windows), default: this platform's; or uniform, every row "
         "of 50 cells once, counted exactly",
         [&options](std::string_view value) -> std::optional<std::string> {
             // Both fields are assigned on each call, so a value leaves nothing behind of an
             // earlier one. "uniform" is no generator's name to Run: it looks at `uniform` first
             // and never reaches the default generator.
             options.uniform = value == "uniform";
             options.generator = bistabil_core::GeneratorNamed(value);
             if (!options.generator && !options.uniform) {
                 return bistabil_cli::QuotedForDiagnostic(value) +
                        " is not a generator: glibc, msvcrt or uniform";
             }
             return std::nullopt;
         }},
        TimeOption("--from", "the first second of the window", options.from)
            .Needs({"--to"}, kGiveTheWindow),
        TimeOption("--to", "the last second", options.to, bistabil_cli::DayEnd::kLast)
            .Needs({"--from"}, kGiveTheWindow),
        bistabil_cli::Option{
            {"--all"}, "", "every second a seed can come from, 0 to 2^32-1", SetFlag(options.all)}
            .Excludes({"--from", "--to"}, "--all counts every second: no --from or --to"),
        {{"--where"},
         "CONDITION",
         "count only the runs that CONDITION selects, such as " +
             bistabil_cli::ShellQuoted("first_ones >= 30 and settled_from >= 5"),
         [&options](std::string_view value) -> std::optional<std::string> {
             std::string error;
             // Parse gives nothing for a malformed condition and puts the reason in `error`, which
             // becomes the option's own diagnostic. An empty `where` therefore means that no
             // --where was given, not that one failed.
             options.where = Condition::Parse(value, error);
             if (!options.where) return error;
             return std::nullopt;
         },
         "join the conditions with 'and'"},
        bistabil_cli::Option{{"--each"},
                             "",
                             "instead, one line per second, for at most " +
                                 std::to_string(kMostEach) + " seconds without --where",
                             SetFlag(options.each)}
            .Excludes({"--against"}, "--against compares tables, and --each prints lines: not both")
            .Excludes({"--table"}, "--each prints lines, not tables: no --table"),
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
        {{"--against"},
         "uniform",
         "beside each table, the runs that as many uniform rows would give, the residuals, "
         "and a chi-square test",
         [&options](std::string_view value) -> std::optional<std::string> {
             if (value != "uniform") {
                 return bistabil_cli::QuotedForDiagnostic(value) +
                        " is nothing to compare with: uniform is";
             }
             options.against = true;
             return std::nullopt;
         }},
    };
}

// Takes the finished table, so that the option lines are those that the parser uses; the column
// list likewise comes from ConditionColumns.
std::string HelpText(const bistabil_cli::OptionTable& table) {
    return std::string(kUsage) +
           "\n\n"
           "Counts every run that bistabil makes when started in a second of the window,\n"
           "without writing a file, in tab-separated tables: the outcomes, then histograms\n"
           "of the settling generation, of the ones and of the walls. --generator uniform\n"
           "counts every row of 50 cells once instead, exactly; --against uniform sets a\n"
           "census beside those rows, with a chi-square test after each table.\n\n" +
           bistabil_cli::OptionLines(table) + "\n" + bistabil_cli::kTimeHelp +
           " CONDITION joins COLUMN OP VALUE by and; OP is one of\n"
           "= != < <= > >=; VALUE a number (nan too, for settled_from), a TIME for second,\n"
           "or a word of rule and settled; the columns:\n" +
           bistabil_cli::Wrapped(ConditionColumns() + ".") +
           "Exit status: 0 when the census was written, 1 when standard output could not be\n"
           "written, 2 for a usage error.\n" +
           bistabil_cli::ManualLines({{"The tables and the rest", "bistabil-census"}});
}

std::string Seconds(const Window& window) {
    return "seconds " + std::to_string(window.from) + " to " + std::to_string(window.to) + " (" +
           bistabil_cli::FormatUtc(window.from) + " to " + bistabil_cli::FormatUtc(window.to) + ")";
}

// What the census is of, as its first '#' lines say: the window given, or the seconds of it
// that the comparisons of the second keep, `plan`'s, none where there is no plan.
std::string Heading(Generator generator, const Window& given, const std::optional<Plan>& plan,
                    const Condition& where, bool distinct) {
    // Each line added below starts with '#' and ends with a newline, so that a reader of the
    // tables can skip the heading as comments.
    std::string out = "# bistabil-census: generator " +
                      std::string(bistabil_core::GeneratorName(generator)) + ", ";
    // With no plan there is no narrowed window to name, so the window given is shown with 0 runs.
    if (!plan) {
        out += Seconds(given) + ", 0 runs: the comparisons of the second keep none of them\n";
    } else {
        const Window& window = plan->window;
        out += Seconds(window) + ", " + std::to_string(window.size()) +
               (window.size() == 1 ? " run\n" : " runs\n");
        // Only a change of the ends is told here. Seconds excluded from the middle leave both ends
        // as they were, and show only in the line of the condition at the end.
        if (window.from != given.from || window.to != given.to) {
            out += "# narrowed by the comparisons of the second from the window given, " +
                   Seconds(given) + "\n";
        }
    }
    if (generator == Generator::kMsvcrt && plan) {
        const Window& window = plan->window;
        const auto runs = static_cast<long long>(plan->simulated.size());
        out += "# msvcrt: " + std::to_string(runs) +
               " distinct runs, one for each residue of the second modulo " +
               std::to_string(kMsvcrtPeriod);
        // The weights follow from the window's size alone. With a period P and a window of 2P + 5
        // seconds, weight is 2 and heavier is 5: five residues occur three times and the other P -
        // 5 twice, and 5 * 3 + (P - 5) * 2 gives back 2P + 5.
        const auto size = static_cast<long long>(window.size());
        const long long weight = size / kMsvcrtPeriod;
        const long long heavier = size % kMsvcrtPeriod;
        if (distinct) {
            out += ", each counted once against uniform rows, which are all distinct\n";
        } else {
            out += ", each weighted by the seconds of the window that share it: ";
            // An unfolded plan has no two seconds sharing a run, so the division above is not
            // used: for a window shorter than the period it would give a weight of 0.
            if (!plan->folded) {
                out += "1 each\n";
            } else if (heavier == 0) {
                out += std::to_string(weight) + " each\n";
            } else {
                out += std::to_string(heavier) + " of " + std::to_string(weight + 1) + ", " +
                       std::to_string(runs - heavier) + " of " + std::to_string(weight) + "\n";
            }
        }
    }
    if (!where.SelectsAll()) out += "# where " + where.text() + "\n";
    return out;
}

std::string UniformHeading(const Condition& where) {
    // The shift is made in long long: 2^50 is 1125899906842624, far beyond a 32-bit int.
    std::string out = "# bistabil-census: generator uniform, every row of " +
                      std::to_string(kCells) + " cells once, 2^" + std::to_string(kCells) + " = " +
                      std::to_string(1LL << kCells) + " runs\n";
    if (!where.SelectsAll()) out += "# where " + where.text() + "\n";
    return out;
}

// The progress of a long census on a terminal; where the lines of --each go to that terminal
// too, the progress line is wiped before each of their writes.
class ProgressLine {
  public:
    // Keeps only the two flags and no reference to the plan. Each passes a plain Plan, which
    // becomes a temporary optional that is gone once the constructor returns.
    explicit ProgressLine(const std::optional<Plan>& plan)
        : shown_(plan && plan->simulated.size() >= kLongCensus &&
                 bistabil_platform::IsTerminal(stderr)),
          wipe_(shown_ && bistabil_platform::IsTerminal(stdout)) {}

    // An empty Progress stands for no display. The callback captures nothing, so it does not
    // depend on this object's lifetime.
    bistabil_core::Progress progress() const {
        if (!shown_) return nullptr;
        return [](std::uint64_t done, std::uint64_t total) {
            bistabil_cli::ShowProgress(kProgram, "simulated", done, total);
        };
    }
    void BeforeWrite() const {
        // Goes back to the start of the line, covers it with blanks and goes back again, so that
        // the lines of --each start on a clear row. With standard output redirected the two never
        // meet, and nothing is wiped.
        if (wipe_)
            std::fputs("\r                                                            \r", stderr);
    }
    void End() const {
        // Leaves the progress line with a newline, so that what comes next on the terminal, such
        // as the chi-square line of --table, does not run into it.
        if (shown_) std::fputs("\n", stderr);
    }

  private:
    // Must stay declared before `wipe_`: members are initialised in the order of declaration, and
    // `wipe_` is computed from this one.
    bool shown_;
    bool wipe_;
};

// The tables, and with `against`, the uniform rows, the chi-square lines: after each table,
// or on standard error beside a --table that is read as it is.
int Write(const std::string& heading, const Tally& tally, const Tally* against,
          const Options& options, bistabil_cli::StandardOutput& out) {
    // Only this branch uses the heading. With --table the output starts at the column names, so
    // that a program can read it as it is.
    if (!options.table) {
        out.Write(FormatTables(heading, tally, against));
        return out.Finish(bistabil_cli::kExitOk);
    }
    out.Write(FormatTable(*options.table, tally, against));
    if (against) std::fputs(AgainstLine(*options.table, tally, *against).c_str(), stderr);
    return out.Finish(bistabil_cli::kExitOk);
}

// With `distinct`, each distinct run counts once, however many seconds share it.
int Tables(Generator generator, const std::optional<Plan>& plan, const std::string& heading,
           const Condition& where, bool distinct, const Options& options,
           bistabil_cli::StandardOutput& out) {
    // Without a plan nothing is run: the progress stays hidden and an empty Tally goes through the
    // same formatting, so that the tables come out with no runs in them.
    const ProgressLine line(plan);
    const Tally tally =
        plan ? Count(generator, *plan, bistabil_core::Cores(), line.progress(), where, distinct)
             : Tally();
    line.End();
    if (!options.against) return Write(heading, tally, nullptr, options, out);
    // The uniform rows are counted under the same condition, so that both sides are selected
    // alike. Only its comparisons of a run's measures apply to them, as a row has no second.
    const Tally uniform = CountEveryRow(where);
    return Write(heading, tally, &uniform, options, out);
}

// Every row of 50 cells, counted: no window, no lines of runs, no second.
int UniformTables(const Options& options, bistabil_cli::StandardOutput& out) {
    // A condition made by default selects every run, so the count and the heading need no case for
    // a missing --where.
    const Condition where = options.where.value_or(Condition());
    // Against itself, the one count serves both sides.
    const Tally rows = CountEveryRow(where);
    return Write(UniformHeading(where), rows, options.against ? &rows : nullptr, options, out);
}

// Tells why the options given do not fit uniform rows, or nothing when they do; the first fault
// found is the one reported. --all passes, since every row is counted anyway.
std::optional<std::string> UniformFault(const Options& options) {
    if (options.from || options.to) {
        return "uniform rows come from no second: no --from or --to (--all, or nothing, counts "
               "every row)";
    }
    if (options.each) {
        return "--each would print 2^50 lines, one a row: count them with the tables, and "
               "choose rows with --where";
    }
    if (options.where && options.where->NamesSecond()) {
        return "uniform rows have no second: leave it out of --where, or count a generator's "
               "seconds with --generator glibc or msvcrt";
    }
    return std::nullopt;
}

// The lines come out in order, as they are made, each portion's once those before it are done.
int Each(Generator generator, const Plan& plan, const Condition& where,
         bistabil_cli::StandardOutput& out) {
    const ProgressLine line(plan);
    bistabil_core::SummaryTotals total;
    // Hands back the result of the write, so that EachRuns learns of it. The wipe has to come
    // before the write, or the first line would land on the progress text.
    const auto write = [&](const std::string& lines) {
        line.BeforeWrite();
        return out.Write(lines);
    };
    const bool whole =
        EachRuns(generator, plan, where, bistabil_core::Cores(), write, total, line.progress());
    line.End();
    // The totals are written only after a whole listing, so that one cut short does not end as if
    // it were complete.
    if (whole) out.Write(bistabil_core::FormatSummaryTotals(total));
    return out.Finish(bistabil_cli::kExitOk);
}

int Run(int argc, char** argv) {
    using namespace bistabil_cli;
    // `options` is declared before `table`, whose callbacks write into it, and so outlives it.
    CommonOptions common;
    Options options;
    const OptionTable table = OptionsInto(options);
    StandardOutput out(kProgram);
    // The uniform rows' faults come first: they say more than the table's.
    if (const auto status = Start(
            kProgram, kUsage, argc, argv, common, table, [&table] { return HelpText(table); }, out,
            {Operands::kNone, "the census reads no file"},
            [&options] { return options.uniform ? UniformFault(options) : std::nullopt; })) {
        // A status from Start ends the program with it; with none, the options have been read and
        // the census goes on.
        return *status;
    }

    // Comes before the check for a window, as uniform rows need none.
    if (options.uniform) return UniformTables(options, out);
    if (!options.all && !options.from) return UsageError(kProgram, kUsage, kGiveTheWindow);
    const Window window =
        options.all ? bistabil_core::kEverySecond : Window{*options.from, *options.to};
    // Checked before the window's length is taken or a plan is made, so that the steps below start
    // from a window that was accepted.
    if (const auto fault = bistabil_cli::WhyNotAWindow(window)) {
        return UsageError(kProgram, kUsage, *fault);
    }
    const Generator generator = options.generator.value_or(bistabil_core::NativeGenerator());
    // Both ends count, so a window holds to - from + 1 seconds: 0 to 9999999 is exactly ten
    // million and passes, while 0 to 10000000 is refused. Any --where lifts the limit, however
    // many seconds it keeps.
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
    const Condition where = options.where.value_or(Condition());
    // The notes do not stop the census: a comparison that selects none or all of the runs is
    // reported, and the counting goes on.
    for (const std::string& note : where.Notes()) bistabil_cli::ReportError(kProgram, note);
    // msvcrt's seconds repeat its rows: against rows that are all distinct, each once.
    const bool distinct = options.against && generator == Generator::kMsvcrt;
    // Only the seconds that the comparisons of the second keep are run, and named.
    const std::optional<Plan> plan = Within(PlanFor(generator, window), where);
    const std::string heading = Heading(generator, window, plan, where, distinct);
    // Tables takes the optional plan as it is; Each needs a real one, so the missing plan is dealt
    // with below before the call.
    if (!options.each) return Tables(generator, plan, heading, where, distinct, options, out);
    out.Write(heading);
    out.Write(bistabil_core::SummaryHeader(kSecondColumn));
    // Still writes the column names and totals of nothing, so that an empty selection has the same
    // shape as any other listing and ends as a success.
    if (!plan) {
        out.Write(bistabil_core::FormatSummaryTotals({}));
        return out.Finish(bistabil_cli::kExitOk);
    }
    return Each(generator, *plan, where, out);
}

}  // namespace

BISTABIL_TOOL_MAIN(kProgram, Run)
