// The 32-bit Windows build: run under Wine, it must write the same trajectory with CR LF line
// ends, report failures the same way, and need no DLL that Windows does not ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef BISTABIL_SEED_EXE
#include "ring.h"
#endif
#include "support/run_expectations.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"
#include "support/trajectory_check.h"

namespace {

using bistabil_test::ExpectRealFileSystemFailure;
using bistabil_test::ExpectReportedFailure;
using bistabil_test::ExpectSilentSuccess;
using bistabil_test::IsTrajectory;
using bistabil_test::OnPath;
using bistabil_test::ReadFile;
using bistabil_test::RealFileSystemCase;
using bistabil_test::RunOnTmpfs;
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::TempDir;
using bistabil_test::WhyCannotMount;

namespace fs = std::filesystem;

// The windows-x86 build puts every program it makes in one folder, as the zip holds them.
const fs::path kWindowsDir = BISTABIL_WINDOWS_DIR;
const std::string kExe = (kWindowsDir / "bistabil.exe").string();
const std::string kStatsExe = (kWindowsDir / "bistabil-stats.exe").string();
const std::string kSeedExe = (kWindowsDir / "bistabil-seed.exe").string();
const char kNoExe[] = "bistabil.exe was not built: apt-get install g++-mingw-w64-i686-posix";
const char kNoObjdump[] = "no i686-w64-mingw32-objdump: apt-get install g++-mingw-w64-i686-posix";

// Skips the test unless the cross-built program is there.
#define REQUIRE_EXE() \
    if (!fs::exists(kExe)) GTEST_SKIP() << kNoExe

// Wine's environment for the shared prefix, as tests/CMakeLists.txt gives it to the fixture.
const std::vector<std::string> kWineEnvironment = {
#include "wine_environment.inc"
};

// kWineEnvironment with its NAME=VALUE for `name` set anew.
std::vector<std::string> WineEnvironmentWith(
    const std::string& name, const std::string& value,
    std::vector<std::string> environment = kWineEnvironment) {
    for (std::string& entry : environment) {
        if (entry.rfind(name + "=", 0) == 0) entry = name + "=" + value;
    }
    return environment;
}

// The value that kWineEnvironment gives `name`.
std::string WineVariable(const std::string& name) {
    for (const std::string& entry : kWineEnvironment) {
        if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
    }
    return "";
}

// The shared prefix and its running wineserver come from the test run's fixture; a test run by
// hand without them is skipped rather than left to boot Wine.
class UnderWineTest : public testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_EXE();
        if (!OnPath("wine")) {
            GTEST_SKIP() << "no wine: dpkg --add-architecture i386 && apt-get update && "
                            "apt-get install wine wine32";
        }
        prefix_ = WineVariable("WINEPREFIX");
        if (!fs::exists(prefix_ / "system.reg")) {
            GTEST_SKIP() << "no shared Wine prefix: run through ctest, whose fixture makes it";
        }
    }

    static RunResult RunExe(const fs::path& dir, const std::string& exe = kExe,
                            const std::vector<std::string>& arguments = {},
                            const fs::path& stdin_path = {}) {
        std::vector<std::string> argv = {"wine", exe};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        RunOptions options;
        options.environment = kWineEnvironment;
        options.stdin_path = stdin_path;
        return RunProgram(argv, dir, options);
    }

    // A copy of the shared prefix in dir, for a wineserver of its own: Wine opens files in the
    // server, and only a server started inside the mount namespace sees the tmpfs. Hard links
    // make it cheap; what Wine rewrites it replaces by rename, so the shared prefix stays as it is.
    fs::path CopyOfPrefix(const fs::path& dir) const {
        const fs::path copy = dir / "prefix";
        fs::create_directory(copy);
        const auto links = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
        fs::copy(prefix_ / "drive_c", copy / "drive_c",
                 links | fs::copy_options::create_hard_links);
        fs::copy(prefix_ / "dosdevices", copy / "dosdevices", links);
        for (const char* file : {"system.reg", "user.reg", "userdef.reg", ".update-timestamp"}) {
            fs::copy_file(prefix_ / file, copy / file);
        }
        return copy;
    }

    fs::path prefix_;
};

TEST_F(UnderWineTest, RecordsHundredGenerationsWithCrLf) {
    TempDir dir;
    ExpectSilentSuccess(RunExe(dir.path()));
    EXPECT_TRUE(IsTrajectory(ReadFile(dir / "FILE.txt"), 100, "\r\n"));
}

TEST_F(UnderWineTest, ReportsAFileThatIsADirectory) {
    TempDir dir;
    fs::create_directory(dir / "FILE.txt");
    ExpectReportedFailure(RunExe(dir.path()), "\r\n");
    EXPECT_TRUE(fs::is_directory(dir / "FILE.txt"));
}

