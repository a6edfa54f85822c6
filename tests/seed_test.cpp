// bistabil-seed: both generators against glibc and each other's properties, the search against
// a plain one, and the command line around them, with runs made under faketime.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bistabil-seed/search.h"
#include "cli/unix_time.h"
#include "core/ring.h"
#include "support/run_expectations.h"
#include "support/sanitizers.h"
#include "support/skip.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/tool.h"
#include "support/trajectory_check.h"

namespace {

using bistabil_core::Generation0;
using bistabil_core::Generator;
using bistabil_core::Row;
using bistabil_core::Step;
using bistabil_core::Window;
using bistabil_seed::FindSeconds;
using bistabil_test::AsanOptionsWith;
using bistabil_test::IsTrajectory;
using bistabil_test::Matches;
using bistabil_test::MissingPrograms;
using bistabil_test::ReadFile;
using bistabil_test::RecordSize;
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::TempDir;
using bistabil_test::Tool;

namespace fs = std::filesystem;

const Tool Seed(BISTABIL_SEED_EXE);
const std::string kProgram = BISTABIL_EXE;

constexpr std::int64_t kSecond = 1797921325;  // 2026-12-22T06:35:25Z
const char kSecondUtc[] = "2026-12-22T06:35:25Z";

void SetModified(const fs::path& path, std::int64_t seconds) {
    const auto system = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(system));
}

// The run of `second`, as bistabil-seed --run prints it, in dir/name, modified then.
fs::path WriteRun(const TempDir& dir, const std::string& name, std::int64_t second,
                  Generator generator, std::int64_t modified) {
    const RunResult run = Seed(
        {"--run", std::to_string(second), "--generator", bistabil_core::GeneratorName(generator)},
        dir.path());
    EXPECT_EQ(0, run.exit_status) << run.err;
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << run.out;
    SetModified(path, modified);
    return path;
}

std::string MatchLine(std::int64_t second, const std::string& generator, const std::string& how) {
    return std::to_string(second) + '\t' + bistabil_cli::FormatUtc(second) + '\t' + generator +
           '\t' + how + '\n';
}

TEST(GlibcRandTest, IsTheCLibrarysRand) {
#ifndef __GLIBC__
    GTEST_SKIP() << "needs glibc, whose rand() this is: the C library here is another";
#else
    // Zero, the turn of the signed seed at 2^31, the last seed, and today.
    const std::uint32_t seeds[] = {0,           1,           2,           12345,
                                   2147483646u, 2147483647u, 2147483648u, 2147483649u,
                                   3000000000u, 4294967295u, 1797921325u};
    for (const std::uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        bistabil_core::GlibcRand ours(seed);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(std::rand(), ours.Next()) << "number " << i;
    }
#endif
}

TEST(MsvcrtRandTest, RowsRepeatEvery131072Seconds) {
    // What the search's shortcut rests on; the generator itself is checked against the
    // runtime under Wine.
    for (const std::uint32_t seed : {0u, 7u, 1797921325u}) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(Generation0(Generator::kMsvcrt, seed),
                  Generation0(Generator::kMsvcrt, seed + (1u << 17)));
        EXPECT_NE(Generation0(Generator::kMsvcrt, seed),
                  Generation0(Generator::kMsvcrt, seed + (1u << 16)));
    }
}

// The seconds of the window whose generation 0 steps to `target`, one by one.
std::vector<std::int64_t> PlainSearch(Generator generator, const Row& target, Window window) {
    std::vector<std::int64_t> found;
    for (std::int64_t s = window.from; s <= window.to; ++s) {
        if (Step(Generation0(generator, static_cast<std::uint32_t>(s))) == target) {
            found.push_back(s);
        }
    }
    return found;
}

struct SearchCase {
    const char* name;
    Generator generator;
    std::vector<std::int64_t> planted;  // seconds whose generation 1 is sought, the first first
    Window window;
    bool plain;  // compared with the plain search; otherwise the planted seconds alone expected
};

class SearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchTest, FindsWhatTheGeneratorItselfGives) {
    const SearchCase& c = GetParam();
    const Row target = Step(Generation0(c.generator, static_cast<std::uint32_t>(c.planted[0])));
    const std::vector<std::int64_t> found = FindSeconds(c.generator, target, c.window, 4);
    EXPECT_EQ(c.plain ? PlainSearch(c.generator, target, c.window) : c.planted, found);
    for (const std::int64_t s : c.planted) {
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), s)) << s;
    }
}

constexpr std::int64_t kTurn = std::int64_t{1} << 31;  // where glibc's signed seed turns over
constexpr std::int64_t kWrap = std::int64_t{1} << 32;  // where seeds start again

INSTANTIATE_TEST_SUITE_P(
    Windows, SearchTest,
    testing::ValuesIn(std::vector<SearchCase>{
        // glibc seeds 0 as 1.
        {"GlibcZeroIsOne", Generator::kGlibc, {0, 1}, {0, 3000}, true},
        {"GlibcAtTheSignedTurn", Generator::kGlibc, {kTurn}, {kTurn - 1500, kTurn + 1500}, true},
        {"GlibcBeforeTheSignedTurn",
         Generator::kGlibc,
         {kTurn - 1},
         {kTurn - 1500, kTurn + 1500},
         true},
        {"GlibcAcrossTheWrap", Generator::kGlibc, {kWrap + 3}, {kWrap - 1500, kWrap + 1500}, true},
        // Many portions over many threads, the planted second in a middle one.
        {"GlibcFiveMillion",
         Generator::kGlibc,
         {kSecond},
         {kSecond - 3000000, kSecond + 2000000},
         false},
        {"MsvcrtShort", Generator::kMsvcrt, {kSecond}, {kSecond - 1500, kSecond + 1500}, true},
        {"MsvcrtRepeats",
         Generator::kMsvcrt,
         {kSecond, kSecond + (1 << 17), kSecond + (2 << 17)},
         {kSecond - 5, kSecond + (2 << 17) + 5},
         false},
    }),
    [](const testing::TestParamInfo<SearchCase>& test) { return test.param.name; });

TEST(SeedCommandTest, FindsARunMadeUnderFaketimeAndRepeatsItByteForByte) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"faketime"}));
    // The clock stopped at that second in UTC, as the README repeats a run: a clock started
    // there would run on, and could pass into the next second before the program reads it.
    RunOptions utc;
    // AddressSanitizer refuses to start when a preloaded library comes before its runtime, as
    // faketime's does; harmlessly, since that library only answers the clock.
    utc.environment = {"TZ=UTC", AsanOptionsWith("verify_asan_link_order=0")};
    const std::vector<std::string> argv = {"faketime", "-f", "2026-12-22 06:35:25", kProgram};
    TempDir first;
    TempDir second;
    for (const TempDir* dir : {&first, &second}) {
        const RunResult run = RunProgram(argv, dir->path(), utc);
        ASSERT_EQ(0, run.exit_status) << run.err;
    }
    const std::string run = ReadFile(first / "FILE.txt");
    ASSERT_TRUE(IsTrajectory(run, 100));
    EXPECT_EQ(run, ReadFile(second / "FILE.txt")) << "the same second gave another run";

    // The file's time as a real run would leave it: the run ends within its second.
    SetModified(first / "FILE.txt", kSecond);
    const RunResult found = Seed({}, first.path());
    EXPECT_EQ(0, found.exit_status) << found.err;
    EXPECT_EQ("", found.err);
    EXPECT_EQ(std::vector<std::string>{MatchLine(kSecond, "glibc", "exact")}, Matches(found.out));
    EXPECT_EQ(0u, found.out.rfind("# generator glibc, seconds 1797834925 to 1797921385 "
                                  "(2026-12-21T06:35:25Z to 2026-12-22T06:36:25Z)\n",
                                  0))
        << found.out;

    const RunResult repeated = Seed({"--run", kSecondUtc}, first.path());
    EXPECT_EQ(0, repeated.exit_status);
    EXPECT_EQ(run, repeated.out);
}

