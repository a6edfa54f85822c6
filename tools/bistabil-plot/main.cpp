// bistabil-plot: draws a trajectory file as a space-time diagram, in the terminal or as a PNG.
#include <charconv>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli.h"
#include "render.h"

namespace {

constexpr char kUsage[] = "usage: bistabil-plot [TRAJECTORY] [-o PICTURE.png] [--scale K]";
constexpr int kDefaultScale = 8;  // pixels a side per cell in a picture

// Exit statuses.
constexpr int kOk = 0;
constexpr int kFailed = 1;  // an unreadable or invalid trajectory, or an unwritable picture
constexpr int kUsageError = 2;

void PrintHelp() {
    std::cout << kUsage << "\n\n"
              << "Draws a trajectory written by bistabil, one row per generation, the first at\n"
                 "the top and cell 0 at the left; a 1 is dark and a 0 light.\n\n"
                 "  TRAJECTORY       the file to read (default: FILE.txt)\n"
                 "  -o PICTURE.png   write a PNG, black for 1 and white for 0, instead of\n"
                 "                   drawing in the terminal with half blocks\n"
                 "  --scale K        pixels a side for each cell of the PNG (default: "
              << kDefaultScale
              << ", at least 1)\n"
                 "  -h, --help       show this help\n\n"
                 "Exit status: 0 on success, 1 for an unreadable or invalid trajectory or an\n"
                 "unwritable picture, 2 for a usage error.\n";
}

int UsageError(const std::string& what) {
    std::cerr << "bistabil-plot: " << what << '\n' << kUsage << '\n';
    return kUsageError;
}

struct Options {
    std::string trajectory = "FILE.txt";
    std::optional<std::string> picture;
    std::optional<int> scale;
    bool help = false;
};

std::optional<int> ParseScale(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return {};
    return value;
}

// Returns an error message, or nothing when the arguments are good.
std::optional<std::string> ParseArguments(int argc, char** argv, Options& options) {
    bool have_trajectory = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The value of an option, given as "--name=value" or as the next argument.
        auto value_of = [&](std::string_view name) -> std::optional<std::string> {
            if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                arg[name.size()] == '=') {
                return std::string(arg.substr(name.size() + 1));
            }
            if (i + 1 < argc) return std::string(argv[++i]);
            return {};
        };
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
            if (have_trajectory) return "more than one trajectory: '" + std::string(arg) + "'";
            options.trajectory = arg;
            have_trajectory = true;
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
            options.picture = value_of("--output");
            if (!options.picture || options.picture->empty()) return "-o needs a file name";
        } else if (arg == "--scale" || arg.rfind("--scale=", 0) == 0) {
            const std::optional<std::string> value = value_of("--scale");
            if (!value) return "--scale needs a number";
            options.scale = ParseScale(*value);
            if (!options.scale)
                return "--scale takes a whole number of at least 1, not '" + *value + "'";
        } else {
            return "unknown option '" + std::string(arg) + "'";
        }
    }
    if (options.scale && !options.picture) return "--scale applies to a picture: give -o too";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const auto error = ParseArguments(argc, argv, options)) return UsageError(*error);
    if (options.help) {
        PrintHelp();
        return kOk;
    }

    const auto trajectory =
        bistabil_trajectory::LoadTrajectory("bistabil-plot", options.trajectory);
    if (!trajectory) return kFailed;

    if (!options.picture) {
        std::cout << bistabil_plot::RenderText(*trajectory) << std::flush;
        return std::cout ? kOk : kFailed;
    }
    try {
        bistabil_plot::WritePng(*trajectory, options.scale.value_or(kDefaultScale),
                                *options.picture);
    } catch (const std::exception& e) {
        std::cerr << *options.picture << ": " << e.what() << '\n';
        return kFailed;
    }
    return kOk;
}