// On Windows the C runtime says "Permission denied" for a write-protected medium; after a
// short write it leaves only the EEXIST of opening for append, which the program does not
// believe.
TEST_F(UnderWineTest, ReportsTheTrueReasonOnRealFileSystemsAndKeepsOnlyWholeRecords) {
    const RealFileSystemCase cases[] = {{"Full", false, "the record could not be written whole"},
                                        {"ReadOnly", true, "Permission denied"}};
    for (const RealFileSystemCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir(prefix_ / "tmp");  // hard links need the prefix's file system
        const std::string why = WhyCannotMount(dir.path());
        if (!why.empty()) GTEST_SKIP() << why;
        RunOptions options;
        // TMPDIR holds the socket of the copy's own server, which ends with the run.
        options.environment = WineEnvironmentWith(
            "TMPDIR", dir.path().string(),
            WineEnvironmentWith("WINEPREFIX", CopyOfPrefix(dir.path()).string()));
        const RunResult run = RunOnTmpfs(
            dir.path(), {"sh", "-c", "wine \"$0\"; status=$?; wineserver -k; exit $status", kExe},
            c.read_only ? &bistabil_test::kOldFile : nullptr, options);
        ExpectRealFileSystemFailure(run, dir.path(), c, "\r\n");
    }
}

#ifdef BISTABIL_STATS_EXE
void WriteFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

