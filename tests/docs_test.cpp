// The documentation against the programs: each manual page's OPTIONS section names exactly the
// options its tool's --help lists, the README's examples are what the tools make today from
// the run committed in docs/, and the recipes of the README and of the pages' examples work as
// written, one after the other, with the build's folder on PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/png_picture.h"
#include "support/sanitizers.h"
#include "support/skip.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

using bistabil_test::AsanOptionsWith;
using bistabil_test::DecodePng;
using bistabil_test::Lines;
using bistabil_test::Missing;
using bistabil_test::MissingPrograms;
using bistabil_test::Picture;
using bistabil_test::ReadFile;
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::TempDir;

namespace fs = std::filesystem;

const fs::path kDocs = BISTABIL_DOCS_DIR;

struct ManPage {
    const char* program;
    const char* exe;
    const char* page;
};

// One row for each program built, generated from the pages that CMake installs.
const ManPage kManPages[] = {
#include "manpages.inc"
};

// The option names (-o, --output) in a piece of text.
std::set<std::string> OptionNames(const std::string& text) {
    static const std::regex option("(^|[^A-Za-z0-9-])(--?[A-Za-z][A-Za-z0-9-]*)");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        names.insert((*it)[2]);
    }
    return names;
}

// The options that --help lists: its lines that start with an option, up to the description.
std::set<std::string> HelpOptions(const std::string& help) {
    std::set<std::string> names;
    for (const std::string& line : Lines(help)) {
        if (line.rfind("  -", 0) != 0) continue;
        const std::size_t description = line.find("  ", 2);
        const std::set<std::string> found = OptionNames(line.substr(0, description));
        names.insert(found.begin(), found.end());
    }
    return names;
}

// The options that a page's OPTIONS section names in the tags of its items; false when the
// page has no such section.
bool PageOptions(const std::string& page, std::set<std::string>& names) {
    const std::vector<std::string> lines = Lines(page);
    bool inside = false;
    bool found = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(".SH", 0) == 0) {
            inside = lines[i] == ".SH OPTIONS";
            found = found || inside;
        } else if (inside && lines[i] == ".TP" && i + 1 < lines.size()) {
            std::string tag = std::regex_replace(lines[i + 1], std::regex(R"(\\f[BIRP])"), "");
            tag = std::regex_replace(tag, std::regex(R"(\\-)"), "-");
            const std::set<std::string> in_tag = OptionNames(tag);
            names.insert(in_tag.begin(), in_tag.end());
        }
    }
    return found;
}

