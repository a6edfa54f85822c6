// The 32-bit Windows build: run under Wine, it must write the same trajectory with CR LF line
// ends, report failures the same way, and need no DLL that Windows does not ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#ifdef BISTABIL_PLOT_EXE
#include "support/png_picture.h"
#endif
#ifdef BISTABIL_SEED_EXE
#include "core/ring.h"
#endif
#include "support/run_expectations.h"
#include "support/skip.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/tmpfs.h"
#include "support/trajectory_check.h"

namespace {

#ifdef BISTABIL_PLOT_EXE
using bistabil_test::DecodePng;
using bistabil_test::Picture;
#endif
using bistabil_test::DirectoryEntries;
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
const std::string kCensusExe = (kWindowsDir / "bistabil-census.exe").string();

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

// A program as cmd.exe starts it, by its Windows name.
std::string WindowsName(const std::string& exe) {
    std::string name = "Z:" + exe;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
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
        RunOptions options;
        options.stdin_path = stdin_path;
        return RunExeWith(dir, exe, arguments, options);
    }

    // With Wine's environment added to what `options` sets.
    static RunResult RunExeWith(const fs::path& dir, const std::string& exe,
                                const std::vector<std::string>& arguments, RunOptions options) {
        std::vector<std::string> argv = {"wine", exe};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = kWineEnvironment;
        environment.insert(environment.end(), options.environment.begin(),
                           options.environment.end());
        options.environment = environment;
        return RunProgram(argv, dir, options);
    }