TEST(SeedCommandTest, PrintsTheRunFromGenerationZero) {
    TempDir dir;
    const fs::path file = WriteRun(dir, "run.txt", kSecond, Generator::kGlibc, kSecond + 1);
    const std::string run = ReadFile(file);
    const RunResult found = Seed({"run.txt"}, dir.path());
    ASSERT_EQ(0, found.exit_status) << found.err;
    const std::size_t at = found.out.find("# generation 0: ");
    ASSERT_NE(std::string::npos, at) << found.out;
    const std::string generation0 = found.out.substr(at + 16, 2 * 50);  // "0 1 ... 1\n"

    for (const auto& arguments : {std::vector<std::string>{"--trajectory", "run.txt"},
                                  {"--run", std::to_string(kSecond), "--trajectory"}}) {
        SCOPED_TRACE(arguments[0]);
        const RunResult whole = Seed(arguments, dir.path());
        EXPECT_EQ(0, whole.exit_status) << whole.err;
        EXPECT_TRUE(IsTrajectory(whole.out, 101));
        ASSERT_EQ(RecordSize("\n") * 101, whole.out.size());
        EXPECT_EQ(run, whole.out.substr(RecordSize("\n")));
        std::string first_record = generation0;
        first_record.back() = ' ';
        EXPECT_EQ(first_record + " \n ", whole.out.substr(0, 103));
    }
}

TEST(SeedCommandTest, TellsTheFirstGenerationThatDiffers) {
    TempDir dir;
    const fs::path file = WriteRun(dir, "run.txt", kSecond, Generator::kGlibc, kSecond + 1);
    std::string changed = ReadFile(file);
    char& cell = changed[49 * RecordSize("\n") + 2 * 20];  // generation 50
    cell = cell == '0' ? '1' : '0';
    std::ofstream(dir / "changed.txt", std::ios::binary) << changed;
    SetModified(dir / "changed.txt", kSecond + 1);
    std::ofstream(dir / "short.txt", std::ios::binary)
        << ReadFile(file).substr(0, 79 * RecordSize("\n"));
    SetModified(dir / "short.txt", kSecond + 1);

    for (const auto& [name, generation] : {std::pair{"changed.txt", 50}, {"short.txt", 80}}) {
        SCOPED_TRACE(name);
        const RunResult run = Seed({name}, dir.path());
        EXPECT_EQ(3, run.exit_status);
        EXPECT_EQ("", run.err);
        EXPECT_EQ(std::vector<std::string>{MatchLine(
                      kSecond, "glibc", "differs from generation " + std::to_string(generation))},
                  Matches(run.out));
    }
}

