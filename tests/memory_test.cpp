// Every companion when memory runs out: "PROGRAM: memory exhausted", status 1, and every file
// it was to write left as it was. Run under an address-space limit (RLIMIT_AS), which the
// sanitizers' shadow memory cannot live under: these tests carry the label address-limit,
// which the asan preset leaves out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/skip.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/tmpfs.h"
#include "support/tool.h"
#include "support/trajectory_check.h"

namespace {

using bistabil_test::DirectoryEntries;
using bistabil_test::InPrivateMountNamespace;
using bistabil_test::MissingPrograms;
using bistabil_test::ReadFile;
using bistabil_test::Repeat;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::TempDir;
using bistabil_test::Tool;
using bistabil_test::WhyCannotMount;

namespace fs = std::filesystem;

// Room for a tool to start (about 6 MiB here) but not for the 16 MiB of cells of kLarge.
const std::string kLimit = std::to_string(12 << 20);

// The most values a trajectory may have, 2^24, in 16384 lines: 32 MiB to read.
std::string Large() { return Repeat(Repeat("0 1 ", 512) + "\n", 16384); }

std::vector<std::string> Limited(const std::vector<std::string>& argv) {
    std::vector<std::string> command = {"prlimit", "--as=" + kLimit, "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

struct Case {
    const char* name;
    Tool tool;
    std::vector<std::string> arguments;  // in a directory with large.txt, small.txt, pic.png
};

class MemoryTest : public testing::TestWithParam<Case> {};

TEST_P(MemoryTest, SaysMemoryIsExhaustedAndLeavesEveryFile) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"prlimit"}));
    const Case& c = GetParam();
    TempDir dir;
    std::ofstream(dir / "large.txt") << Large();
    std::ofstream(dir / "small.txt") << "0 1 1\n1 1 1\n";
    std::ofstream(dir / "pic.png") << "the old picture";
    std::vector<std::string> argv = {c.tool.exe()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = RunProgram(Limited(argv), dir.path());
    EXPECT_EQ(0, run.signal) << "killed by signal " << run.signal;
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ(c.tool.name() + ": memory exhausted\n", run.err);
    EXPECT_EQ("the old picture", ReadFile(dir / "pic.png"));
    EXPECT_EQ((std::vector<std::string>{"large.txt", "pic.png", "small.txt"}),
              DirectoryEntries(dir.path()));
}

const Tool Plot(BISTABIL_PLOT_EXE);
const Tool Stats(BISTABIL_STATS_EXE);
const Tool Seed(BISTABIL_SEED_EXE);

INSTANTIATE_TEST_SUITE_P(
    Tools, MemoryTest,
    testing::Values(Case{"PlotInTheTerminal", Plot, {"large.txt"}},
                    Case{"PlotAPicture", Plot, {"large.txt", "-o", "pic.png"}},
                    Case{"Stats", Stats, {"large.txt"}},
                    Case{"StatsSummary", Stats, {"--summary", "small.txt", "large.txt"}},
                    Case{"Seed", Seed, {"--from", "0", "--to", "10", "large.txt"}}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

// $1 the directory, then the program: pic.png mounted over itself, so that the picture is
// written in place, and copied out again afterwards.
const char kMountedTarget[] = R"(dir=$1; shift
cd "$dir" && cp old.png fs/pic.png && mount --bind fs/pic.png fs/pic.png && cd fs || exit 125
"$@"
status=$?
cp pic.png "$dir/kept.png" && ls -A >"$dir/entries" || exit 125
exit $status)";

// Written in place, the old picture is read into memory before a byte of the new one goes out:
// one too large for the memory left must leave it whole.
TEST(MemoryInPlaceTest, AnOldPictureTooLargeToKeepIsLeftAsItWas) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"prlimit"}));
    TempDir dir;
    BISTABIL_SKIP_WITHOUT(WhyCannotMount(dir.path()));
    fs::create_directory(dir / "fs");
    std::ofstream(dir / "FILE.txt") << "0 1 1\n1 1 1\n";
    std::ofstream(dir / "old.png") << "the old picture";
    fs::resize_file(dir / "old.png", 32 << 20);  // the rest a hole, read as zeros
    std::vector<std::string> command = InPrivateMountNamespace();
    command.insert(command.end(), {"sh", "-c", kMountedTarget, "sh", dir.path().string()});
    const std::vector<std::string> plot =
        Limited({Plot.exe(), (dir / "FILE.txt").string(), "-o", "pic.png"});
    command.insert(command.end(), plot.begin(), plot.end());
    const RunResult run = RunProgram(command, dir.path());
    ASSERT_NE(125, run.exit_status) << run.err;
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ("bistabil-plot: memory exhausted\n", run.err);
    EXPECT_TRUE(ReadFile(dir / "kept.png") == ReadFile(dir / "old.png"))
        << "the old picture was changed";
    EXPECT_EQ("pic.png\n", ReadFile(dir / "entries"));
}

}  // namespace
