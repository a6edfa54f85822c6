// bistabil-plot: draws a trajectory file as a space-time diagram, in the terminal or as a PNG.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "cli.h"
#include "posix_file.h"
#include "render.h"

namespace {

using bistabil_trajectory::FinishStandardOutput;
using bistabil_trajectory::kExitFailed;
using bistabil_trajectory::kExitOk;

constexpr char kProgram[] = "bistabil-plot";
constexpr char kUsage[] = "usage: bistabil-plot [TRAJECTORY] [-o PICTURE.png] [--scale K]";
constexpr int kDefaultScale = 8;  // pixels a side per cell in a picture

void PrintHelp() {
    std::cout << kUsage << "\n\n"
              << "Draws a trajectory written by bistabil, one row per generation, the first at\n"
                 "the top and cell 0 at the left; a 1 is dark and a 0 light.\n\n"
                 "  TRAJECTORY       the file to read (default: FILE.txt; - for standard input)\n"
                 "  -o, --output PICTURE.png\n"
                 "                   write a PNG, black for 1 and white for 0, instead of\n"
                 "                   drawing in the terminal (- for standard output)\n"
                 "  --scale K        pixels a side per cell of the PNG (default: "
              << kDefaultScale
              << ", at least 1)\n"
                 "  -h, --help       show this help\n"
                 "  --version        show the version\n\n"
                 "Input: rows of 0s and 1s separated by spaces or tabs, all of one length,\n"
                 "with LF or CR LF line ends. '#' starts a comment to the end of its line;\n"
                 "lines with no values are skipped, and so is a UTF-8 byte-order mark.\n\n"
                 "Terminal: two generations a line with Unicode half blocks, black on white\n"
                 "unless NO_COLOR is set; outside a UTF-8 locale with the ASCII characters\n"
                 "' (upper), . (lower) and : (both). A pipe gets the plain half blocks.\n\n"
                 "Picture: a regular file (or the file a symbolic link leads to) is written\n"
                 "beside itself and renamed into place, keeping its permissions and owner;\n"
                 "a device or FIFO is written directly. A file you may not write is refused.\n\n"
                 "Exit status: 0 on success, 1 for an unreadable or invalid trajectory or a\n"
                 "failed output, 2 for a usage error.\n";
}

struct Options {
    bistabil_trajectory::CommonOptions common;
    std::optional<std::string> picture;
    std::optional<int> scale;
};

std::optional<int> ParseScale(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return {};
    return value;
}

// Returns an error message, or nothing when the arguments are good.
std::optional<std::string> ParseArguments(int argc, char** argv, Options& options) {
    auto own = [&](std::string_view arg, int& i) -> std::optional<std::string> {
        // The value of an option, given as "--name=value" or as the next argument.
        auto value_of = [&](std::string_view name) -> std::optional<std::string> {
            if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                arg[name.size()] == '=') {
                return std::string(arg.substr(name.size() + 1));
            }
            if (i + 1 < argc) return std::string(argv[++i]);
            return std::nullopt;
        };
        if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
            options.picture = value_of("--output");
            if (!options.picture || options.picture->empty()) return "-o needs a file name";
        } else if (arg == "--scale" || arg.rfind("--scale=", 0) == 0) {
            const std::optional<std::string> value = value_of("--scale");
            if (!value) return "--scale needs a number";
            options.scale = ParseScale(*value);
            if (!options.scale)
                return "--scale takes a whole number of at least 1, not '" + *value + "'";
        } else {
            return bistabil_trajectory::UnknownOption(arg);
        }
        return std::nullopt;
    };
    if (auto error = bistabil_trajectory::ParseArguments(argc, argv, options.common, own)) {
        return error;
    }
    if (options.scale && !options.picture) return "--scale applies to a picture: give -o too";
    return std::nullopt;
}

int DrawInTerminal(const bistabil_plot::Trajectory& trajectory) {
    bistabil_plot::TextStyle style;
    // Only a person sees colours and needs the ASCII fallback; a pipe keeps the plain form.
    if (bistabil_plot::IsTerminal(stdout)) {
        const char* no_color = std::getenv("NO_COLOR");
        const char* term = std::getenv("TERM");
        style.colour = (no_color == nullptr || *no_color == '\0') &&
                       (term == nullptr || std::strcmp(term, "dumb") != 0);
        style.ascii = !bistabil_plot::LocaleIsUtf8();
    }
    bistabil_trajectory::WriteStandardOutput(bistabil_plot::RenderText(trajectory, style));
    return FinishStandardOutput(kProgram, kExitOk);
}

int WritePicture(const bistabil_plot::Trajectory& trajectory, int scale, const std::string& path) {
    if (path == "-") {
        if (bistabil_plot::IsTerminal(stdout)) {
            std::cerr << kProgram
                      << ": not writing a PNG to a terminal; redirect standard output or name "
                         "a file with -o\n";
            return kExitFailed;
        }
        try {
            bistabil_plot::EncodePng(trajectory, scale, stdout);
        } catch (const std::system_error& e) {
            std::cerr << kProgram << ": write error: " << e.code().message() << '\n';
            return kExitFailed;
        } catch (const std::exception& e) {
            std::cerr << kProgram << ": " << e.what() << '\n';
            return kExitFailed;
        }
        return FinishStandardOutput(kProgram, kExitOk);
    }
    try {
        bistabil_plot::WritePng(trajectory, scale, path);
    } catch (const std::system_error& e) {
        std::cerr << kProgram << ": " << path << ": " << e.code().message() << '\n';
        return kExitFailed;
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << path << ": " << e.what() << '\n';
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const auto error = ParseArguments(argc, argv, options)) {
        return bistabil_trajectory::UsageError(kProgram, kUsage, *error);
    }
    if (const auto status =
            bistabil_trajectory::AnswerHelpOrVersion(kProgram, options.common, PrintHelp)) {
        return *status;
    }

    const auto trajectory =
        bistabil_trajectory::LoadTrajectory(kProgram, options.common.trajectory);
    if (!trajectory) return kExitFailed;
    if (!options.picture) return DrawInTerminal(*trajectory);
    return WritePicture(*trajectory, options.scale.value_or(kDefaultScale), *options.picture);
}