TEST(SeedCommandTest, AWindowWithoutTheRunFailsNamingTheWindowAndTheWayOut) {
    TempDir dir;
    WriteRun(dir, "run.txt", kSecond, Generator::kGlibc, kSecond + 1);
    const RunResult run =
        Seed({"--from", std::to_string(kSecond + 1), "--to", "2026-12-22T07:35:25Z", "run.txt"},
             dir.path());
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ(
        "bistabil-seed: run.txt: no second from 2026-12-22T06:35:26Z to 2026-12-22T07:35:25Z "
        "gives its generation 1 with glibc's rand(); set the window with --from and --to, or "
        "search every second with --all\n",
        run.err);
    EXPECT_EQ("", run.out);

    // A file copied three days after its run: its time made the window, or one end of it, and
    // the message says so, with the time.
    WriteRun(dir, "copied.txt", kSecond, Generator::kGlibc, kSecond + 3 * 86400);
    const std::string kTime = "the file's modification time, 2026-12-25T06:35:25Z, ";
    const std::string kWayOut =
        ", which copying or converting a file changes: set the window with --from and --to, or "
        "search every second with --all\n";
    const std::pair<std::vector<std::string>, std::string> copied[] = {
        {{"copied.txt"},
         "2026-12-24T06:35:25Z to 2026-12-25T06:36:25Z gives its generation 1 with glibc's "
         "rand(); the window came from " +
             kTime + "a day before it to a minute after" + kWayOut},
        {{"--generator", "glibc", "--from", "2026-12-24T00:00:00Z", "copied.txt"},
         "2026-12-24T00:00:00Z to 2026-12-25T06:36:25Z gives its generation 1 with glibc's "
         "rand(); the window's end came from " +
             kTime + "a minute after it" + kWayOut},
        {{"--to", "2026-12-25T12:00:00Z", "copied.txt"},
         "2026-12-24T06:35:25Z to 2026-12-25T12:00:00Z gives its generation 1 with glibc's "
         "rand(); the window's start came from " +
             kTime + "a day before it" + kWayOut},
    };
    for (const auto& [arguments, err] : copied) {
        SCOPED_TRACE(arguments.front());
        const RunResult moved = Seed(arguments, dir.path());
        EXPECT_EQ(1, moved.exit_status);
        EXPECT_EQ("bistabil-seed: copied.txt: no second from " + err, moved.err);
    }

    // The line ends mislead: converted, the other generator gives the file in the window; or
    // there are none.
    std::string crlf;
    for (const char c : ReadFile(dir / "run.txt")) crlf += c == '\n' ? "\r\n" : std::string(1, c);
    std::ofstream(dir / "crlf.txt", std::ios::binary) << crlf;
    SetModified(dir / "crlf.txt", kSecond + 1);
    // Generation 1 of a Windows run, without its line end.
    const std::string first_line =
        ReadFile(WriteRun(dir, "windows.txt", kSecond, Generator::kMsvcrt, kSecond + 1))
            .substr(0, 101);
    std::ofstream(dir / "one-line.txt", std::ios::binary) << first_line;
    SetModified(dir / "one-line.txt", kSecond + 1);
    const std::pair<const char*, const char*> misled[] = {
        {"crlf.txt",
         "bistabil-seed: crlf.txt: no second from 2026-12-21T06:35:26Z to 2026-12-22T06:36:26Z "
         "gives its generation 1 with msvcrt's rand(); glibc's gives it, so the file's line ends "
         "were converted: use --generator glibc\n"},
        {"one-line.txt",
         "bistabil-seed: one-line.txt: no second from 2026-12-21T06:35:26Z to "
         "2026-12-22T06:36:26Z gives its generation 1 with glibc's rand(); the file has no line "
         "end to tell the generator: try --generator msvcrt\n"},
    };
    for (const auto& [name, err] : misled) {
        SCOPED_TRACE(name);
        const RunResult wrong = Seed({name}, dir.path());
        EXPECT_EQ(1, wrong.exit_status);
        EXPECT_EQ(err, wrong.err);
    }

    // A Linux run whose line ends were converted: no seed at all gives it with msvcrt's rand().
    std::string converted;
    for (const char c : ReadFile(dir / "run.txt"))
        converted += c == '\n' ? "\r\n" : std::string(1, c);
    std::ofstream(dir / "dos.txt", std::ios::binary) << converted;
    const RunResult all = Seed({"--all", "dos.txt"}, dir.path());
    EXPECT_EQ(1, all.exit_status);
    EXPECT_EQ(
        "bistabil-seed: dos.txt: no second from 1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z "
        "gives its generation 1 with msvcrt's rand(); if the file's line ends were converted, "
        "try --generator glibc\n",
        all.err);
    EXPECT_EQ("", all.out);
}

