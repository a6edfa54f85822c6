// bistabil-seed: finds the second that started a run of bistabil, from the run's file, and
// repeats the run of any second: bistabil seeds its generator with the clock in seconds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bistabil-seed/search.h"
#include "cli/cli.h"
#include "cli/load_trajectory.h"
#include "cli/run_options.h"
#include "cli/unix_time.h"
#include "core/ring.h"
#include "core/runs.h"
#include "platform/names.h"
#include "platform/terminal.h"

namespace {

using namespace bistabil_core;
using namespace bistabil_seed;
using namespace bistabil_cli;

constexpr char kProgram[] = "bistabil-seed";
constexpr char kUsage[] =
    "usage: bistabil-seed [--generator glibc|msvcrt] [--from TIME]\n"
    "                     [--to TIME | --all] [--trajectory] [TRAJECTORY]\n"
    "       bistabil-seed --run TIME [--generator glibc|msvcrt] [--trajectory]";

// Besides the exit statuses every tool shares: seconds were found, but the file is none of
// their runs.
constexpr int kExitDiffers = 3;

constexpr std::int64_t kBefore = 24 * 60 * 60;  // the default window, around the file's time
constexpr std::int64_t kAfter = 60;

// Read without an operand: the file bistabil writes in the folder it runs in.
constexpr char kDefaultTrajectory[] = "FILE.txt";

// What --run is told when given with what a search takes.
constexpr char kRunAlone[] = "--run reads no file and searches no window";

struct Options {
    std::optional<Generator> generator;
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    std::optional<std::int64_t> run;
    bool all = false;
    bool trajectory = false;
};

// The tool's own options, taken into `options`.
OptionTable OptionsInto(Options& options) {
    return {
        GeneratorOption("glibc or msvcrt (default: as the file's line ends tell)",
                        options.generator),
        TimeOption("--from", "start of the window (default: a day before the file's time)",
                   options.from),
        TimeOption("--to", "end of the window (default: a minute after it)", options.to,
                   DayEnd::kLast),
        Option{{"--all"},
               "",
               "search every second a seed can come from, 0 to 2^32-1",
               SetFlag(options.all)}
            .Excludes({"--run"}, kRunAlone)
            .Excludes({"--from", "--to"}, "--all searches every second: no --from or --to"),
        {{"--trajectory"},
         "",
         "print instead the run found, from generation 0",
         SetFlag(options.trajectory)},
        TimeOption("--run", "print the run that bistabil makes when started at TIME", options.run)
            .Excludes({"--from", "--to"}, kRunAlone),
    };
}

std::string HelpText(const OptionTable& table) {
    return std::string(kUsage) +
           "\n\n"
           "Finds the second in which bistabil started the run in TRAJECTORY, and with it\n"
           "generation 0; or prints the run of any second.\n\n" +
           OptionLines(table, {{"TRAJECTORY",
                                "the file to read (default: FILE.txt; - for standard input)"}}) +
           "\n" + kTimeHelp +
           "\n"
           "Exit status: 0 when the file is exactly a run found, 3 when it differs, 1 when\n"
           "no second gives it or it cannot be read, 2 for a usage error.\n" +
           bistabil_cli::ManualLines({{"The output and the rest", "bistabil-seed"},
                                      {"What it reads", "bistabil-trajectory", 5}});
}

std::string RowText(const Row& row) {
    std::string text;
    for (const unsigned char cell : row) {
        if (!text.empty()) text += ' ';
        text += static_cast<char>('0' + cell);
    }
    return text;
}

// A file of 101 generations begins at generation 0, as --trajectory writes it; bistabil's own
// files begin at generation 1.
int FirstGeneration(const bistabil_trajectory::Trajectory& file) {
    return file.generations == kGenerations + 1 ? 0 : 1;
}

Row FileRow(const bistabil_trajectory::Trajectory& file, int line) {
    Row row;
    for (int i = 0; i < kCells; ++i) row[static_cast<std::size_t>(i)] = file.at(line, i);
    return row;
}

// The first generation in which the file is not the run; -1 when it is the run. A file cut
// short differs from its first missing generation, a longer one from generation 101.
int FirstDifference(const bistabil_trajectory::Trajectory& file, const std::vector<Row>& run) {
    const int first = FirstGeneration(file);
    const int lines = kGenerations + 1 - first;
    const int shared = std::min(file.generations, lines);
    for (int g = 0; g < shared; ++g) {
        if (FileRow(file, g) != run[static_cast<std::size_t>(g + first)]) return g + first;
    }
    return file.generations == lines ? -1 : shared + first;
}

std::string Describe(const Window& window) {
    return FormatUtc(window.from) + " to " + FormatUtc(window.to);
}

// Why `window` cannot be searched, or nothing when it can. Where the user typed both ends, the
// message names the options to change; where the file's time made an end, the window itself.
std::optional<std::string> WindowFault(const Window& window, bool typed) {
    if (!typed && window.from > window.to) return "the window is empty: " + Describe(window);
    return bistabil_cli::WhyNotAWindow(window);
}

// The file to search for, if it reads and is as wide as bistabil's rows; otherwise says why.
std::optional<bistabil_trajectory::Trajectory> LoadRun(const std::string& path) {
    auto file = bistabil_cli::LoadTrajectory(kProgram, path);
    if (file && file->width != kCells) {
        bistabil_cli::ReportError(
            kProgram, bistabil_cli::NameForDiagnostic(path) + ": " + std::to_string(file->width) +
                          " cells a generation: bistabil writes " + std::to_string(kCells));
        return std::nullopt;
    }
    return file;
}

// The window to search, and the file's modification time where an end of it came from that.
struct ChosenWindow {
    Window window;
    std::optional<std::int64_t> modified;
};

// The window to search: every second with --all; otherwise --from and --to, each that is not
// given taken around the file's modification time, which a run leaves near the second it
// started. A window typed whole was checked with the other options, as a usage error; one that
// the file's time made is checked here, and reported.
std::optional<ChosenWindow> ChooseWindow(const Options& options, const std::string& path) {
    if (options.all) return ChosenWindow{kEverySecond, std::nullopt};
    if (options.from && options.to) return ChosenWindow{{*options.from, *options.to}, std::nullopt};
    std::int64_t modified = 0;
    try {
        modified = ModificationTime(bistabil_platform::PathFromName(path));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        bistabil_cli::ReportError(kProgram, bistabil_cli::NameForDiagnostic(path) +
                                                ": no modification time: " + e.what());
        return std::nullopt;
    }
    const Window window{options.from.value_or(std::max<std::int64_t>(0, modified - kBefore)),
                        options.to.value_or(std::min(kLastSecond, modified + kAfter))};
    if (const auto fault = WindowFault(window, false)) {
        bistabil_cli::ReportError(kProgram, *fault);
        return std::nullopt;
    }
    return ChosenWindow{window, modified};
}

// Where the window's ends came from the file's modification time, that they did, with the
// time: a file copied or converted after its run has another time than the run's.
std::string FromModificationTime(const Options& options, std::int64_t modified) {
    const char* which = options.from ? "the window's end came"
                        : options.to ? "the window's start came"
                                     : "the window came";
    const char* around = options.from ? "a minute after it"
                         : options.to ? "a day before it"
                                      : "a day before it to a minute after";
    return std::string(which) + " from the file's modification time, " + FormatUtc(modified) +
           ", " + around + ", which copying or converting a file changes";
}

void ShowProgress(std::uint64_t searched, std::uint64_t total) {
    bistabil_cli::ShowProgress(kProgram, "searched", searched, total);
}

// The seconds of `window` that give `generation1`. A search of every second takes long
// enough to show how far it has come, where standard error is a terminal.
std::vector<std::int64_t> FindWithProgress(bool all, Generator generator, const Row& generation1,
                                           const Window& window) {
    const bool show_progress = all && bistabil_platform::IsTerminal(stderr);
    std::vector<std::int64_t> seconds =
        FindSeconds(generator, generation1, window, bistabil_core::Cores(),
                    show_progress ? Progress(ShowProgress) : nullptr);
    if (show_progress) std::fputs("\n", stderr);
    return seconds;
}

// What to try when no second of the window gives the file's generation 1, as the end of the
// message that says so. Unless --generator was given, the generator was guessed from the line
// ends, and they mislead where a copy converted them or where the file has none: the other
// generator is then worth a try. Short of --all it is tried here, over the same window (a
// day's takes milliseconds). Otherwise the window is what is wrong: the file was copied or
// touched after its run, which moved its modification time.
std::string NoSecondHint(const Options& options, bool has_line_end, Generator generator,
                         const Row& generation1, const ChosenWindow& chosen) {
    const Window& window = chosen.window;
    const Generator other = generator == Generator::kGlibc ? Generator::kMsvcrt : Generator::kGlibc;
    if (!options.generator && !has_line_end) {
        return std::string("; the file has no line end to tell the generator: try --generator ") +
               GeneratorName(other);
    }
    if (!options.generator && !options.all &&
        !FindSeconds(other, generation1, window, bistabil_core::Cores()).empty()) {
        return std::string("; ") + GeneratorName(other) +
               "'s gives it, so the file's line ends were converted: use --generator " +
               GeneratorName(other);
    }
    if (!options.generator && options.all) {
        return std::string("; if the file's line ends were converted, try --generator ") +
               GeneratorName(other);
    }
    if (!options.all) {
        const std::string why =
            chosen.modified ? "; " + FromModificationTime(options, *chosen.modified) + ":" : ";";
        return why + " set the window with --from and --to, or search every second with --all";
    }
    return "";
}

// Of `seconds`, those whose generation 0 is `start` as well; all of them when none is.
void KeepThoseStartingAt(const Row& start, Generator generator,
                         std::vector<std::int64_t>& seconds) {
    std::vector<std::int64_t> exact;
    for (const std::int64_t second : seconds) {
        if (Generation0(generator, static_cast<std::uint32_t>(second)) == start) {
            exact.push_back(second);
        }
    }
    if (!exact.empty()) seconds = exact;
}

// One of the distinct generations 0 among the seconds found, and the first second that has it.
struct Start {
    Row row;
    std::int64_t second;
};

std::vector<Start> DistinctStarts(Generator generator, const std::vector<std::int64_t>& seconds) {
    std::vector<Start> starts;
    for (const std::int64_t second : seconds) {
        const Row row = Generation0(generator, static_cast<std::uint32_t>(second));
        const auto same = [&row](const Start& start) { return start.row == row; };
        if (std::none_of(starts.begin(), starts.end(), same)) starts.push_back({row, second});
    }
    return starts;
}

// The '#' line of what was searched, a line per second found with `how` the file compares to
// its run, and '#' lines of why several seconds match and of each generation 0.
std::string Report(Generator generator, const Window& window,
                   const std::vector<std::int64_t>& seconds, const std::string& how,
                   const std::vector<Start>& starts) {
    std::string report = "# generator " + std::string(GeneratorName(generator)) + ", seconds " +
                         std::to_string(window.from) + " to " + std::to_string(window.to) + " (" +
                         Describe(window) + ")\n";
    for (const std::int64_t second : seconds) {
        report += std::to_string(second) + '\t' + FormatUtc(second) + '\t' +
                  GeneratorName(generator) + '\t' + how + '\n';
    }
    if (generator == Generator::kMsvcrt && window.size() > kMsvcrtPeriod && seconds.size() > 1) {
        report += "# " + std::to_string(seconds.size()) +
                  " seconds match: msvcrt's rand() % 2 depends on the seed's low 17 bits alone, so "
                  "seconds " +
                  std::to_string(kMsvcrtPeriod) + " apart start alike\n";
    }
    if (starts.size() > 1) {
        // Generation 1 alone decides the rest of the run, and the rule takes many different
        // rows to the same next row: several generations 0 can lead to the file's generation 1.
        report += "# " + std::to_string(starts.size()) +
                  " different generations 0 give the file's generation 1, and so the same run: "
                  "a narrower window (--from, --to) tells which started it\n";
    }
    for (const Start& start : starts) {
        report += "# generation 0";
        if (starts.size() > 1) report += " of " + std::to_string(start.second);
        report += ": " + RowText(start.row) + '\n';
    }
    return report;
}

// --trajectory prints generation 0 too, on which the seconds found need not agree: it prints
// the first second's run, and where another second starts otherwise, says how to choose.
void WarnOfOtherStarts(const std::vector<Start>& starts) {
    if (starts.size() < 2) return;
    bistabil_cli::ReportError(kProgram, std::to_string(starts.size()) +
                                            " different generations 0 give the file's generation "
                                            "1; printing the run of the first second, " +
                                            std::to_string(starts[0].second) +
                                            ": narrow the window with --from and --to to choose");
}

int Search(const Options& options, const std::string& path, bistabil_cli::StandardOutput& out) {
    using namespace bistabil_cli;
    const auto file = LoadRun(path);
    if (!file) return kExitFailed;
    const Generator generator =
        options.generator.value_or(file->crlf ? Generator::kMsvcrt : Generator::kGlibc);
    const auto chosen = ChooseWindow(options, path);
    if (!chosen) return kExitFailed;
    const Window& window = chosen->window;

    const bool from_generation0 = FirstGeneration(*file) == 0;
    const Row generation1 = FileRow(*file, from_generation0 ? 1 : 0);
    std::vector<std::int64_t> seconds =
        FindWithProgress(options.all, generator, generation1, window);
    if (seconds.empty()) {
        const std::string hint =
            NoSecondHint(options, file->line_end, generator, generation1, *chosen);
        ReportError(kProgram, bistabil_cli::NameForDiagnostic(path) + ": no second from " +
                                  Describe(window) + " gives its generation 1 with " +
                                  GeneratorName(generator) + "'s rand()" + hint);
        return kExitFailed;
    }
    // The file's own generation 0 tells apart the seconds that give its generation 1.
    if (from_generation0) KeepThoseStartingAt(FileRow(*file, 0), generator, seconds);

    // Every second found gives the file's generation 1, and so the same generations after it:
    // their generations 0 alone can differ.
    const std::vector<Row> run = Run(generator, static_cast<std::uint32_t>(seconds[0]));
    const int differs = FirstDifference(*file, run);
    const int status = differs < 0 ? kExitOk : kExitDiffers;
    const std::vector<Start> starts = DistinctStarts(generator, seconds);
    if (options.trajectory) {
        WarnOfOtherStarts(starts);
        bistabil_platform::MakeBinary(stdout);
        out.Write(Records(run, 0, generator));
        return out.Finish(status);
    }
    const std::string how =
        differs < 0 ? "exact" : "differs from generation " + std::to_string(differs);
    out.Write(Report(generator, window, seconds, how, starts));
    return out.Finish(status);
}

// Why the options cannot make a search of `path`, told before the file is read; nothing when
// they can.
std::optional<std::string> SearchUsageFault(const Options& options, const std::string& path) {
    if (options.from && options.to) {
        if (auto fault = WindowFault({*options.from, *options.to}, true)) return fault;
    }
    if (path == "-" && !options.all && (!options.from || !options.to)) {
        return "standard input has no modification time: give --from and --to, or --all";
    }
    return std::nullopt;
}

// --run: the run that bistabil makes when started in that second.
int RepeatRun(const Options& options, bistabil_cli::StandardOutput& out) {
    const Generator generator = options.generator.value_or(NativeGenerator());
    const std::vector<Row> run = Run(generator, static_cast<std::uint32_t>(*options.run));
    bistabil_platform::MakeBinary(stdout);
    out.Write(Records(run, options.trajectory ? 0 : 1, generator));
    return out.Finish(bistabil_cli::kExitOk);
}

int Run(int argc, char** argv) {
    using namespace bistabil_cli;
    CommonOptions common;
    Options options;
    const OptionTable table = OptionsInto(options);
    StandardOutput out(kProgram);
    if (const auto status = bistabil_cli::Start(
            kProgram, kUsage, argc, argv, common, table, [&table] { return HelpText(table); },
            out)) {
        return *status;
    }

    if (options.run) {
        if (common.has_operands()) return UsageError(kProgram, kUsage, kRunAlone);
        WarnOfAnUntakenKernel(kProgram);
        return RepeatRun(options, out);
    }
    if (ReportUnmatched(kProgram, common)) return out.Finish(kExitFailed);
    const std::string path = common.trajectory(kDefaultTrajectory);
    if (const auto fault = SearchUsageFault(options, path)) {
        return UsageError(kProgram, kUsage, *fault);
    }
    WarnOfAnUntakenKernel(kProgram);
    return Search(options, path, out);
}

}  // namespace

BISTABIL_TOOL_MAIN(kProgram, Run)
