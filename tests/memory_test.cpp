// Every companion when memory runs out: "PROGRAM: memory exhausted", status 1, and every file
// it was to write left as it was. Run under an address-space limit (RLIMIT_AS), which the
// sanitizers' shadow memory cannot live under: these tests carry the label address-limit,
// which the asan preset leaves out.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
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
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::TempDir;
using bistabil_test::Tool;
using bistabil_test::WhyCannotMount;

namespace fs = std::filesystem;

const Tool Plot(BISTABIL_PLOT_EXE);
const Tool Stats(BISTABIL_STATS_EXE);
const Tool Seed(BISTABIL_SEED_EXE);
#ifdef BISTABIL_CENSUS_EXE
const Tool Census(BISTABIL_CENSUS_EXE);
#endif

// The most values a trajectory may have, 2^24, in 16384 lines: 32 MiB to read.
std::string Large() { return Repeat(Repeat("0 1 ", 512) + "\n", 16384); }

const char kSmall[] = "0 1 1\n1 1 1\n";
const char kOldPicture[] = "the old picture";

// argv under an address-space limit of `limit` bytes.
std::vector<std::string> Limited(const std::vector<std::string>& argv, long long limit) {
    std::vector<std::string> command = {"prlimit", "--as=" + std::to_string(limit), "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// A small job of each tool, in a directory with small.txt and pic.png: what it does at the
// least, the picture encoded and written.
std::vector<std::string> SmallJob(const Tool& tool) {
    if (tool.exe() == Plot.exe()) return {tool.exe(), "small.txt", "-o", "pic.png"};
    if (tool.exe() == Seed.exe()) return {tool.exe(), "--run", "0"};
#ifdef BISTABIL_CENSUS_EXE
    if (tool.exe() == Census.exe()) return {tool.exe(), "--from", "0", "--to", "10"};
#endif
    return {tool.exe(), "small.txt"};
}

// The lowest limit, to a page, at which `passes` holds for a run of argv, by
// bisection from one of 1 MiB, at which no program here starts, to one of 1 GiB. The system
// lays the libraries out anew for every run, which moves the line by a few pages.
long long LowestLimit(const std::vector<std::string>& argv,
                      const std::function<bool(long long)>& passes) {
    const long long page = sysconf(_SC_PAGESIZE);
    long long low = (1 << 20) / page;  // in pages: fails
    long long high = (1LL << 30) / page;
    EXPECT_FALSE(passes(low * page)) << "runs under 1 MiB: " << argv[0];
    if (!passes(high * page)) {
        ADD_FAILURE() << "does not run under 1 GiB: " << argv[0];
        return high * page;
    }
    while (high - low > 1) {
        const long long middle = low + (high - low) / 2;
        (passes(middle * page) ? high : low) = middle;
    }
    return high * page;
}

// Puts back the files a run may write over.
void ResetFiles(const fs::path& dir) {
    std::ofstream(dir / "small.txt") << kSmall;
    std::ofstream(dir / "pic.png") << kOldPicture;
}

// What a tool needs to start and do its small job, measured once for each tool.
long long StartUp(const Tool& tool) {
    static std::map<std::string, long long> measured;
    if (const auto known = measured.find(tool.exe()); known != measured.end()) return known->second;
    TempDir dir;
    const std::vector<std::string> argv = SmallJob(tool);
    const long long limit = LowestLimit(argv, [&](long long at) {
        ResetFiles(dir.path());
        return RunProgram(Limited(argv, at), dir.path()).exit_status == 0;
    });
    return measured[tool.exe()] = limit;
}

// Room for a tool to start and do its small job, with 4 MiB to spare for the address layout
// of another run, but not for the 16 MiB of cells of Large().
long long LimitFor(const Tool& tool) { return StartUp(tool) + (4 << 20); }

// A tool's job: for MemoryTest in a directory with large.txt, small.txt and pic.png, for
// MemoryThreadsTest with glibc.txt and msvcrt.txt.
struct Case {
    const char* name;
    Tool tool;
    std::vector<std::string> arguments;
};

class MemoryTest : public testing::TestWithParam<Case> {};

TEST_P(MemoryTest, SaysMemoryIsExhaustedAndLeavesEveryFile) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"prlimit"}));
    const Case& c = GetParam();
    TempDir dir;
    std::ofstream(dir / "large.txt") << Large();
    ResetFiles(dir.path());
    std::vector<std::string> argv = {c.tool.exe()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = RunProgram(Limited(argv, LimitFor(c.tool)), dir.path());
    EXPECT_EQ(0, run.signal) << "killed by signal " << run.signal;
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ(c.tool.name() + ": memory exhausted\n", run.err);
    EXPECT_EQ("the old picture", ReadFile(dir / "pic.png"));
    EXPECT_EQ((std::vector<std::string>{"large.txt", "pic.png", "small.txt"}),
              DirectoryEntries(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, MemoryTest,
    testing::Values(Case{"PlotInTheTerminal", Plot, {"large.txt"}},
                    Case{"PlotAPicture", Plot, {"large.txt", "-o", "pic.png"}},
                    Case{"Stats", Stats, {"large.txt"}},
                    Case{"StatsSummary", Stats, {"--summary", "small.txt", "large.txt"}},
                    Case{"Seed", Seed, {"--from", "0", "--to", "10", "large.txt"}}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

// Whether the loader handed `exe` control in the run whose LD_DEBUG=files log is in `logs`,
// which it then empties. Before that nothing of the tool runs, and the loader fails in ways of
// its own (exit 127, or a crash), which no tool can mend.
bool ReachedTheProgram(const fs::path& logs, const std::string& exe) {
    bool reached = false;
    for (const auto& entry : fs::directory_iterator(logs)) {
        reached = reached ||
                  ReadFile(entry.path()).find("transferring control: " + exe) != std::string::npos;
        fs::remove(entry.path());
    }
    return reached;
}

class StartUpTest : public testing::TestWithParam<const Tool*> {};

// Just above what the loader needs, the C++ runtime may have found no memory for its reserve,
// from which it throws std::bad_alloc when nothing else is left: the tool must still say that
// memory is exhausted. Every limit, a page apart, from a little below the lowest at which the
// loader hands the tool control to a little above the lowest at which it does its small job.
TEST_P(StartUpTest, JustAboveWhatTheLoaderNeedsMemoryIsExhaustedNotAborted) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"prlimit"}));
    const Tool& tool = *GetParam();
    TempDir dir;
    TempDir logs;
    const std::vector<std::string> argv = SmallJob(tool);
    RunOptions options;
    options.environment = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (logs / "ld").string()};
    const auto run_under = [&](long long limit, bool& reached) {
        ResetFiles(dir.path());
        const RunResult run = RunProgram(Limited(argv, limit), dir.path(), options);
        reached = ReachedTheProgram(logs.path(), tool.exe());
        return run;
    };
    bool logged = false;
    run_under(1LL << 30, logged);
    BISTABIL_SKIP_WITHOUT(logged ? "" : "the loader does not log LD_DEBUG=files, as glibc's does");
    const long long loaded = LowestLimit(argv, [&](long long limit) {
        bool reached = false;
        run_under(limit, reached);
        return reached;
    });
    const long long page = sysconf(_SC_PAGESIZE);
    const long long last = std::max(loaded, StartUp(tool)) + 16 * page;
    int exhausted = 0;
    for (long long limit = loaded - 16 * page; limit <= last; limit += page) {
        bool reached = false;
        const RunResult run = run_under(limit, reached);
        if (!reached) continue;
        SCOPED_TRACE("under " + std::to_string(limit) + " bytes");
        EXPECT_EQ(0, run.signal) << "killed by signal " << run.signal << ": " << run.err;
        if (run.exit_status == 0) {
            EXPECT_EQ("", run.err);
            continue;
        }
        ++exhausted;
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ(tool.name() + ": memory exhausted\n", run.err);
        EXPECT_EQ(kOldPicture, ReadFile(dir / "pic.png"));
        EXPECT_EQ((std::vector<std::string>{"pic.png", "small.txt"}), DirectoryEntries(dir.path()));
    }
    EXPECT_LT(0, exhausted) << "the tool ran at once, under " << loaded << " bytes";
}