// A file's time past 2262 overflows a count of nanoseconds in 64 bits; the window is still
// the day before it, up to the last second there is.
TEST(SeedCommandTest, TakesTheWindowFromAFileOfTheFarFuture) {
    TempDir dir;
    const fs::path file = WriteRun(dir, "run.txt", kSecond, Generator::kGlibc, kSecond + 1);
    const timespec times[2] = {{bistabil_cli::kLastSecond, 0}, {bistabil_cli::kLastSecond, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));
    // ext4's inodes keep times up to 2446, or 2038 in the smallest; tmpfs's keep any.
    struct stat status {};
    ASSERT_EQ(0, stat(file.c_str(), &status));
    const std::int64_t kept = status.st_mtime;
    BISTABIL_SKIP_WITHOUT(kept > 9223372036 ? ""
                                            : "needs a temporary folder on a filesystem that "
                                              "keeps times past 2262");
    const RunResult run = Seed({"run.txt"}, dir.path());
    EXPECT_EQ(1, run.exit_status);
    const std::string window =
        bistabil_cli::FormatUtc(kept - 86400) + " to " +
        bistabil_cli::FormatUtc(std::min(kept + 60, bistabil_cli::kLastSecond));
    EXPECT_EQ(0u, run.err.rfind("bistabil-seed: run.txt: no second from " + window + " gives", 0))
        << run.err;
}

TEST(SeedCommandTest, FindsAWindowsRunWithALostTimeInEverySecond) {
    TempDir dir;
    // msvcrt's runs repeat every 131072 seconds, so a day's window finds the run unless it
    // lies between two of its repeats: the time here, 26 years before the run, is such.
    const std::int64_t period = std::int64_t{1} << 17;
    const std::int64_t modified = (946684800 / period) * period + kSecond % period + 86401;
    const fs::path file = WriteRun(dir, "FILE.txt", kSecond, Generator::kMsvcrt, modified);
    ASSERT_TRUE(IsTrajectory(ReadFile(file), 100, "\r\n"));
    EXPECT_EQ(1, Seed({}, dir.path()).exit_status);

    const RunResult all = Seed({"--all"}, dir.path());
    EXPECT_EQ(0, all.exit_status) << all.err;
    const std::vector<std::string> matches = Matches(all.out);
    ASSERT_EQ(32768u, matches.size());
    const std::int64_t first = kSecond % (1 << 17);
    EXPECT_EQ(MatchLine(first, "msvcrt", "exact"), matches.front());
    EXPECT_EQ(MatchLine(first + (std::int64_t{32767} << 17), "msvcrt", "exact"), matches.back());
    EXPECT_NE(std::find(matches.begin(), matches.end(), MatchLine(kSecond, "msvcrt", "exact")),
              matches.end());
    EXPECT_NE(std::string::npos,
              all.out.find("# 32768 seconds match: msvcrt's rand() % 2 depends on the seed's "
                           "low 17 bits alone, so seconds 131072 apart start alike\n"));
}

// The rule forgets: rows that differ can step to the same one. These two seconds, 373 apart,
// start from two generations 0 that give one generation 1, and so one file.
TEST(SeedCommandTest, ListsEverySecondThatGivesTheFileAndEachGenerationZero) {
    constexpr std::int64_t kEarlier = 1800171128;
    constexpr std::int64_t kLater = 1800171501;
    const Row earlier = Generation0(Generator::kGlibc, kEarlier);
    const Row later = Generation0(Generator::kGlibc, kLater);
    ASSERT_NE(earlier, later) << "the two seconds start alike";
    ASSERT_EQ(Step(earlier), Step(later)) << "the two seconds step to different generations 1";
    TempDir dir;
    const fs::path file = WriteRun(dir, "run.txt", kLater, Generator::kGlibc, kLater + 1);
    const std::vector<std::string> window = {"--from", std::to_string(kEarlier - 100), "--to",
                                             std::to_string(kLater + 100)};
    std::vector<std::string> arguments = window;
    arguments.push_back("run.txt");
    const RunResult run = Seed(arguments, dir.path());
    EXPECT_EQ(0, run.exit_status) << run.err;
    EXPECT_EQ((std::vector<std::string>{MatchLine(kEarlier, "glibc", "exact"),
                                        MatchLine(kLater, "glibc", "exact")}),
              Matches(run.out));
    for (const std::int64_t second : {kEarlier, kLater}) {
        EXPECT_NE(std::string::npos,
                  run.out.find("# generation 0 of " + std::to_string(second) + ": "))
            << run.out;
    }
    EXPECT_NE(std::string::npos,
              run.out.find("# 2 different generations 0 give the file's generation 1"))
        << run.out;

    arguments.insert(arguments.begin(), "--trajectory");
    const RunResult whole = Seed(arguments, dir.path());
    EXPECT_EQ(0, whole.exit_status);
    EXPECT_NE(std::string::npos,
              whole.err.find("printing the run of the first second, " + std::to_string(kEarlier)))
        << whole.err;
    EXPECT_EQ(Seed({"--run", std::to_string(kEarlier), "--trajectory"}, dir.path()).out, whole.out);
    EXPECT_EQ(ReadFile(file), whole.out.substr(RecordSize("\n")));
}

