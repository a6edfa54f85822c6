// The 32-bit Windows build: run under Wine, it must write the same trajectory with CR LF line
// ends, report failures the same way, and need no DLL that Windows does not ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_expectations.h"
#include "support/subprocess.h"
#include "support/trajectory_check.h"

namespace {

using bistabil_test::ExpectReportedFailure;
using bistabil_test::ExpectSilentSuccess;
using bistabil_test::IsTrajectory;
using bistabil_test::OnPath;
using bistabil_test::ReadFile;
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::TempDir;

namespace fs = std::filesystem;

const std::string kExe = BISTABIL_WINDOWS_EXE;
const char kNoExe[] = "bistabil.exe was not built: apt-get install g++-mingw-w64-i686";
const char kNoObjdump[] = "no i686-w64-mingw32-objdump: apt-get install g++-mingw-w64-i686";

// Skips the test unless the cross-built program is there.
#define REQUIRE_EXE() \
    if (!fs::exists(kExe)) GTEST_SKIP() << kNoExe

class UnderWineTest : public testing::Test {
  protected:
    // One Wine prefix of our own for the suite, so a user's prefix is never touched, made
    // before the first test so that Wine's messages on creating it are not taken for ours.
    static void SetUpTestSuite() {
        if (!fs::exists(kExe) || !OnPath("wine")) return;
        prefix_ = std::make_unique<TempDir>();
        options_.environment = {"WINEPREFIX=" + prefix_->path().string(), "WINEDEBUG=-all"};
        boot_ = RunProgram({"wineboot", "--init"}, prefix_->path(), options_);
    }

    static void TearDownTestSuite() {
        if (prefix_ == nullptr) return;
        RunProgram({"wineserver", "--kill"}, prefix_->path(), options_);
        prefix_.reset();
    }

    void SetUp() override {
        REQUIRE_EXE();
        if (!OnPath("wine")) {
            GTEST_SKIP() << "no wine: dpkg --add-architecture i386 && apt-get update && "
                            "apt-get install wine wine32";
        }
        ASSERT_EQ(0, boot_.exit_status) << "wineboot failed: " << boot_.err;
    }

    static RunResult RunExe(const fs::path& dir) {
        return RunProgram({"wine", kExe}, dir, options_);
    }

  private:
    inline static std::unique_ptr<TempDir> prefix_;
    inline static RunOptions options_;
    inline static RunResult boot_;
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