std::string WithoutCarriageReturns(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// bistabil-stats.exe on a file that bistabil.exe wrote: the table, the summary and the exit
// status must be the Linux build's, line ends aside.
TEST_F(UnderWineTest, StatsExeMeasuresAsTheLinuxBuildDoes) {
    if (!fs::exists(kStatsExe)) GTEST_SKIP() << kNoExe;
    TempDir dir;
    ASSERT_EQ(0, RunExe(dir.path()).exit_status);
    const std::string run = ReadFile(dir / "FILE.txt");
    ASSERT_TRUE(IsTrajectory(run, 100, "\r\n"));
    // One cell of the last generation flipped: that generation no longer follows the rule.
    std::string broken = run;
    const std::size_t last_cell = broken.find_last_of("01");
    broken[last_cell] = broken[last_cell] == '0' ? '1' : '0';
    const struct {
        const char* name;
        std::string contents;
        int exit_status;
    } cases[] = {{"OneRun", run, 0}, {"LastGenerationBroken", broken, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "measured.txt", c.contents);
        const RunResult linux_run = RunProgram({BISTABIL_STATS_EXE, "measured.txt"}, dir.path());
        const RunResult windows_run = RunExe(dir.path(), kStatsExe, {"measured.txt"});
        EXPECT_EQ(c.exit_status, linux_run.exit_status) << linux_run.err;
        EXPECT_EQ(linux_run.exit_status, windows_run.exit_status) << windows_run.err;
        EXPECT_EQ(linux_run.out, WithoutCarriageReturns(windows_run.out));
        EXPECT_NE(std::string::npos, linux_run.out.find("# width 50, generations 100\n"));
    }
}
#endif

#ifdef BISTABIL_SEED_EXE
// bistabil-seed's copy of msvcrt's rand(), against the runtime itself.
TEST_F(UnderWineTest, MsvcrtRandIsTheRuntimes) {
    const std::string program = BISTABIL_MSVCRT_RAND_EXE;
    if (!fs::exists(program)) GTEST_SKIP() << "msvcrt_rand.exe was not built: " << kNoExe;
    TempDir dir;
    for (const std::uint32_t seed : {0u, 1u, 65535u, 131072u, 1797921325u, 4294967295u}) {
        SCOPED_TRACE(seed);
        const RunResult run = RunExe(dir.path(), program, {std::to_string(seed), "1000"});
        ASSERT_EQ(0, run.exit_status) << run.err;
        bistabil_core::MsvcrtRand ours(seed);
        std::string expected;
        for (int i = 0; i < 1000; ++i) expected += std::to_string(ours.Next()) + "\r\n";
        EXPECT_EQ(expected, run.out);
    }
}

// The Linux tool finds the second of a real Windows run from its line ends and its time, and
// repeats it byte for byte.
TEST_F(UnderWineTest, BistabilSeedFindsARunOfTheExeAndRepeatsIt) {
    TempDir dir;
    ExpectSilentSuccess(RunExe(dir.path()));
    const std::string run = ReadFile(dir / "FILE.txt");
    const RunResult found = RunProgram({BISTABIL_SEED_EXE}, dir.path());
    ASSERT_EQ(0, found.exit_status) << found.err;
    const std::size_t line = found.out.find('\n') + 1;  // after the '#' line
    const std::size_t tab = found.out.find('\t', line);
    ASSERT_NE(std::string::npos, tab) << found.out;
    const std::string second = found.out.substr(line, tab - line);
    EXPECT_NE(std::string::npos, found.out.find("\tmsvcrt\texact\n# generation 0: ", line))
        << found.out;
    const RunResult repeated =
        RunProgram({BISTABIL_SEED_EXE, "--run", second, "--generator", "msvcrt"}, dir.path());
    EXPECT_EQ(0, repeated.exit_status);
    EXPECT_EQ(run, repeated.out);
    // And on Windows itself, where the generator is the platform's own.
    if (!fs::exists(kSeedExe)) GTEST_SKIP() << kNoExe;
    const RunResult on_windows = RunExe(dir.path(), kSeedExe, {"--run", second});
    EXPECT_EQ(0, on_windows.exit_status) << on_windows.err;
    EXPECT_EQ(run, on_windows.out);
    // Standard input keeps its CR LF there too, and with them the generator.
    const RunResult piped =
        RunExe(dir.path(), kSeedExe, {"--from", second, "--to", second, "-"}, dir / "FILE.txt");
    EXPECT_EQ(0, piped.exit_status) << piped.err;
    EXPECT_NE(std::string::npos, piped.out.find("\tmsvcrt\texact")) << piped.out;
}
#endif

#ifdef BISTABIL_CENSUS_EXE
// The exe counts with its own generator, msvcrt, and glibc's seeding gathered bit by bit, as a
// 32-bit build without SSE2 does it: both as on Linux.
TEST_F(UnderWineTest, CensusExeCountsAsTheLinuxBuildDoes) {
    const std::string census_exe = (kWindowsDir / "bistabil-census.exe").string();
    if (!fs::exists(census_exe)) GTEST_SKIP() << kNoExe;
    TempDir dir;
    const std::vector<std::string> day = {"--from", "2026-12-22T00:00:00Z", "--to",
                                          "2026-12-22T23:59:59Z"};
    const struct {
        const char* name;
        std::vector<std::string> windows;  // the Linux build is given --generator too
        const char* generator;
    } cases[] = {{"MsvcrtEverySecond", {"--all"}, "msvcrt"},
                 {"MsvcrtEachSecondOfADay", {"--each"}, "msvcrt"},
                 {"GlibcADay", {"--generator", "glibc"}, "glibc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.windows;
        if (arguments[0] != "--all") arguments.insert(arguments.begin(), day.begin(), day.end());
        std::vector<std::string> linux_arguments = {BISTABIL_CENSUS_EXE, "--generator",
                                                    c.generator};
        for (const std::string& argument : arguments) {
            if (argument != "--generator" && argument != "glibc") {
                linux_arguments.push_back(argument);
            }
        }
        const RunResult linux_run = RunProgram(linux_arguments, dir.path());
        const RunResult windows_run = RunExe(dir.path(), census_exe, arguments);
        EXPECT_EQ(0, linux_run.exit_status) << linux_run.err;
        EXPECT_EQ(0, windows_run.exit_status) << windows_run.err;
        EXPECT_EQ(linux_run.out, WithoutCarriageReturns(windows_run.out));
        EXPECT_NE(std::string::npos, linux_run.out.find(std::string("generator ") + c.generator))
            << linux_run.out;
    }
}
#endif

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Every program of the build, so that a companion added later is checked as well.
TEST(WindowsExeTest, EachIsA32BitConsoleProgramNeedingOnlySystemDlls) {
    REQUIRE_EXE();
    if (!OnPath("i686-w64-mingw32-objdump")) GTEST_SKIP() << kNoObjdump;
    std::vector<fs::path> exes;
    for (const fs::directory_entry& entry : fs::directory_iterator(kWindowsDir)) {
        if (entry.path().extension() == ".exe") exes.push_back(entry.path());
    }
    EXPECT_TRUE(std::find(exes.begin(), exes.end(), fs::path(kStatsExe)) != exes.end())
        << "bistabil-stats.exe was not built";
    const std::vector<std::string> shipped = {"kernel32.dll", "msvcrt.dll", "user32.dll",
                                              "advapi32.dll", "ucrtbase.dll"};
    TempDir dir;
    for (const fs::path& exe : exes) {
        SCOPED_TRACE(exe.filename().string());
        const RunResult dump =
            RunProgram({"i686-w64-mingw32-objdump", "-p", exe.string()}, dir.path());
        ASSERT_EQ(0, dump.exit_status) << dump.err;
        EXPECT_NE(std::string::npos, dump.out.find("file format pei-i386"));
        EXPECT_NE(std::string::npos, dump.out.find("Subsystem\t\t00000003"))  // console
            << "not a console program";

        std::vector<std::string> dlls;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("DLL Name: ");
            if (at != std::string::npos) dlls.push_back(Lower(line.substr(at + 10)));
        }
        EXPECT_FALSE(dlls.empty()) << "no import table found";
        for (const std::string& dll : dlls) {
            EXPECT_TRUE(std::find(shipped.begin(), shipped.end(), dll) != shipped.end())
                << dll << " is not a DLL that Windows ships";
        }
    }
}

}  // namespace