// A file that begins at generation 0, as --trajectory writes it: its second line is
// generation 1, and its first tells apart the seconds that give that.
TEST(SeedCommandTest, FindsTheSecondOfAFileFromGenerationZero) {
    constexpr std::int64_t kEarlier = 1800171128;  // both give the same generation 1
    constexpr std::int64_t kLater = 1800171501;
    TempDir dir;
    const std::vector<std::string> window = {"--from", std::to_string(kEarlier - 100), "--to",
                                             std::to_string(kLater + 100)};
    for (const std::int64_t second : {kEarlier, kLater}) {
        SCOPED_TRACE(second);
        const RunResult whole = Seed({"--run", std::to_string(second), "--trajectory"}, dir.path());
        std::ofstream(dir / "whole.txt", std::ios::binary) << whole.out;
        std::vector<std::string> arguments = window;
        arguments.push_back("whole.txt");
        const RunResult run = Seed(arguments, dir.path());
        EXPECT_EQ(0, run.exit_status) << run.err;
        EXPECT_EQ(std::vector<std::string>{MatchLine(second, "glibc", "exact")}, Matches(run.out));
    }

    // A generation 0 that neither second gives: both found by generation 1, neither exact.
    std::string changed = Seed({"--run", std::to_string(kLater), "--trajectory"}, dir.path()).out;
    changed[0] = changed[0] == '0' ? '1' : '0';
    std::ofstream(dir / "changed.txt", std::ios::binary) << changed;
    std::vector<std::string> arguments = window;
    arguments.push_back("changed.txt");
    const RunResult run = Seed(arguments, dir.path());
    EXPECT_EQ(3, run.exit_status) << run.err;
    EXPECT_EQ((std::vector<std::string>{MatchLine(kEarlier, "glibc", "differs from generation 0"),
                                        MatchLine(kLater, "glibc", "differs from generation 0")}),
              Matches(run.out));
}

TEST(SeedCommandTest, TheGeneratorFollowsTheLineEndsUnlessNamed) {
    TempDir dir;
    WriteRun(dir, "linux.txt", kSecond, Generator::kGlibc, kSecond);
    WriteRun(dir, "windows.txt", kSecond, Generator::kMsvcrt, kSecond);
    struct Case {
        std::vector<std::string> arguments;
        int exit_status;
        const char* generator;
    };
    for (const Case& c : {Case{{"linux.txt"}, 0, "glibc"}, Case{{"windows.txt"}, 0, "msvcrt"},
                          Case{{"--generator", "msvcrt", "linux.txt"}, 1, "msvcrt"},
                          Case{{"--generator", "glibc", "windows.txt"}, 1, "glibc"}}) {
        SCOPED_TRACE(c.arguments.back() + " " + c.generator);
        const RunResult run = Seed(c.arguments, dir.path());
        EXPECT_EQ(c.exit_status, run.exit_status) << run.err;
        if (c.exit_status == 0) {
            EXPECT_EQ(std::vector<std::string>{MatchLine(kSecond, c.generator, "exact")},
                      Matches(run.out));
        } else {
            EXPECT_NE(std::string::npos, run.err.find(std::string("with ") + c.generator))
                << run.err;
        }
    }
}