const Tool* const kEveryTool[] = {
    &Plot,
    &Stats,
    &Seed,
#ifdef BISTABIL_CENSUS_EXE
    &Census,
#endif
};

INSTANTIATE_TEST_SUITE_P(Tools, StartUpTest, testing::ValuesIn(kEveryTool),
                         [](const testing::TestParamInfo<const Tool*>& test) {
                             return bistabil_test::CaseName(test.param->name());
                         });

// A job of many portions, for as many threads as there are cores.
class MemoryThreadsTest : public testing::TestWithParam<Case> {};

// The threads' memory is had before any starts, and where it cannot be, the job goes on with
// the threads it has: under every limit, in steps of 2.5 MB, from what one thread needs to room
// for a thread a core, the job completes with the output it gives unlimited; only below that
// need is memory exhausted.
TEST_P(MemoryThreadsTest, GoesOnWithTheThreadsItHasMemoryFor) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"prlimit"}));
    const Case& c = GetParam();
    TempDir dir;
    // Runs of a second that both windows hold.
    for (const char* generator : {"glibc", "msvcrt"}) {
        std::ofstream(dir / (std::string(generator) + ".txt"), std::ios::binary)
            << Seed({"--run", "1000", "--generator", generator}, dir.path()).out;
    }
    std::vector<std::string> command = {c.tool.exe()};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const RunResult unlimited = RunProgram(command, dir.path());
    ASSERT_EQ(0, unlimited.exit_status) << unlimited.err;
    // The lowest limit it completes under, where no thread but the first can start.
    const long long one_thread = LowestLimit(command, [&](long long limit) {
        return RunProgram(Limited(command, limit), dir.path()).exit_status == 0;
    });
    // Each thread's stack, as the system gives it: what the soft stack limit says, or 8 MiB.
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    const long long per_thread =
        (stack.rlim_cur == RLIM_INFINITY ? 8LL << 20 : static_cast<long long>(stack.rlim_cur)) +
        (1LL << 20);
    const long long step = 2500LL << 10;
    const long long most =
        one_thread + static_cast<long long>(std::thread::hardware_concurrency()) * per_thread +
        (48LL << 20);
    for (long long limit = one_thread - 2 * step; limit <= most; limit += step) {
        SCOPED_TRACE("under " + std::to_string(limit) + " bytes, one thread's need " +
                     std::to_string(one_thread));
        const RunResult run = RunProgram(Limited(command, limit), dir.path());
        EXPECT_EQ(0, run.signal) << "killed by signal " << run.signal;
        // The address layout moves the line by a few pages from run to run: a step around it
        // may go either way.
        if (limit >= one_thread + step) {
            EXPECT_EQ(0, run.exit_status) << run.err;
            EXPECT_EQ("", run.err);
            EXPECT_TRUE(run.out == unlimited.out) << "another output";
            continue;
        }
        if (limit < one_thread - step) {
            EXPECT_NE(0, run.exit_status);
        }
        // Below the loader's own need the tool never runs: nothing of it to test.
        if (run.exit_status == 0 ||
            run.err.find("error while loading shared libraries") != std::string::npos) {
            continue;
        }
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ(c.tool.name() + ": memory exhausted\n", run.err);
    }
}

#ifdef BISTABIL_CENSUS_EXE
INSTANTIATE_TEST_SUITE_P(
    Tools, MemoryThreadsTest,
    testing::Values(
        Case{"CensusTables", Census, {"--from", "0", "--to", "16777215"}},
        Case{"CensusEach",
             Census,
             {"--from", "0", "--to", "4194303", "--where", "settled_from >= 11", "--each"}},
        Case{"CensusEachEveryLine", Census, {"--from", "0", "--to", "299999", "--each"}},
        Case{"CensusMsvcrtEach",
             Census,
             {"--generator", "msvcrt", "--from", "0", "--to", "999999", "--where",
              "settled_from >= 8", "--each"}},
        Case{
            "Seed", Seed, {"--generator", "glibc", "--from", "0", "--to", "16777215", "glibc.txt"}},
        Case{"SeedMsvcrt", Seed, {"--generator", "msvcrt", "--all", "msvcrt.txt"}}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });
#endif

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
        Limited({Plot.exe(), (dir / "FILE.txt").string(), "-o", "pic.png"}, LimitFor(Plot));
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
