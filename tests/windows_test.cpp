// The 32-bit Windows build: run under Wine, it must write the same trajectory with CR LF line
// ends, report failures the same way, and need no DLL that Windows does not ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#ifdef BISTABIL_SEED_EXE
#include "generators.h"
#endif
#include "support/run_expectations.h"
#include "support/subprocess.h"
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

const std::string kExe = BISTABIL_WINDOWS_EXE;
const char kNoExe[] = "bistabil.exe was not built: apt-get install g++-mingw-w64-i686";
const char kNoObjdump[] = "no i686-w64-mingw32-objdump: apt-get install g++-mingw-w64-i686";

// Skips the test unless the cross-built program is there.
#define REQUIRE_EXE() \
    if (!fs::exists(kExe)) GTEST_SKIP() << kNoExe

// Wine for `prefix`, with its server's socket in `tmp`. HOME and the XDG folders lie in the
// prefix, and the menu builder is off, so that nothing lands in the user's home.
std::vector<std::string> WineEnvironment(const fs::path& prefix, const fs::path& tmp) {
    const std::string home = (prefix / "home").string();
    return {"WINEPREFIX=" + prefix.string(),
            "TMPDIR=" + tmp.string(),
            "HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "WINEDLLOVERRIDES=winemenubuilder.exe=d",
            "WINEDEBUG=-all"};
}

// The shared prefix and its running wineserver come from the test run's fixture, through
// WINEPREFIX; a test run by hand without them is skipped rather than left to boot Wine.
class UnderWineTest : public testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_EXE();
        if (!OnPath("wine")) {
            GTEST_SKIP() << "no wine: dpkg --add-architecture i386 && apt-get update && "
                            "apt-get install wine wine32";
        }
        const char* prefix = std::getenv("WINEPREFIX");
        if (prefix == nullptr || !fs::exists(fs::path(prefix) / "system.reg")) {
            GTEST_SKIP() << "no shared Wine prefix: run through ctest, whose fixture makes it";
        }
        prefix_ = prefix;
        // Where the fixture's server keeps its socket; a client looking elsewhere starts another.
        options_.environment = WineEnvironment(prefix_, prefix_ / "tmp");
    }

    RunResult RunExe(const fs::path& dir) const { return RunUnderWine({kExe}, dir); }

    RunResult RunUnderWine(std::vector<std::string> argv, const fs::path& dir) const {
        argv.insert(argv.begin(), "wine");
        return RunProgram(argv, dir, options_);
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

  private:
    RunOptions options_;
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
// short write it leaves no trustworthy code, and a disk that is full libstdc++ reports as of
// unknown free space.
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
        options.environment = WineEnvironment(CopyOfPrefix(dir.path()), dir.path());
        const RunResult run = RunOnTmpfs(
            dir.path(), {"sh", "-c", "wine \"$0\"; status=$?; wineserver -k; exit $status", kExe},
            c.read_only ? &bistabil_test::kOldFile : nullptr, options);
        ExpectRealFileSystemFailure(run, dir.path(), c, "\r\n");
    }
}

#ifdef BISTABIL_SEED_EXE
// bistabil-seed's copy of msvcrt's rand(), against the runtime itself.
TEST_F(UnderWineTest, MsvcrtRandIsTheRuntimes) {
    const std::string program = BISTABIL_MSVCRT_RAND_EXE;
    if (!fs::exists(program)) GTEST_SKIP() << "msvcrt_rand.exe was not built: " << kNoExe;
    TempDir dir;
    for (const std::uint32_t seed : {0u, 1u, 65535u, 131072u, 1797921325u, 4294967295u}) {
        SCOPED_TRACE(seed);
        const RunResult run = RunUnderWine({program, std::to_string(seed), "1000"}, dir.path());
        ASSERT_EQ(0, run.exit_status) << run.err;
        bistabil_seed::MsvcrtRand ours(seed);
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
}
#endif

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST(WindowsExeTest, IsA32BitConsoleProgramNeedingOnlySystemDlls) {
    REQUIRE_EXE();
    if (!OnPath("i686-w64-mingw32-objdump")) GTEST_SKIP() << kNoObjdump;
    TempDir dir;
    const RunResult dump = RunProgram({"i686-w64-mingw32-objdump", "-p", kExe}, dir.path());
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
    const std::vector<std::string> shipped = {"kernel32.dll", "msvcrt.dll", "user32.dll",
                                              "advapi32.dll", "ucrtbase.dll"};
    for (const std::string& dll : dlls) {
        EXPECT_TRUE(std::find(shipped.begin(), shipped.end(), dll) != shipped.end())
            << dll << " is not a DLL that Windows ships";
    }
}

}  // namespace