TEST(SeedCommandTest, ReadsStandardInputWithAWindowGiven) {
    TempDir dir;
    RunOptions from_stdin;
    from_stdin.stdin_path = WriteRun(dir, "run.txt", kSecond, Generator::kGlibc, kSecond);
    const RunResult run =
        Seed({"--from", std::to_string(kSecond - 10), "--to", std::to_string(kSecond + 10), "-"},
             dir.path(), from_stdin);
    EXPECT_EQ(0, run.exit_status) << run.err;
    EXPECT_EQ(std::vector<std::string>{MatchLine(kSecond, "glibc", "exact")}, Matches(run.out));
}

// Where the system refuses threads (a process limit, a container), the search goes on in the
// threads it has, or in its own. The window straddles two of the portions the search hands its
// threads, and the limit is one process for the user, who already has it.
TEST(SeedCommandTest, SearchesOnWhenTheSystemRefusesItsThreads) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"prlimit", "setpriv"}));
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));           // for nobody to get in, as root runs it
    const std::int64_t second = (kSecond >> 20 << 20) - 1;  // the last of a portion
    const fs::path file = WriteRun(dir, "FILE.txt", second, Generator::kGlibc, second);
    fs::permissions(file, fs::perms(0644));
    const std::vector<std::string> window = {"--from", std::to_string(second - 100), "--to",
                                             std::to_string(second + 100), "FILE.txt"};
    const RunResult free = Seed(window, dir.path());
    ASSERT_EQ(0, free.exit_status) << free.err;
    ASSERT_EQ(std::vector<std::string>{MatchLine(second, "glibc", "exact")}, Matches(free.out));

    // Root's processes are never limited, so root runs it as nobody, from a copy that nobody
    // can reach wherever the build is.
    std::vector<std::string> argv;
    if (geteuid() == 0) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const fs::path exe = dir / "bistabil-seed";
    fs::copy_file(BISTABIL_SEED_EXE, exe);
    fs::permissions(exe, fs::perms(0755));
    argv.insert(argv.end(), {"prlimit", "--nproc=1", exe.string()});
    argv.insert(argv.end(), window.begin(), window.end());
    // A sanitized build's leak check at exit needs a thread of its own, which the limit refuses.
    RunOptions options;
    options.environment = {AsanOptionsWith("detect_leaks=0")};
    const RunResult limited = RunProgram(argv, dir.path(), options);
    EXPECT_EQ(0, limited.exit_status) << limited.err;
    EXPECT_EQ(free.out, limited.out);
}

TEST(SeedCommandTest, RefusesWhatIsNotARunOfTheProgram) {
    TempDir dir;
    std::ofstream(dir / "narrow.txt") << "0 1 1\n0 1 1\n";
    std::ofstream(dir / "bad.txt") << "0 1\n0 2\n";
    for (const auto& [name, err] :
         {std::pair{"narrow.txt",
                    "bistabil-seed: narrow.txt: 3 cells a generation: bistabil "
                    "writes 50\n"},
          {"bad.txt", "bad.txt:2:3: '2' is not a 0 or 1\n"}}) {
        SCOPED_TRACE(name);
        const RunResult run = Seed({"--all", name}, dir.path());
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ(err, run.err);
        EXPECT_EQ("", run.out);
    }
    const RunResult missing = Seed({"missing.txt"}, dir.path());
    EXPECT_EQ(1, missing.exit_status);
    EXPECT_EQ(0u, missing.err.rfind("bistabil-seed: missing.txt: ", 0)) << missing.err;
}

