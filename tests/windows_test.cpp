// The 32-bit Windows build: run under Wine, it must write the same trajectory with CR LF line
// ends, report failures the same way, and need no DLL that Windows does not ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef BISTABIL_SEED_EXE
#include "generators.h"
#endif
#include "support/run_expectations.h"
#include "support/skip.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/tmpfs.h"
#include "support/trajectory_check.h"

namespace {

using bistabil_test::ExpectRealFileSystemFailure;
using bistabil_test::ExpectReportedFailure;
using bistabil_test::ExpectSilentSuccess;
using bistabil_test::IsTrajectory;
using bistabil_test::Lines;
using bistabil_test::Matches;
using bistabil_test::Missing;
using bistabil_test::MissingPrograms;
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

// Empty when the cross-built `exe` is there, else what builds it.
std::string MissingExe(const std::string& exe) {
    if (fs::exists(exe)) return "";
    return Missing("i686-w64-mingw32-g++-posix, with which the build makes " +
                   fs::path(exe).filename().string());
}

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
        BISTABIL_SKIP_WITHOUT(MissingExe(kExe));
        BISTABIL_SKIP_WITHOUT(MissingPrograms({"wine"}));
        prefix_ = WineVariable("WINEPREFIX");
        if (!fs::exists(prefix_ / "system.reg")) {
            GTEST_SKIP() << "needs the shared Wine prefix that ctest's fixture makes: run the "
                            "tests through ctest";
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
        BISTABIL_SKIP_WITHOUT(WhyCannotMount(dir.path()));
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
    BISTABIL_SKIP_WITHOUT(MissingExe(kStatsExe));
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
    BISTABIL_SKIP_WITHOUT(MissingExe(program));
    TempDir dir;
    for (const std::uint32_t seed : {0u, 1u, 65535u, 131072u, 1797921325u, 4294967295u}) {
        SCOPED_TRACE(seed);
        const RunResult run = RunExe(dir.path(), program, {std::to_string(seed), "1000"});
        ASSERT_EQ(0, run.exit_status) << run.err;
        bistabil_seed::MsvcrtRand ours(seed);
        std::string expected;
        for (int i = 0; i < 1000; ++i) expected += std::to_string(ours.Next()) + "\r\n";
        EXPECT_EQ(expected, run.out);
    }
}

// The clock in whole seconds since the epoch, as the program reads it for its seed.
std::int64_t SecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The Linux tool finds the second of a real Windows run from its line ends and its time, and
// repeats it byte for byte. The run's own second is among those it lists: another second of
// the window may give the same generation 1, one run in thousands.
TEST_F(UnderWineTest, BistabilSeedFindsARunOfTheExeAndRepeatsIt) {
    TempDir dir;
    const std::int64_t before = SecondsNow();
    ExpectSilentSuccess(RunExe(dir.path()));
    const std::int64_t after = SecondsNow();
    const std::string run = ReadFile(dir / "FILE.txt");
    const RunResult found = RunProgram({BISTABIL_SEED_EXE}, dir.path());
    ASSERT_EQ(0, found.exit_status) << found.err;
    const std::vector<std::string> matches = Matches(found.out);
    ASSERT_FALSE(matches.empty()) << found.out;
    std::string second;
    for (const std::string& match : matches) {
        SCOPED_TRACE(match);
        EXPECT_NE(std::string::npos, match.find("\tmsvcrt\texact\n"));
        const std::int64_t s = std::stoll(match.substr(0, match.find('\t')));
        if (second.empty() && before <= s && s <= after) second = std::to_string(s);
    }
    ASSERT_FALSE(second.empty()) << "no second from " << before << " to " << after << " in\n"
                                 << found.out;
    if (matches.size() == 1) {
        EXPECT_NE(std::string::npos, found.out.find("\tmsvcrt\texact\n# generation 0: "))
            << found.out;
    }
    const RunResult repeated =
        RunProgram({BISTABIL_SEED_EXE, "--run", second, "--generator", "msvcrt"}, dir.path());
    EXPECT_EQ(0, repeated.exit_status);
    EXPECT_EQ(run, repeated.out);
    // And on Windows itself, where the generator is the platform's own.
    BISTABIL_SKIP_WITHOUT(MissingExe(kSeedExe));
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

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Every program of the build, so that a companion added later is checked as well. KERNEL32
// and msvcrt, which every Windows has, are all the documentation promises.
TEST(WindowsExeTest, EachIsA32BitConsoleProgramNeedingOnlyKernel32AndMsvcrt) {
    BISTABIL_SKIP_WITHOUT(MissingExe(kExe));
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"i686-w64-mingw32-objdump"}));
    std::vector<fs::path> exes;
    for (const fs::directory_entry& entry : fs::directory_iterator(kWindowsDir)) {
        if (entry.path().extension() == ".exe") exes.push_back(entry.path());
    }
    EXPECT_TRUE(std::find(exes.begin(), exes.end(), fs::path(kStatsExe)) != exes.end())
        << "bistabil-stats.exe was not built";
    const std::vector<std::string> shipped = {"kernel32.dll", "msvcrt.dll"};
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
        for (const std::string& line : Lines(dump.out)) {
            const std::size_t at = line.find("DLL Name: ");
            if (at != std::string::npos) dlls.push_back(Lower(line.substr(at + 10)));
        }
        EXPECT_FALSE(dlls.empty()) << "no import table found";
        for (const std::string& dll : dlls) {
            EXPECT_TRUE(std::find(shipped.begin(), shipped.end(), dll) != shipped.end())
                << dll << " is neither KERNEL32 nor msvcrt";
        }
    }
}

}  // namespace