    // `command` as cmd.exe runs a line typed after "cmd /c" (tests/windows/typed_in_cmd).
    static RunResult RunInCmd(const fs::path& dir, const std::string& command,
                              RunOptions options = {}) {
        options.environment.push_back("BISTABIL_COMMAND=" + command);
        return RunExeWith(dir, (kWindowsDir / "typed_in_cmd.exe").string(), {}, std::move(options));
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

void WriteFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

std::string WithoutCarriageReturns(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

#ifdef BISTABIL_STATS_EXE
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

#if defined(BISTABIL_STATS_EXE) || defined(BISTABIL_PLOT_EXE) || defined(BISTABIL_SEED_EXE)
// A name that no ANSI code page spells whole (Wine's is 1252), in UTF-8 on Linux.
const std::string kWideName = "\xc3\xa9\xe6\x97\xa5.txt";  // "é日.txt"

// Wine reads the Linux arguments and names, and writes to the terminal, in the locale's
// encoding: in the C locale's ASCII no such name gets through.
RunOptions InUtf8Locale() {
    RunOptions options;
    options.environment = {"LC_ALL=C.UTF-8"};
    return options;
}
#endif

#ifdef BISTABIL_STATS_EXE
// Such names from the command line and from a list of names, read and told as the Linux build
// tells them: in UTF-8 through a pipe, and as its characters on a console.
TEST_F(UnderWineTest, StatsExeTakesAndTellsNamesOutsideTheAnsiCodePage) {
    BISTABIL_SKIP_WITHOUT(MissingExe(kStatsExe));
    TempDir dir;
    ASSERT_EQ(0, RunExe(dir.path()).exit_status);
    fs::rename(dir / "FILE.txt", dir / kWideName);
    const std::string missing = "\xe6\x97\xa5-missing.txt";
    const std::string list = "\xe6\x97\xa5.list";
    WriteFile(dir / list, kWideName + '\0' + missing + '\0');
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool console;
    } cases[] = {{"Report", {kWideName}, false},
                 {"Summary", {"--summary", kWideName}, false},
                 {"SummaryOnAConsole", {"--summary", kWideName}, true},
                 {"Missing", {missing}, false},
                 {"NamesFromAList", {"--summary", "--files0-from=" + list}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {BISTABIL_STATS_EXE};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const RunResult linux_run = RunProgram(argv, dir.path());
        RunOptions options = InUtf8Locale();
        options.stdout_terminal = c.console;
        const RunResult windows_run = RunExeWith(dir.path(), kStatsExe, c.arguments, options);
        EXPECT_EQ(linux_run.exit_status, windows_run.exit_status) << windows_run.err;
        EXPECT_EQ(linux_run.err, WithoutCarriageReturns(windows_run.err));
        if (c.console) {
            // Wine's console turns the table's tabs into blanks.
            EXPECT_NE(std::string::npos, windows_run.out.find(kWideName)) << windows_run.out;
        } else {
            EXPECT_EQ(linux_run.out, WithoutCarriageReturns(windows_run.out));
        }
    }
}
#endif

#ifdef BISTABIL_PLOT_EXE
const std::string kPlotExe = (kWindowsDir / "bistabil-plot.exe").string();
const std::string kHoldExe = BISTABIL_HOLD_UNSHARED_EXE;
const fs::path kData = BISTABIL_TEST_DATA;

class PlotUnderWineTest : public UnderWineTest {
  protected:
    void SetUp() override {
        UnderWineTest::SetUp();
        if (IsSkipped()) return;
        BISTABIL_SKIP_WITHOUT(MissingExe(kPlotExe));
    }

    static RunResult Plot(const fs::path& dir, const std::vector<std::string>& arguments,
                          RunOptions options = {}) {
        return RunExeWith(dir, kPlotExe, arguments, std::move(options));
    }

    // A picture of the trajectory in `dir`, as the Linux build draws it.
    static Picture LinuxPicture(const fs::path& dir, const std::string& trajectory,
                                const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv = {BISTABIL_PLOT_EXE, trajectory, "-o", "linux.png"};
        argv.insert(argv.end(), more.begin(), more.end());
        const RunResult run = RunProgram(argv, dir);
        EXPECT_EQ(0, run.exit_status) << run.err;
        const Picture picture = DecodePng(ReadFile(dir / "linux.png"));
        fs::remove(dir / "linux.png");
        return picture;
    }
};

// Every trajectory of the test data and a run of bistabil.exe, into a file and through
// standard output, which must carry the PNG's CR LF and LF bytes unchanged.
TEST_F(PlotUnderWineTest, PicturesHaveTheLinuxBuildsPixels) {
    TempDir dir;
    ASSERT_EQ(0, RunExe(dir.path()).exit_status);
    std::vector<fs::path> trajectories = {dir / "FILE.txt"};
    for (const fs::directory_entry& entry : fs::directory_iterator(kData)) {
        fs::copy_file(entry.path(), dir / entry.path().filename());
        trajectories.push_back(dir / entry.path().filename());
    }
    ASSERT_GT(trajectories.size(), 5u);
    for (const fs::path& path : trajectories) {
        const std::string name = path.filename().string();
        for (const std::vector<std::string>& scale :
             {std::vector<std::string>{}, std::vector<std::string>{"--scale", "3"}}) {
            SCOPED_TRACE(name + (scale.empty() ? "" : " --scale 3"));
            const Picture linux = LinuxPicture(dir.path(), name, scale);
            std::vector<std::string> arguments = {name, "-o", "windows.png"};
            arguments.insert(arguments.end(), scale.begin(), scale.end());
            const RunResult to_file = Plot(dir.path(), arguments);
            EXPECT_EQ(0, to_file.exit_status) << to_file.err;
            EXPECT_EQ("", to_file.out + to_file.err);
            const std::string written = ReadFile(dir / "windows.png");
            EXPECT_TRUE(linux == DecodePng(written));
            arguments[2] = "-";
            const RunResult to_stdout = Plot(dir.path(), arguments);
            EXPECT_EQ(0, to_stdout.exit_status) << to_stdout.err;
            EXPECT_EQ(written, to_stdout.out);
            fs::remove(dir / "windows.png");
        }
    }
}

// What is left in the folder: the trajectory, the target and nothing beside them.
const std::vector<std::string> kTrajectoryAndPicture = {"FILE.txt", "picture.png"};

TEST_F(PlotUnderWineTest, ReplacesAnExistingPictureWhole) {
    TempDir dir;
    fs::copy_file(kData / "run-100.txt", dir / "FILE.txt");
    fs::copy_file(kData / "small.txt", dir / "small.txt");
    ASSERT_EQ(0, Plot(dir.path(), {"small.txt", "-o", "picture.png"}).exit_status);
    fs::remove(dir / "small.txt");
    const RunResult run = Plot(dir.path(), {"-o", "picture.png"});
    EXPECT_EQ(0, run.exit_status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_TRUE(LinuxPicture(dir.path(), "FILE.txt") == DecodePng(ReadFile(dir / "picture.png")));
    EXPECT_EQ(kTrajectoryAndPicture, DirectoryEntries(dir.path()));
}

// Refused by the system with its reason, the old bytes kept and nothing left beside them:
// before anything is written where the target may not be opened for writing, and after the
// picture is written beside it where only the move is refused.
TEST_F(PlotUnderWineTest, RefusesAReadOnlyOrHeldTargetAndKeepsIt) {
    const struct {
        const char* name;
        bool read_only;                 // Wine shows a file without write bits as read-only
        std::vector<std::string> held;  // hold_unshared's options, when another process holds it
    } cases[] = {{"ReadOnly", true, {}},
                 {"HeldUnshared", false, {"picture.png"}},
                 {"HeldAgainstMoving", false, {"--share-read-write", "picture.png"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::copy_file(kData / "small.txt", dir / "FILE.txt");
        WriteFile(dir / "picture.png", "the old picture");
        if (c.read_only) {
            fs::permissions(
                dir / "picture.png",
                fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        }
        const std::vector<std::string> plot = {"-o", "picture.png"};
        RunResult run;
        if (c.held.empty()) {
            run = Plot(dir.path(), plot);
        } else {
            std::vector<std::string> arguments = c.held;
            arguments.push_back(kPlotExe);
            arguments.insert(arguments.end(), plot.begin(), plot.end());
            run = RunExeWith(dir.path(), kHoldExe, arguments, {});
        }
        EXPECT_EQ(1, run.exit_status) << run.err;
        const std::string prefix = "bistabil-plot: picture.png: ";
        EXPECT_EQ(0u, run.err.rfind(prefix, 0)) << run.err;
        EXPECT_GT(run.err.size(), prefix.size() + 2) << "no reason given: " << run.err;
        EXPECT_EQ("", run.out);
        EXPECT_EQ("the old picture", ReadFile(dir / "picture.png"));
        EXPECT_EQ(kTrajectoryAndPicture, DirectoryEntries(dir.path()));
    }
}

// Another name for the same file, in another case or through a hard link, is still the file.
TEST_F(PlotUnderWineTest, RefusesTheTrajectoryByItsIdentity) {
    TempDir dir;
    fs::copy_file(kData / "small.txt", dir / "FILE.txt");
    fs::create_hard_link(dir / "FILE.txt", dir / "linked.txt");
    const std::string before = ReadFile(dir / "FILE.txt");
    for (const char* target : {"FILE.txt", "file.txt", ".\\FILE.txt", "linked.txt"}) {
        SCOPED_TRACE(target);
        const RunResult run = Plot(dir.path(), {"FILE.txt", "-o", target});
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ(std::string("bistabil-plot: ") + target +
                      ": is the trajectory being drawn; not writing the picture over it\r\n",
                  run.err);
        EXPECT_EQ(before, ReadFile(dir / "FILE.txt"));
    }
    // The standard streams as cmd.exe redirects them, to and from files it opened: the handles
    // that Wine makes of Linux descriptors tell no volume serial.
    const std::string windows_exe = WindowsName(kPlotExe);
    const struct {
        const char* command;
        const char* named;
    } streams[] = {{" - -o linked.txt < FILE.txt", "linked.txt"},
                   {" -o - >> linked.txt", "standard output"}};
    for (const auto& c : streams) {
        SCOPED_TRACE(c.command);
        const RunResult run = RunExeWith(dir.path(), "cmd", {"/c", windows_exe + c.command}, {});
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ(std::string("bistabil-plot: ") + c.named +
                      ": is the trajectory being drawn; not writing the picture over it\r\n",
                  run.err);
        EXPECT_EQ(before, ReadFile(dir / "FILE.txt"));
    }
    const RunResult copy = Plot(dir.path(), {"FILE.txt", "-o", "other.txt"});
    EXPECT_EQ(0, copy.exit_status) << copy.err;
}

// The standard streams as a Linux shell redirects them: Wine's handles for them tell the file
// index but no volume, which is still enough to know the trajectory, and to know another file.
TEST_F(PlotUnderWineTest, KnowsTheTrajectoryThroughALinuxShellsRedirection) {
    TempDir dir;
    fs::copy_file(kData / "small.txt", dir / "FILE.txt");
    const std::string before = ReadFile(dir / "FILE.txt");
    const Picture linux = LinuxPicture(dir.path(), "FILE.txt");
    const struct {
        const char* redirected;  // what follows `wine bistabil-plot.exe`
        const char* named;       // the target the refusal names; none where it is other.png
    } cases[] = {{"- -o FILE.txt < FILE.txt", "FILE.txt"},
                 {"FILE.txt -o - >> FILE.txt", "standard output"},
                 {"FILE.txt -o - 1<> FILE.txt", "standard output"},
                 {"- -o - < FILE.txt >> FILE.txt", "standard output"},
                 {"- -o other.png < FILE.txt", nullptr},
                 {"FILE.txt -o - > other.png", nullptr},
                 {"- -o - < FILE.txt 1<> other.png", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirected);
        WriteFile(dir / "FILE.txt", before);  // as it was, should a case before have failed
        RunOptions options;
        options.environment = kWineEnvironment;
        const RunResult run =
            RunProgram({"sh", "-c", std::string("wine \"$0\" ") + c.redirected, kPlotExe},
                       dir.path(), options);
        if (c.named != nullptr) {
            EXPECT_EQ(1, run.exit_status);
            EXPECT_EQ(std::string("bistabil-plot: ") + c.named +
                          ": is the trajectory being drawn; not writing the picture over it\r\n",
                      run.err);
            EXPECT_FALSE(fs::exists(dir / "other.png"));
        } else {
            EXPECT_EQ(0, run.exit_status) << run.err;
            EXPECT_EQ("", run.err);
            EXPECT_TRUE(linux == DecodePng(ReadFile(dir / "other.png")));
            fs::remove(dir / "other.png");
        }
        EXPECT_EQ(before, ReadFile(dir / "FILE.txt"));
    }
}

// A trajectory and a picture whose names no ANSI code page spells whole, written and known by
// those names.
TEST_F(PlotUnderWineTest, TakesNamesOutsideTheAnsiCodePage) {
    TempDir dir;
    fs::copy_file(kData / "small.txt", dir / kWideName);
    const std::string picture = "\xe6\x97\xa5\xe6\x9c\xac.png";  // "日本.png"
    const RunResult run = Plot(dir.path(), {kWideName, "-o", picture}, InUtf8Locale());
    EXPECT_EQ(0, run.exit_status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_TRUE(LinuxPicture(dir.path(), kWideName) == DecodePng(ReadFile(dir / picture)));
    const RunResult over = Plot(dir.path(), {kWideName, "-o", kWideName}, InUtf8Locale());
    EXPECT_EQ(1, over.exit_status);
    EXPECT_EQ("bistabil-plot: " + kWideName +
                  ": is the trajectory being drawn; not writing the picture over it\r\n",
              over.err);
    EXPECT_EQ(std::vector<std::string>({kWideName, picture}), DirectoryEntries(dir.path()));
}

// Wine's console, on a pseudo-terminal, brackets what it draws with cursor hiding, ends each
// line with CR CR LF and turns plain blanks at a line's end into an erase to its end; what is
// left is what the program wrote, less those blanks.
std::string WithoutWineConsole(std::string text) {
    for (const char* sequence : {"\x1b[?25l", "\x1b[?25h", "\x1b[K"}) {
        for (std::size_t at; (at = text.find(sequence)) != std::string::npos;) {
            text.erase(at, std::strlen(sequence));
        }
    }
    return WithoutCarriageReturns(text);
}

std::string WithoutBlanksAtLineEnds(std::string text) {
    for (std::size_t at; (at = text.find(" \n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// The Linux build's drawing in a UTF-8 terminal, a pipe's and a console's, colours and all.
TEST_F(PlotUnderWineTest, DrawsAsTheLinuxBuildDoesOnAConsoleAndThroughAPipe) {
    TempDir dir;
    fs::copy_file(kData / "small.txt", dir / "FILE.txt");
    const struct {
        const char* name;
        bool terminal;
        const char* no_color;
    } cases[] = {{"Console", true, "NO_COLOR="},
                 {"ConsoleNoColor", true, "NO_COLOR=1"},
                 {"Redirected", false, "NO_COLOR="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.stdout_terminal = c.terminal;
        options.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", c.no_color};
        const RunResult linux = RunProgram({BISTABIL_PLOT_EXE}, dir.path(), options);
        ASSERT_EQ(0, linux.exit_status) << linux.err;
        // Wine's console passes on to the terminal in the terminal's encoding.
        options.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", c.no_color};
        const RunResult windows = Plot(dir.path(), {}, options);
        EXPECT_EQ(0, windows.exit_status) << windows.err;
        EXPECT_EQ("", windows.err);
        if (c.terminal) {
            EXPECT_EQ(WithoutBlanksAtLineEnds(linux.out),
                      WithoutBlanksAtLineEnds(WithoutWineConsole(windows.out)));
        } else {
            // Text, with Windows' line ends, and the half blocks as UTF-8.
            EXPECT_EQ(linux.out, WithoutCarriageReturns(windows.out));
            EXPECT_EQ(std::count(linux.out.begin(), linux.out.end(), '\n'),
                      std::count(windows.out.begin(), windows.out.end(), '\r'));
        }
    }
}

TEST_F(PlotUnderWineTest, WritesNoPngToAConsole) {
    TempDir dir;
    fs::copy_file(kData / "small.txt", dir / "FILE.txt");
    RunOptions options;
    options.stdout_terminal = true;
    const RunResult run = Plot(dir.path(), {"-o", "-"}, options);
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ("", WithoutWineConsole(run.out));
    EXPECT_EQ(0u, run.err.rfind("bistabil-plot: not writing a PNG to a terminal", 0)) << run.err;
    EXPECT_EQ(std::vector<std::string>{"FILE.txt"}, DirectoryEntries(dir.path()));
}

// The Linux help as the Windows build words it: no man there, but the pages in the zip.
std::string HelpOnWindows(const std::string& linux_help) {
    static const std::regex man(R"(: man (?:[0-9] )?([a-z-]+)\n)");
    return std::regex_replace(linux_help, man, ": $1.html\n") +
           "These pages are in the doc folder beside this program.\n";
}

// Help, version, usage errors and a bad trajectory: the same words and statuses as on Linux,
// but for where the help says the manual is.
TEST_F(PlotUnderWineTest, AnswersAsTheLinuxBuildDoes) {
    TempDir dir;
    WriteFile(dir / "bad.txt", "0 1\n0 1 1\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},      {"--version"}, {"--scale", "0", "-o", "x.png"}, {"--scale", "2"},
        {"missing.txt"}, {"bad.txt"},   {"bad.txt", "-o", "x.png"},      {"--frobnicate"}};
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
        std::vector<std::string> argv = {BISTABIL_PLOT_EXE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const RunResult linux = RunProgram(argv, dir.path());
        const RunResult windows = Plot(dir.path(), arguments);
        EXPECT_EQ(linux.exit_status, windows.exit_status);
        const bool help = arguments.front() == "--help";
        EXPECT_EQ(help ? HelpOnWindows(linux.out) : linux.out, WithoutCarriageReturns(windows.out));
        EXPECT_EQ(linux.err, WithoutCarriageReturns(windows.err));
    }
    EXPECT_EQ(std::vector<std::string>{"bad.txt"}, DirectoryEntries(dir.path()));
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
        bistabil_core::MsvcrtRand ours(seed);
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

// msvcrt reads TZ in its own form only and takes a Linux user's Europe/Berlin silently for
// UTC: a local time under it is refused, naming TZ and the form; one with its zone, and Unix
// seconds, are not local and stand.
TEST_F(UnderWineTest, SeedExeRefusesALocalTimeInAZoneTheRuntimeCannotRead) {
    BISTABIL_SKIP_WITHOUT(MissingExe(kSeedExe));
    TempDir dir;
    const auto run = [&dir](const char* zone, const char* time) {
        RunOptions options;
        options.environment = {zone};
        return RunExeWith(dir.path(), kSeedExe, {"--run", time}, options);
    };
    const RunResult expected = run("TZ=UTC", "1797921325");  // 2026-12-22T06:35:25Z
    ASSERT_EQ(0, expected.exit_status) << expected.err;
    ASSERT_TRUE(IsTrajectory(expected.out, 100, "\r\n"));

    const RunResult refused = run("TZ=Europe/Berlin", "2026-12-22 07:35:25");
    EXPECT_EQ(2, refused.exit_status);
    EXPECT_EQ("", refused.out);
    EXPECT_NE(std::string::npos, refused.err.find("TZ=Europe/Berlin is not a zone the Windows "
                                                  "runtime reads"))
        << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("CET-1CEST")) << refused.err;

    const struct {
        const char* zone;
        const char* time;
    } read[] = {{"TZ=CET-1", "2026-12-22 07:35:25"},
                {"TZ=CET-1CEST", "2026-12-22T07:35:25"},
                {"TZ=Europe/Berlin", "2026-12-22T06:35:25Z"},
                {"TZ=Europe/Berlin", "2026-12-22T07:35:25+01:00"},
                {"TZ=Europe/Berlin", "@1797921325"}};
    for (const auto& c : read) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.time);
        const RunResult result = run(c.zone, c.time);
        EXPECT_EQ(0, result.exit_status) << result.err;
        EXPECT_TRUE(result.out == expected.out) << "another run";
    }
}

// The window around the modification time of a file whose name no ANSI code page spells
// whole: the search of the Linux build, line ends aside.
TEST_F(UnderWineTest, SeedExeReadsTheTimeOfANameOutsideTheAnsiCodePage) {
    BISTABIL_SKIP_WITHOUT(MissingExe(kSeedExe));
    TempDir dir;
    ExpectSilentSuccess(RunExe(dir.path()));
    fs::rename(dir / "FILE.txt", dir / kWideName);  // keeping its time
    const RunResult linux_run = RunProgram({BISTABIL_SEED_EXE, kWideName}, dir.path());
    const RunResult windows_run = RunExeWith(dir.path(), kSeedExe, {kWideName}, InUtf8Locale());
    EXPECT_EQ(0, linux_run.exit_status) << linux_run.err;
    EXPECT_EQ(0, windows_run.exit_status) << windows_run.err;
    EXPECT_EQ(linux_run.out, WithoutCarriageReturns(windows_run.out));
    EXPECT_FALSE(Matches(linux_run.out).empty()) << linux_run.out;
}
#endif

#ifdef BISTABIL_CENSUS_EXE
// The exe counts with its own generator, msvcrt, and with glibc's by the widest kernel that
// runs under Wine: both as on Linux.
TEST_F(UnderWineTest, CensusExeCountsAsTheLinuxBuildDoes) {
    BISTABIL_SKIP_WITHOUT(MissingExe(kCensusExe));
    TempDir dir;
    const std::vector<std::string> day = {"--from", "2026-12-22T00:00:00Z", "--to",
                                          "2026-12-22T23:59:59Z"};
    const struct {
        const char* name;
        std::vector<std::string> windows;  // the Linux build is given --generator too
        const char* generator;
        bool in_a_day;
    } cases[] = {{"MsvcrtEverySecond", {"--all"}, "msvcrt", false},
                 {"MsvcrtEachSecondOfADay", {"--each"}, "msvcrt", true},
                 {"GlibcADay", {"--generator", "glibc"}, "glibc", true},
                 // Boost.Math's p, header-only, and the exact count, in 32 bits.
                 {"MsvcrtAgainstUniform", {"--all", "--against", "uniform"}, "msvcrt", false},
                 {"UniformRows",
                  {"--generator", "uniform", "--where", "settled_from >= 3 and last_walls <= 8",
                   "--against", "uniform"},
                  "uniform",
                  false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.windows;
        if (c.in_a_day) arguments.insert(arguments.begin(), day.begin(), day.end());
        std::vector<std::string> linux_arguments = {BISTABIL_CENSUS_EXE, "--generator",
                                                    c.generator};
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (arguments[i] == "--generator") {
                ++i;
            } else {
                linux_arguments.push_back(arguments[i]);
            }
        }
        const RunResult linux_run = RunProgram(linux_arguments, dir.path());
        const RunResult windows_run = RunExe(dir.path(), kCensusExe, arguments);
        EXPECT_EQ(0, linux_run.exit_status) << linux_run.err;
        EXPECT_EQ(0, windows_run.exit_status) << windows_run.err;
        EXPECT_EQ(linux_run.out, WithoutCarriageReturns(windows_run.out));
        EXPECT_NE(std::string::npos, linux_run.out.find(std::string("generator ") + c.generator))
            << linux_run.out;
    }
}

// The condition that --help shows, pasted into cmd.exe: in double quotes, since cmd.exe
// passes single ones through and takes the '>' between them for a redirection to a file.
TEST_F(UnderWineTest, CensusExesHelpShowsAConditionThatRunsInCmd) {
    BISTABIL_SKIP_WITHOUT(MissingExe(kCensusExe));
    TempDir dir;
    const RunResult help = RunExe(dir.path(), kCensusExe, {"--help"});
    ASSERT_EQ(0, help.exit_status) << help.err;
    const std::string text =
        std::regex_replace(WithoutCarriageReturns(help.out), std::regex("\n +"), " ");
    std::smatch example;
    ASSERT_TRUE(std::regex_search(text, example, std::regex("such as (\"[^\"]*\")"))) << help.out;
    const RunResult run = RunInCmd(
        dir.path(), WindowsName(kCensusExe) + " --from 0 --to 10 --where " + example[1].str());
    EXPECT_EQ(0, run.exit_status) << run.err;
    EXPECT_NE(std::string::npos,
              run.out.find("\r\n# where first_ones >= 30 and settled_from >= 5\r\n"))
        << run.out;
    EXPECT_TRUE(DirectoryEntries(dir.path()).empty());  // no file that a '>' made
}

// msvcrt's mktime ends in 2038 and its _mktime64 in 3000; a local TIME reaches 9999 all the
// same, in the zone as msvcrt reads TZ: a name, hours west of UTC, a summer time's name.
TEST_F(UnderWineTest, CensusAndSeedExesReadLocalTimesUpTo9999) {
    BISTABIL_SKIP_WITHOUT(MissingExe(kCensusExe));
    BISTABIL_SKIP_WITHOUT(MissingExe(kSeedExe));
    TempDir dir;
    // Each is --from, and --to too unless `to` names a day: --to takes a day's last second.
    const struct {
        const char* zone;
        const char* time;
        std::int64_t seconds;
        const char* to = nullptr;
        std::int64_t last = 0;
    } cases[] = {{"TZ=UTC", "2038-01-19 03:14:07", 2147483647},
                 {"TZ=UTC", "2038-01-19 03:14:08", 2147483648},
                 {"TZ=UTC", "3000-12-31 23:59:59", 32535215999},
                 {"TZ=UTC", "3001-01-01 00:00:00", 32535216000},
                 {"TZ=UTC", "9999-12-31 23:59:59", 253402300799},
                 {"TZ=CET-1", "9999-12-31 23:59:59", 253402297199},
                 {"TZ=CET-1CEST", "2500-07-01 12:00:00", 16740900000},
                 {"TZ=CET-1CEST", "2500-01-01 12:00:00", 16725265200},
                 {"TZ=CET-1", "2026-01-01", 1767222000, "2026-12-31", 1798757999},
                 {"TZ=UTC", "9999-12-31", 253402214400, "9999-12-31", 253402300799}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.time);
        RunOptions options;
        options.environment = {c.zone};
        const RunResult run = RunExeWith(dir.path(), kCensusExe,
                                         {"--from", c.time, "--to", c.to ? c.to : c.time}, options);
        EXPECT_EQ(0, run.exit_status) << run.err;
        const std::string seconds = std::to_string(c.seconds);
        const std::string last = c.to ? std::to_string(c.last) : seconds;
        EXPECT_EQ(0u, run.out.rfind("# bistabil-census: generator msvcrt, seconds " + seconds +
                                        " to " + last + " (",
                                    0))
            << run.out.substr(0, 200);
    }
    // bistabil-seed.exe reads them alike: the run of the local time is that of its second.
    for (const auto& c : {cases[1], cases[2], cases[4]}) {
        SCOPED_TRACE(std::string("bistabil-seed.exe ") + c.time);
        RunOptions options;
        options.environment = {c.zone};
        const RunResult local = RunExeWith(dir.path(), kSeedExe, {"--run", c.time}, options);
        const RunResult second =
            RunExeWith(dir.path(), kSeedExe, {"--run", std::to_string(c.seconds)}, options);
        EXPECT_EQ(0, local.exit_status) << local.err;
        EXPECT_TRUE(IsTrajectory(second.out, 100, "\r\n"));
        EXPECT_TRUE(local.out == second.out) << "another run";
    }
    // The second before 1970 is outside the times, and no time the clock skipped.
    RunOptions utc;
    utc.environment = {"TZ=UTC"};
    const RunResult before =
        RunExeWith(dir.path(), kCensusExe, {"--from", "1969-12-31 23:59:59", "--to", "0"}, utc);
    EXPECT_EQ(2, before.exit_status);
    EXPECT_NE(std::string::npos, before.err.find("is outside the times")) << before.err;
}

// The exe's kernels, each forced, count a window across glibc's turn at 2^31 as the Linux
// build does. Where the processor lacks a kernel's instructions the exe falls back to one it
// has, says so, and must count the same all the same.
TEST_F(UnderWineTest, CensusExeCountsAsTheLinuxBuildDoesWithEachKernel) {
    BISTABIL_SKIP_WITHOUT(MissingExe(kCensusExe));
    TempDir dir;
    // 2^31 - 2^15 to 2^31 + 2^15 - 1.
    const std::vector<std::string> window = {"--generator", "glibc", "--from=2147450880",
                                             "--to=2147516415"};
    std::vector<std::string> linux_arguments = {BISTABIL_CENSUS_EXE};
    linux_arguments.insert(linux_arguments.end(), window.begin(), window.end());
    const RunResult linux_run = RunProgram(linux_arguments, dir.path());
    ASSERT_EQ(0, linux_run.exit_status) << linux_run.err;
    // A kernel not taken is told on standard error, a name that none has as well.
    for (const char* kernel : {"plain", "sse2", "avx2", "avx512", "PLAIN"}) {
        SCOPED_TRACE(kernel);
        RunOptions options;
        options.environment = {std::string("BISTABIL_KERNEL=") + kernel};
        const RunResult windows_run = RunExeWith(dir.path(), kCensusExe, window, options);
        EXPECT_EQ(0, windows_run.exit_status) << windows_run.err;
        EXPECT_EQ(linux_run.out, WithoutCarriageReturns(windows_run.out));
        const std::string untaken =
            std::string("bistabil-census: BISTABIL_KERNEL='") + kernel +
            (std::string(kernel) == "PLAIN" ? "' names no kernel; "
                                            : "' needs instructions this processor lacks; ");
        if (!windows_run.err.empty() || std::string(kernel) == "PLAIN") {
            EXPECT_EQ(0u, WithoutCarriageReturns(windows_run.err).rfind(untaken, 0))
                << windows_run.err;
        }
    }
}

// cmd.exe takes only " as quotes: a condition in single quotes reaches the exe with them, and
// is told so rather than blamed on its column; in double quotes it is read. Each command is
// typed as at the prompt.
TEST_F(UnderWineTest, CensusExeSaysThatCmdPassedTheSingleQuotesOn) {
    BISTABIL_SKIP_WITHOUT(MissingExe(kCensusExe));
    TempDir dir;
    const auto typed = [&](const std::string& condition) {
        return RunInCmd(dir.path(), WindowsName(kCensusExe) +
                                        " --from 0 --to 3 --table outcome --where " + condition);
    };
    const RunResult single = typed("'first_ones >= 30 and settled_from >= 5'");
    EXPECT_EQ(2, single.exit_status);
    EXPECT_EQ(0u, single.err.find("bistabil-census: option '--where': the shell's quote ' "
                                  "reached the condition, as cmd.exe passes ' on: in cmd.exe "
                                  "quote it with \" alone"))
        << single.err;
    const RunResult quoted = typed("\"first_ones >= 30 and settled_from >= 5\"");
    EXPECT_EQ(0, quoted.exit_status) << quoted.err;
    EXPECT_EQ(0u, quoted.out.find("outcome\truns\tfraction\r\n")) << quoted.out;
}
#endif

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

#if defined(BISTABIL_STATS_EXE) && defined(BISTABIL_PLOT_EXE) && defined(BISTABIL_SEED_EXE)
// The first column of a summary's rows: the names, as the table writes them.
std::vector<std::string> SummarizedNames(const std::string& summary) {
    std::vector<std::string> names;
    for (const std::string& line : Lines(WithoutCarriageReturns(summary))) {
        if (line.empty() || line[0] == '#' || line.rfind("file\t", 0) == 0) continue;
        names.push_back(line.substr(0, line.find('\t')));
    }
    return names;
}

// cmd.exe passes wildcards to the program, which expands them itself, here in a folder of
// 3,000 runs whose names differ in case, listed by Wine in no order.
TEST_F(UnderWineTest, ExesExpandWildcardsGivenThroughCmd) {
    BISTABIL_SKIP_WITHOUT(MissingExe(kStatsExe));
    BISTABIL_SKIP_WITHOUT(MissingExe(kPlotExe));
    BISTABIL_SKIP_WITHOUT(MissingExe(kSeedExe));
    TempDir dir;
    ExpectSilentSuccess(RunExe(dir.path()));  // FILE.txt, for bistabil-seed
    const std::string run = ReadFile(kData / "run-100.txt");
    fs::create_directories(dir / "runs" / "sub.txt");  // a folder is not a file to read
    std::vector<std::string> all;                      // as the summary names them, sorted
    for (int i = 0; i < 3000; ++i) {
        std::string number = std::to_string(10000 + i).substr(1);
        const std::string name = i % 3 == 1 ? "RUN-" + number + ".TXT" : "run-" + number + ".txt";
        WriteFile(dir / "runs" / name, run);
        all.push_back("runs\\\\" + name);
    }
    WriteFile(dir / "a.txt", run);
    fs::copy_file(kData / "small.txt", dir / "[a].txt");  // the literal name, not a class
    WriteFile(dir / kWideName, run);
    const std::vector<std::string> first_ten(all.begin(), all.begin() + 10);
    const RunResult literal = RunProgram({BISTABIL_STATS_EXE, "[a].txt"}, dir.path());
    ASSERT_FALSE(literal.out.empty()) << literal.err;

    const std::string stats = WindowsName(kStatsExe) + " ";
    const std::string plot = WindowsName(kPlotExe) + " ";
    const std::string seed = WindowsName(kSeedExe) + " ";
    const struct {
        const char* name;
        std::string command;
        int exit_status;
        std::string err;  // its start; the whole of it where it ends in a line feed
        std::vector<std::string> summarized;
        std::string out;  // when nothing is summarized
    } cases[] = {
        {"EveryRunSorted", stats + "--summary runs\\*.txt", 0, "", all, ""},
        {"MatchingNothingIsNamedAndTheRestRead",
         stats + "--summary runs\\*.none runs\\run-000?.txt", 1,
         "bistabil-stats: runs\\*.none: matches no file\n", first_ten, ""},
        {"AFolderIsNoMatch",
         stats + "--summary runs\\sub*",
         1,
         "bistabil-stats: runs\\sub*: matches no file\n",
         {},
         ""},
        {"ALiteralNameIsTakenAsItIs", stats + "[a].txt", literal.exit_status, "", {}, literal.out},
        {"NamesOutsideTheAnsiCodePage",
         stats + "--summary *\xe6\x97\xa5.txt",
         0,
         "",
         {kWideName},
         ""},
        {"PlotOneMatch", plot + "runs\\run-0001.* -o one.png", 0, "", {}, ""},
        {"PlotManyMatches",
         plot + "runs\\run-000?.txt",
         2,
         "bistabil-plot: more than one trajectory: 'runs\\run-000?.txt' matches 10 files\n",
         {},
         ""},
        {"PlotNoMatch",
         plot + "none*.txt",
         1,
         "bistabil-plot: none*.txt: matches no file\n",
         {},
         ""},
        {"SeedOneMatch", seed + "FIL?.txt", 0, "", {}, ""},
        // Not FILE.txt, the file read without an operand.
        {"SeedNoMatch",
         seed + "none*.txt",
         1,
         "bistabil-seed: none*.txt: matches no file\n",
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = RunInCmd(dir.path(), c.command, InUtf8Locale());
        EXPECT_EQ(c.exit_status, result.exit_status) << result.err;
        const std::string err = WithoutCarriageReturns(result.err);
        if (!c.err.empty() && c.err.back() == '\n') {
            const std::size_t usage = err.find("\nusage:");  // after a usage error
            EXPECT_EQ(c.err, usage == std::string::npos ? err : err.substr(0, usage + 1));
        } else {
            EXPECT_EQ(0u, err.rfind(c.err, 0)) << err;
        }
        if (!c.summarized.empty()) {
            EXPECT_EQ(c.summarized, SummarizedNames(result.out));
            EXPECT_NE(std::string::npos,
                      result.out.find("# runs " + std::to_string(c.summarized.size()) + "\r\n"));
        } else if (!c.out.empty()) {
            EXPECT_EQ(c.out, WithoutCarriageReturns(result.out));
        }
    }
    EXPECT_TRUE(fs::exists(dir / "one.png"));

    // More names than a command line holds, as dir writes them in CR LF: full names, folders
    // and all.
    const RunResult listed = RunInCmd(
        dir.path(),
        "dir /b /s /a-d runs\\*.txt > runs.lst && " + stats + "--summary --files-from=runs.lst",
        InUtf8Locale());
    EXPECT_EQ(0, listed.exit_status) << listed.err;
    EXPECT_NE(std::string::npos, ReadFile(dir / "runs.lst").find(".txt\r\n"));
    EXPECT_NE(std::string::npos, listed.out.find("# runs 3000\r\n# rule holds in 3000\r\n"))
        << listed.out.substr(0, 300);
}
#endif

// The readme's examples, each a line indented by two spaces, run as written in cmd.exe, one
// after the other in a folder of their own, with the zip's folder on PATH.
TEST_F(UnderWineTest, ReadmeExamplesRunAsWrittenInCmd) {
    const std::string readme = ReadFile(kWindowsDir / "README.txt");
    ASSERT_FALSE(readme.empty());
    TempDir dir;
    RunOptions options;
    options.environment = {"WINEPATH=" + WindowsName(kWindowsDir.string())};
    int run = 0;
    for (std::string line : Lines(readme)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
        const std::string command = line.substr(2);
        // The list of programs and the lines of TIMEs, indented alike, are no commands.
        const std::string first = command.substr(0, command.find(' '));
        if (first.size() > 4 && first.substr(first.size() - 4) == ".exe") continue;
        if (command.find("bistabil") == std::string::npos && first != "dir") continue;
        SCOPED_TRACE(command);
        const RunResult result = RunInCmd(dir.path(), command, options);
        EXPECT_EQ(0, result.exit_status) << result.err;
        ++run;
    }
    EXPECT_GT(run, 5);
}

// Every manual page, as the zip shows it: generated from those that CMake installs.
struct ManualPage {
    const char* name;  // "bistabil-stats"
    int section;
    const char* source;
    const char* windows_source;  // the page's Windows text, which the zip's HTML shows
};

const ManualPage kManualPages[] = {
#include "zip_pages.inc"
};

// Every example that the Windows pages mark `.\" cmd`, run as written in cmd.exe, with the
// zip's folder on PATH, one page's after another in a folder of the page's own that a run of
// bistabil.exe has left its FILE.txt in. One whose lines start with "> " is a transcript: each
// such line a command, the lines after it what it prints (where it shows any). Any other is
// run line by line. "cd FOLDER" moves the commands after it there, as in a Command Prompt.
TEST_F(UnderWineTest, WindowsPagesExamplesRunAsWrittenInCmd) {
    TempDir dir;
    RunOptions options;
    options.environment = {"LC_ALL=C.UTF-8", "WINEPATH=" + WindowsName(kWindowsDir.string())};
    int examples_run = 0;
    int commands_run = 0;
    for (const ManualPage& page : kManualPages) {
        ASSERT_TRUE(fs::exists(page.windows_source)) << page.windows_source;
        const std::vector<bistabil_test::MarkedExample> examples =
            bistabil_test::MarkedExamples(ReadFile(page.windows_source), "cmd");
        if (examples.empty()) continue;
        const fs::path folder = dir / page.name;
        fs::create_directory(folder);
        ASSERT_EQ(0, RunInCmd(folder, "bistabil", options).exit_status);
        for (const bistabil_test::MarkedExample& example : examples) {
            SCOPED_TRACE(std::string(page.name) + "." + std::to_string(page.section) + ":" +
                         std::to_string(example.line));
            const std::vector<std::string>& lines = example.lines;
            const bool transcript = std::any_of(lines.begin(), lines.end(), [](const auto& line) {
                return line.rfind("> ", 0) == 0;
            });
            ASSERT_TRUE(!transcript || lines.front().rfind("> ", 0) == 0) << lines.front();
            ++examples_run;
            fs::path here = folder;
            for (std::size_t i = 0; i < lines.size();) {
                const std::string command = transcript ? lines[i].substr(2) : lines[i];
                std::string shown;
                for (++i; transcript && i < lines.size() && lines[i].rfind("> ", 0) != 0; ++i) {
                    shown += lines[i] + "\n";
                }
                ++commands_run;
                if (command.rfind("cd ", 0) == 0) {
                    here /= command.substr(3);
                    ASSERT_TRUE(fs::is_directory(here)) << command;
                    continue;
                }
                const RunResult result = RunInCmd(here, command, options);
                ASSERT_EQ(0, result.exit_status) << command << "\n" << result.err;
                if (!shown.empty()) {
                    EXPECT_EQ(shown, WithoutCarriageReturns(result.out)) << command;
                }
            }
        }
    }
    EXPECT_GT(examples_run, 0) << "no examples marked in the Windows pages";
    RecordProperty("examples", examples_run);
    RecordProperty("commands", commands_run);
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
    for (const std::string& program :
         {kStatsExe, kSeedExe, (kWindowsDir / "bistabil-plot.exe").string()}) {
        EXPECT_TRUE(std::find(exes.begin(), exes.end(), fs::path(program)) != exes.end())
            << program << " was not built";
    }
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