std::string Join(const std::set<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

TEST(ManPageTest, OptionsSectionNamesWhatHelpLists) {
    for (const ManPage& m : kManPages) {
        SCOPED_TRACE(m.page);
        std::set<std::string> documented;
        ASSERT_TRUE(PageOptions(ReadFile(m.page), documented)) << "no OPTIONS section";
        // The program takes no options, and run with --help it would write FILE.txt.
        std::set<std::string> listed;
        if (std::string(m.program) != "bistabil") {
            TempDir dir;
            const RunResult help = RunProgram({m.exe, "--help"}, dir.path());
            ASSERT_EQ(0, help.exit_status) << help.err;
            listed = HelpOptions(help.out);
            EXPECT_FALSE(listed.empty()) << "--help lists no options";
        }
        EXPECT_EQ(Join(listed), Join(documented));
    }
}

const ManPage& Tool(const std::string& program) {
    for (const ManPage& m : kManPages) {
        if (program == m.program) return m;
    }
    throw std::runtime_error(program + " was not built");
}

// The README's stats example: its indented lines from the column heads on, with "..." standing
// for the lines left out.
std::vector<std::string> ReadmeStatsExample() {
    std::vector<std::string> example;
    for (const std::string& line : Lines(ReadFile(BISTABIL_README))) {
        if (example.empty() && line != "    # generation\tones\tdensity\twalls\tchanged") continue;
        if (line.rfind("    ", 0) != 0) break;
        example.push_back(line.substr(4));
    }
    return example;
}

TEST(ReadmeTest, StatsExampleIsTheToolsOutputForTheCommittedRun) {
    const std::vector<std::string> example = ReadmeStatsExample();
    ASSERT_FALSE(example.empty()) << "no stats example in the README";
    TempDir dir;
    const RunResult stats =
        RunProgram({Tool("bistabil-stats").exe, (kDocs / "example-run.txt").string()}, dir.path());
    ASSERT_EQ(0, stats.exit_status) << stats.err;
    const std::vector<std::string> output = Lines(stats.out);

    std::size_t gap = 0;
    while (gap < example.size() && example[gap] != "...") ++gap;
    ASSERT_LT(gap, example.size()) << "the example leaves out no lines";
    const std::size_t tail = example.size() - gap - 1;
    ASSERT_LT(gap + tail, output.size());
    for (std::size_t i = 0; i < gap; ++i) EXPECT_EQ(output[i], example[i]) << "line " << i + 1;
    for (std::size_t i = 0; i < tail; ++i) {
        EXPECT_EQ(output[output.size() - tail + i], example[gap + 1 + i])
            << "line " << output.size() - tail + i + 1;
    }
}

Picture ReadPng(const fs::path& path) {
    SCOPED_TRACE(path);
    return DecodePng(ReadFile(path));
}

// Compared pixel by pixel, so that a change in how the PNG is compressed does not count.
TEST(ReadmeTest, TrajectoryPictureIsThePlotOfTheCommittedRun) {
    TempDir dir;
    const RunResult plot = RunProgram(
        {Tool("bistabil-plot").exe, (kDocs / "example-run.txt").string(), "-o", "picture.png"},
        dir.path());
    ASSERT_EQ(0, plot.exit_status) << plot.err;
    const Picture expected = ReadPng(dir / "picture.png");
    const Picture committed = ReadPng(kDocs / "trajectory.png");
    EXPECT_EQ(expected.width, committed.width);
    EXPECT_EQ(expected.height, committed.height);
    EXPECT_TRUE(expected.gray == committed.gray) << "docs/trajectory.png differs from the plot";
}

// A fenced sh block of the README, or an example of a manual page marked with a line
// `.\" sh` before its `.EX`. One whose lines start with "$ " is a transcript: each such line a
// command, the lines after it what it prints. Any other is a script, run whole.
struct Recipe {
    std::string where;  // file:line of the fence or mark, from 1
    std::vector<std::string> lines;
    bool transcript = false;
    std::string folder;  // where it runs, inside the test's own: the README's at its top
};

std::vector<Recipe> ReadmeRecipes() {
    std::vector<Recipe> recipes;
    const std::vector<std::string> lines = Lines(ReadFile(BISTABIL_README));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "```sh") continue;
        Recipe recipe{"README.md:" + std::to_string(i + 1), {}, false, ""};
        for (++i; i < lines.size() && lines[i] != "```"; ++i) {
            recipe.lines.push_back(lines[i]);
            if (lines[i].rfind("$ ", 0) == 0) recipe.transcript = true;
        }
        recipes.push_back(recipe);
    }
    return recipes;
}

std::vector<Recipe> PageRecipes(const fs::path& page) {
    std::vector<Recipe> recipes;
    for (const bistabil_test::MarkedExample& example :
         bistabil_test::MarkedExamples(ReadFile(page), "sh")) {
        Recipe recipe{page.filename().string() + ":" + std::to_string(example.line), example.lines,
                      false, page.filename().string()};
        for (const std::string& line : recipe.lines) {
            if (line.rfind("$ ", 0) == 0) recipe.transcript = true;
        }
        recipes.push_back(recipe);
    }
    return recipes;
}

// The README's recipes, then those of each page, each page's in a folder of its own that a run
// of bistabil has left its FILE.txt in, as a reader of one page starts.
std::vector<Recipe> Recipes() {
    std::vector<Recipe> recipes = ReadmeRecipes();
    std::vector<fs::path> pages;
    for (const ManPage& m : kManPages) pages.emplace_back(m.page);
    pages.push_back(kDocs / "bistabil-trajectory.5");
    for (const fs::path& page : pages) {
        const std::vector<Recipe> more = PageRecipes(page);
        if (more.empty()) continue;
        recipes.push_back(
            {page.filename().string() + ": a run first", {"bistabil"}, false, more.front().folder});
        recipes.insert(recipes.end(), more.begin(), more.end());
    }
    return recipes;
}

