// bistabil-census: every run that bistabil makes in a window of seconds, or in all of them,
// counted without writing one file: how the runs settle and where their density ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "census.h"
#include "cli.h"
#include "run_options.h"
#include "summary.h"
#include "terminal.h"
#include "unix_time.h"

namespace {

using namespace bistabil_census;
using bistabil_core::kEverySeed;
using bistabil_core::kMsvcrtPeriod;
using bistabil_cli::TakeGenerator;
using bistabil_cli::TakeTime;

constexpr char kProgram[] = "bistabil-census";
constexpr char kUsage[] =
    "usage: bistabil-census [--generator glibc|msvcrt]\n"
    "                       (--from TIME --to TIME | --all) [--each]";

// --each writes a line for every second: past ten million lines, the tables say in a screen
// what the lines would.
constexpr std::int64_t kMostEach = 10000000;

// A census this long shows its progress on a terminal.
constexpr std::uint64_t kLongCensus = std::uint64_t{1} << 24;

std::string HelpText() {
    return std::string(kUsage) +
           "\n\n"
           "Counts every run that bistabil makes when started in a second of the window,\n"
           "without writing a file, in tab-separated tables: the outcomes, then histograms\n"
           "of the settling generation, of the ones and of the walls.\n\n"
           "  --generator NAME   glibc (Linux) or msvcrt (Windows); default: this platform's\n"
           "  --from TIME        the first second of the window\n"
           "  --to TIME          the last second\n"
           "  --all              every second a seed can come from, 0 to 2^32-1\n"
           "  --each             instead, one line per second, for at most 10000000 seconds\n"
           "  -h, --help         show this help\n"
           "  --version          show the version\n\n"
           "TIME is Unix seconds, ISO 8601 (2026-12-22T06:35:25Z) or a local time\n"
           "(2026-12-22 07:35:25).\n"
           "Exit status: 0 when the census was written, 1 when standard output could not be\n"
           "written, 2 for a usage error. The tables and the rest: man bistabil-census.\n";
}

struct Options {
    std::optional<Generator> generator;
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    bool all = false;
    bool each = false;
};

// What the census is of, as its first '#' lines say.
std::string Heading(Generator generator, const Plan& plan) {
    const Window& window = plan.window;
    std::string out =
        "# bistabil-census: generator " + std::string(bistabil_core::GeneratorName(generator)) +
        ", seconds " + std::to_string(window.from) + " to " + std::to_string(window.to) + " (" +
        bistabil_cli::FormatUtc(window.from) + " to " + bistabil_cli::FormatUtc(window.to) +
        "), " + std::to_string(window.size()) + (window.size() == 1 ? " run\n" : " runs\n");
    if (generator == Generator::kMsvcrt) {
        const auto runs = static_cast<long long>(plan.simulated.size());
        out += "# msvcrt: " + std::to_string(runs) +
               " distinct runs, one for each residue of the second modulo 131072, each "
               "weighted by the seconds of the window that share it: ";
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
    return out;
}

void ShowProgress(std::uint64_t done, std::uint64_t total) {
    bistabil_cli::ShowProgress(kProgram, "simulated", done, total);
}

int Tables(Generator generator, const Plan& plan, bistabil_cli::StandardOutput& out) {
    const bool show_progress =
        plan.simulated.size() >= kLongCensus && bistabil_platform::IsTerminal(stderr);
    const Tally tally = Count(generator, plan, bistabil_core::Cores(),
                              show_progress ? bistabil_core::Progress(ShowProgress) : nullptr);
    if (show_progress) std::fputs("\n", stderr);
    out.Write(FormatTables(Heading(generator, plan), tally));
    return out.Finish(bistabil_cli::kExitOk);
}

// The lines come out in order: the threads share a batch of small blocks, whose lines are
// written once the batch is done.
int Each(Generator generator, const Plan& plan, bistabil_cli::StandardOutput& out) {
    constexpr std::int64_t kSmallBlock = std::int64_t{1} << 14;
    const unsigned threads = bistabil_core::Cores();
    const std::int64_t batch = 4 * static_cast<std::int64_t>(threads) * kSmallBlock;
    const Window& window = plan.window;
    out.Write(Heading(generator, plan));
    out.Write(bistabil_core::SummaryHeader("second"));
    std::vector<bistabil_core::SummaryTotals> totals(threads);
    for (std::int64_t from = window.from; from <= window.to;) {
        const std::int64_t start = from / kSmallBlock * kSmallBlock;
        const Window part{from, std::min(window.to, start + batch - 1)};
        std::vector<std::string> lines(static_cast<std::size_t>(batch / kSmallBlock));
        const bistabil_core::BlockWork work = [&](unsigned worker, std::int64_t first,
                                                  std::int64_t last) {
            std::string& text = lines[static_cast<std::size_t>((first - start) / kSmallBlock)];
            for (std::int64_t second = first; second <= last; ++second) {
                const RunMeasures run = MeasureSecond(generator, second);
                totals[worker].Add(run);
                text += bistabil_core::FormatSummaryLine(std::to_string(second), run);
            }
        };
        bistabil_core::ShareBlocks(part, threads, work, nullptr, kSmallBlock);
        for (const std::string& text : lines) {
            if (!out.Write(text)) return out.Finish(bistabil_cli::kExitOk);
        }
        from = part.to + 1;
    }
    bistabil_core::SummaryTotals total;
    for (const auto& mine : totals) total.Merge(mine);
    out.Write(bistabil_core::FormatSummaryTotals(total));
    return out.Finish(bistabil_cli::kExitOk);
}

int Run(int argc, char** argv) {
    using namespace bistabil_cli;
    CommonOptions common;
    common.many_trajectories = true;
    Options options;
    const auto error = ParseArguments(argc, argv, common,
                                      [&](OptionArgument& option) -> std::optional<std::string> {
                                          const std::string_view name = option.name();
                                          if (name == "--generator")
                                              return TakeGenerator(option, options.generator);
                                          if (name == "--from")
                                              return TakeTime(option, options.from);
                                          if (name == "--to") return TakeTime(option, options.to);
                                          if (name == "--all") {
                                              options.all = true;
                                              return std::nullopt;
                                          }
                                          if (name == "--each") {
                                              options.each = true;
                                              return std::nullopt;
                                          }
                                          return UnknownOption(name);
                                      });
    if (error) return UsageError(kProgram, kUsage, *error);
    StandardOutput out(kProgram);
    if (const auto status = AnswerHelpOrVersion(kProgram, common, HelpText, out)) return *status;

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
        options.all ? Window{0, kEverySeed - 1} : Window{*options.from, *options.to};
    if (window.from > window.to) return UsageError(kProgram, kUsage, "--from is later than --to");
    if (window.to - window.from >= kEverySeed) {
        return UsageError(kProgram, kUsage, "the window is wider than 2^32 seconds: use --all");
    }
    if (options.each && window.to - window.from >= kMostEach) {
        return UsageError(kProgram, kUsage,
                          "--each prints a line a second: at most 10000000 seconds, not " +
                              std::to_string(window.size()));
    }
    const Generator generator = options.generator.value_or(bistabil_core::NativeGenerator());
    const Plan plan = PlanFor(generator, window);
    return options.each ? Each(generator, plan, out) : Tables(generator, plan, out);
}

}  // namespace

int main(int argc, char** argv) { return bistabil_cli::RunTool(kProgram, Run, argc, argv); }
