// bistabil-plot: draws a trajectory file as a space-time diagram, in the terminal or as a PNG.
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "bistabil-plot/output.h"
#include "bistabil-plot/render.h"
#include "cli/cli.h"
#include "cli/load_trajectory.h"
#include "platform/file_ops.h"
#include "platform/terminal.h"

namespace {

using bistabil_cli::kExitFailed;
using bistabil_cli::kExitOk;
using bistabil_cli::ReportError;
using bistabil_cli::StandardOutput;
using bistabil_platform::IdOfDescriptor;
using bistabil_platform::IdOfFile;
using bistabil_platform::IsTerminal;
using bistabil_platform::kStandardInputFd;
using bistabil_platform::kStandardOutputFd;
using bistabil_platform::ResolveDescriptor;
using bistabil_platform::ResolveTarget;
using bistabil_platform::Target;
using bistabil_platform::TerminalColumns;
using bistabil_platform::TerminalTakesEscapes;
using bistabil_platform::TerminalTakesUtf8;

constexpr char kProgram[] = "bistabil-plot";
constexpr char kUsage[] = "usage: bistabil-plot [TRAJECTORY] [-o PICTURE.png] [--scale K]";
constexpr int kDefaultScale = 8;  // pixels a side per cell in a picture
// Read without an operand: the file bistabil writes in the folder it runs in.
constexpr char kDefaultTrajectory[] = "FILE.txt";

struct Options {
    bistabil_cli::CommonOptions common;
    std::optional<std::string> picture;
    std::optional<int> scale;
};

std::optional<int> ParseScale(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return {};
    // A number too long to convert is still a scale too large: the user is told the largest
    // that fits, as for any other.
    if (error == std::errc::result_out_of_range && text[0] != '-') return INT_MAX;
    if (error != std::errc() || value < 1) return {};
    return value;
}

// The tool's own options, taken into `options`.
bistabil_cli::OptionTable OptionsInto(Options& options) {
    return {
        {{"-o", "--output"},
         "PICTURE.png",
         "write a PNG instead of drawing in the terminal (- for standard output)",
         [&options](std::string_view value) -> std::optional<std::string> {
             if (value.empty()) return "'' names no file";
             options.picture = std::string(value);
             return std::nullopt;
         }},
        bistabil_cli::Option{
            {"--scale"},
            "K",
            "pixels a side per cell of the PNG (default: " + std::to_string(kDefaultScale) + ")",
            [&options](std::string_view value) -> std::optional<std::string> {
                options.scale = ParseScale(value);
                if (!options.scale) {
                    return bistabil_cli::QuotedForDiagnostic(value) +
                           " is not a scale: a whole number of at least 1";
                }
                return std::nullopt;
            }}
            .Needs({"-o"}, "--scale applies to a picture: give -o too"),
    };
}

std::string HelpText(const bistabil_cli::OptionTable& table) {
    return std::string(kUsage) + "\n\n" +
           "Draws a trajectory written by bistabil, one row per generation: in the terminal\n"
           "with Unicode half blocks, or as a PNG.\n\n" +
           bistabil_cli::OptionLines(
               table,
               {{"TRAJECTORY", "the file to read (default: FILE.txt; - for standard input)"}}) +
           "\n"
           "Exit status: 0 on success, 1 for an unreadable or invalid trajectory or a\n"
           "failed output, 2 for a usage error.\n" +
           bistabil_cli::ManualLines({{"Where the picture goes, and the rest", "bistabil-plot"},
                                      {"What it reads", "bistabil-trajectory", 5}});
}

int DrawInTerminal(const bistabil_plot::Trajectory& trajectory, StandardOutput& out) {
    bistabil_plot::TextStyle style;
    // Only a person sees colours and needs the ASCII fallback; a pipe keeps the plain form.
    const bool terminal = IsTerminal(stdout);
    if (terminal) {
        const char* no_color = std::getenv("NO_COLOR");
        style.colour = (no_color == nullptr || *no_color == '\0') && TerminalTakesEscapes(stdout);
        style.ascii = !TerminalTakesUtf8(stdout);
        const int columns = TerminalColumns(stdout);
        if (columns > 0 && trajectory.width > columns) {
            ReportError(kProgram, "note: the trajectory is " + std::to_string(trajectory.width) +
                                      " cells wide and the terminal " + std::to_string(columns) +
                                      " columns, so its lines wrap; -o draws a PNG");
        }
    }
    const std::string text = bistabil_plot::RenderText(trajectory, style);
    if (terminal) {
        // Binary and buffered whole: a Windows C runtime in text mode takes each byte of a
        // UTF-8 character for a character of its own, and writes to a console byte by byte
        // unless it buffers. A Windows console is then given the half blocks as UTF-16.
        bistabil_platform::MakeBinary(stdout);
        std::setvbuf(stdout, nullptr, _IOFBF, text.size() + 1);
    }
    out.Write(text);
    return out.Finish(kExitOk);
}

// Whether the picture would go over the trajectory it is drawn from.
bool IsTheInput(const std::string& trajectory, const Target& picture) {
    const auto input = trajectory == "-" ? IdOfDescriptor(kStandardInputFd) : IdOfFile(trajectory);
    return bistabil_platform::MayBeOneFile(input, picture.id);
}

int WritePicture(const bistabil_plot::Trajectory& trajectory, int scale, const Options& options,
                 StandardOutput& out) {
    const std::string& path = *options.picture;
    // A name of one of this process's descriptors (/dev/stdout, /dev/fd/3) is written through
    // the descriptor as the shell opened it, so that ">>" appends. Standard output itself is
    // written through `out`, which every write to it goes through and which tells a failure
    // once, at the end.
    const Target target = path == "-" ? ResolveDescriptor(kStandardOutputFd) : ResolveTarget(path);
    const bool standard_output =
        target.kind == Target::Kind::kDescriptor && target.descriptor == kStandardOutputFd;
    const std::string named =
        path == "-" ? "standard output: " : bistabil_cli::NameForDiagnostic(path) + ": ";
    if (standard_output && IsTerminal(stdout)) {
        ReportError(kProgram,
                    "not writing a PNG to a terminal; redirect standard output or name a "
                    "file with -o");
        return out.Finish(kExitFailed);
    }
    if (IsTheInput(options.common.trajectory(kDefaultTrajectory), target)) {
        ReportError(kProgram, named +
                                  "is the trajectory being drawn; not writing the picture "
                                  "over it");
        return out.Finish(kExitFailed);
    }
    std::string png;
    try {
        png = bistabil_plot::EncodePng(trajectory, scale);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        ReportError(kProgram, (path == "-" ? "" : named) + e.what());
        return out.Finish(kExitFailed);
    }
    if (standard_output) {
        bistabil_platform::MakeBinary(stdout);
        out.Write(png);
        return out.Finish(kExitOk);
    }
    try {
        bistabil_plot::WriteOutput(target, png);
    } catch (const std::system_error& e) {
        ReportError(kProgram, named + e.code().message());
        return out.Finish(kExitFailed);
    }
    return out.Finish(kExitOk);
}

int Run(int argc, char** argv) {
    Options options;
    const bistabil_cli::OptionTable table = OptionsInto(options);
    StandardOutput out(kProgram);
    if (const auto status = bistabil_cli::Start(
            kProgram, kUsage, argc, argv, options.common, table,
            [&table] { return HelpText(table); }, out)) {
        return *status;
    }

    if (bistabil_cli::ReportUnmatched(kProgram, options.common)) return out.Finish(kExitFailed);
    const auto trajectory =
        bistabil_cli::LoadTrajectory(kProgram, options.common.trajectory(kDefaultTrajectory));
    if (!trajectory) return out.Finish(kExitFailed);
    if (!options.picture) return DrawInTerminal(*trajectory, out);
    return WritePicture(*trajectory, options.scale.value_or(kDefaultScale), options, out);
}

}  // namespace

BISTABIL_TOOL_MAIN(kProgram, Run)