// Building, installing and packaging take minutes, and install packages: the other tests
// cover them.
bool LeftOut(const Recipe& recipe) {
    for (const std::string& line : recipe.lines) {
        for (const char* word : {"install-deps", "apt-get", "cmake", "cpack"}) {
            if (line.find(word) != std::string::npos) return true;
        }
    }
    return false;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

// The README is read whole before anything is tried: what does not fit on a few screens goes to
// the pages it points to.
TEST(ReadmeTest, StaysWithinAHundredAndFiftyLines) {
    EXPECT_GE(150u, Lines(ReadFile(BISTABIL_README)).size());
}

// What a newcomer reached for on the census page, among the recipes that the test below runs:
// --each loaded by numpy as well as by pandas, numpy given the lines past the '#' ones, since it
// takes its names from the first line; and the joint table drawn over the 0 to 50 ones of a
// row on a logarithmic colour scale, which shows the ridge rather than an empty margin.
TEST(ReadmeTest, CensusPageRunsItsLoadsOfEachAndItsJointPicture) {
    std::string run;
    for (const Recipe& recipe : PageRecipes(Tool("bistabil-census").page)) {
        run += Joined(recipe.lines);
    }
    for (const char* part :
         {"pandas.read_csv(\"each.tsv\"", "numpy.genfromtxt([l for l in open(\"each.tsv\")",
          "set xrange [0:50]; set yrange [0:50]; set logscale cb;"}) {
        EXPECT_NE(std::string::npos, run.find(part)) << part;
    }
}

// In a folder of its own, after the quick start's run of bistabil (each page's in a folder
// inside it, after a run of its own), with a newcomer's PATH behind the build's folder and a
// local time zone other than UTC, as faketime and bistabil-seed read times.
TEST(ReadmeTest, RecipesWorkAsWrittenWithTheBuildOnPath) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"faketime", "gnuplot"}));
    TempDir dir;
    RunOptions options;
    options.environment = {
        std::string("PATH=") + BISTABIL_BIN_DIR + ":/usr/local/bin:/usr/bin:/bin",
        "TZ=CET-1CEST,M3.5.0,M10.5.0/3", "HOME=" + dir.path().string(),
        // faketime's library is preloaded before AddressSanitizer's runtime, harmlessly.
        AsanOptionsWith("verify_asan_link_order=0")};
    for (const char* module : {"numpy", "pandas"}) {
        // Through bash, which looks the program up on the child's PATH, not on this one's.
        const std::string import = std::string("python3 -c 'import ") + module + "'";
        if (RunProgram({"bash", "-c", import}, dir.path(), options).exit_status != 0) {
            BISTABIL_SKIP_WITHOUT(Missing(std::string("python3's ") + module));
        }
    }
    ASSERT_EQ(0, RunProgram({"bash", "-c", "bistabil"}, dir.path(), options).exit_status);

    const std::vector<Recipe> recipes = Recipes();
    ASSERT_FALSE(ReadmeRecipes().empty()) << "no sh blocks in the README";
    ASSERT_GT(recipes.size(), ReadmeRecipes().size()) << "no examples marked in the pages";
    int run = 0;
    for (const Recipe& recipe : recipes) {
        if (LeftOut(recipe)) continue;
        ++run;
        SCOPED_TRACE(recipe.where);
        const fs::path folder = dir / recipe.folder;
        fs::create_directories(folder);
        if (!recipe.transcript) {
            const RunResult script =
                RunProgram({"bash", "-e", "-c", Joined(recipe.lines)}, folder, options);
            ASSERT_EQ(0, script.exit_status) << Joined(recipe.lines) << script.err;
            continue;
        }
        for (std::size_t i = 0; i < recipe.lines.size();) {
            const std::string command = recipe.lines[i].substr(2);
            std::vector<std::string> shown;
            for (++i; i < recipe.lines.size() && recipe.lines[i].rfind("$ ", 0) != 0; ++i) {
                shown.push_back(recipe.lines[i]);
            }
            const RunResult result = RunProgram({"bash", "-c", command}, folder, options);
            ASSERT_EQ(0, result.exit_status) << command << "\n" << result.err;
            // A run at this second prints this second's run.
            if (command.find("bistabil &&") == 0) continue;
            EXPECT_EQ(Joined(shown), result.out) << command;
        }
    }
    EXPECT_GT(run, 0) << "every recipe left out";
}

}  // namespace