TEST(SeedCommandTest, RunsAreTheProgramsRecordsForEitherPlatform) {
    TempDir dir;
    const RunResult linux = Seed({"--run", "0", "--generator", "glibc"}, dir.path());
    const RunResult windows = Seed({"--run", "0", "--generator", "msvcrt"}, dir.path());
    EXPECT_TRUE(IsTrajectory(linux.out, 100, "\n"));
    EXPECT_TRUE(IsTrajectory(windows.out, 100, "\r\n"));
    EXPECT_EQ(linux.out, Seed({"--run", "0"}, dir.path()).out) << "not glibc's on Linux";
    EXPECT_EQ(windows.out, Seed({"--run=0", "--generator=msvcrt"}, dir.path()).out)
        << "a value after '=' is not its option's";
}

// The times of a README's recipe as typed: faketime's own form is local time, as TZ says.
TEST(SeedCommandTest, TakesTheTimeAsFaketimeAndDateReadIt) {
    TempDir dir;
    const std::string run = Seed({"--run", std::to_string(kSecond)}, dir.path()).out;
    ASSERT_TRUE(IsTrajectory(run, 100));
    const std::pair<const char*, const char*> typed[] = {
        {"TZ=UTC", "2026-12-22 06:35:25"},   {"TZ=JST-9", "2026-12-22 15:35:25"},
        {"TZ=JST-9", "2026-12-22T15:35:25"}, {"TZ=JST-9", "2026-12-22T15:35:25+09:00"},
        {"TZ=JST-9", "@1797921325"},         {"TZ=JST-9", "0000001797921325"},
    };
    for (const auto& [zone, time] : typed) {
        SCOPED_TRACE(std::string(zone) + " " + time);
        RunOptions options;
        options.environment = {zone};
        const RunResult repeated = Seed({"--run", time}, dir.path(), options);
        EXPECT_EQ(0, repeated.exit_status) << repeated.err;
        EXPECT_TRUE(repeated.out == run) << "another run";
    }
    // A day is its first second, and --to takes its last: in Honolulu (UTC-10) 2026-12-21
    // runs from 10:00:00Z to 09:59:59Z the next day.
    RunOptions honolulu;
    honolulu.environment = {"TZ=HST10"};
    const RunResult day = Seed({"--run", "2026-12-21"}, dir.path(), honolulu);
    EXPECT_EQ(0, day.exit_status) << day.err;
    EXPECT_TRUE(day.out == Seed({"--run", "2026-12-21T10:00:00Z"}, dir.path()).out);
    { std::ofstream(dir.path() / "FILE.txt", std::ios::binary) << run; }
    const RunResult found =
        Seed({"--from", "2026-12-21", "--to", "2026-12-21"}, dir.path(), honolulu);
    EXPECT_EQ(0u, found.out.find("# generator glibc, seconds 1797847200 to 1797933599 "
                                 "(2026-12-21T10:00:00Z to 2026-12-22T09:59:59Z)\n"))
        << found.out << found.err;
    RunOptions berlin;
    berlin.environment = {"TZ=CET-1CEST,M3.5.0,M10.5.0/3"};
    const RunResult skipped = Seed({"--run", "2026-03-29 02:30:00"}, dir.path(), berlin);
    EXPECT_EQ(2, skipped.exit_status);
    EXPECT_NE(std::string::npos,
              skipped.err.find("'2026-03-29 02:30:00' never happened in the local time zone"))
        << skipped.err;
    // mktime gives -1 for the second before 1970, as for a failure.
    RunOptions utc;
    utc.environment = {"TZ=UTC"};
    const RunResult before = Seed({"--run", "1969-12-31 23:59:59"}, dir.path(), utc);
    EXPECT_EQ(2, before.exit_status);
    EXPECT_NE(std::string::npos,
              before.err.find("'1969-12-31 23:59:59' is outside the times a seed can come from"))
        << before.err;
}

}  // namespace
