// bistabil-plot: drawing trajectories in the terminal and as PNG, and the command line around
// it: what it reads, what it writes over and how, and what it says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bistabil-plot/render.h"
#include "support/device_node.h"
#include "support/png_picture.h"
#include "support/sanitizers.h"
#include "support/skip.h"
#include "support/small_trajectory.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/tmpfs.h"
#include "support/tool.h"
#include "support/trajectory_check.h"
#include "trajectory/trajectory.h"

namespace {

using bistabil_plot::RenderText;
using bistabil_test::DecodePng;
using bistabil_test::DirectoryEntries;
using bistabil_test::InPrivateMountNamespace;
using bistabil_test::IsTrajectory;
using bistabil_test::kSmall;
using bistabil_test::MakeNode;
using bistabil_test::MissingPrograms;
using bistabil_test::MissingRoot;
using bistabil_test::Picture;
using bistabil_test::ReadFile;
using bistabil_test::RecordSize;
using bistabil_test::Repeat;
using bistabil_test::Rows;
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::TempDir;
using bistabil_test::Tool;
using bistabil_test::WhyCannotMount;
using bistabil_trajectory::ParseTrajectory;
using bistabil_trajectory::Trajectory;

namespace fs = std::filesystem;

const std::string kPlot = BISTABIL_PLOT_EXE;
const Tool Plot(kPlot);
const std::string kProgram = BISTABIL_EXE;
const fs::path kData = BISTABIL_TEST_DATA;

// A test's own directory with data/small.txt in it as FILE.txt, which the tool draws when no
// trajectory is named.
class SmallRunDir : public TempDir {
  public:
    SmallRunDir() { fs::copy_file(kData / "small.txt", path() / "FILE.txt"); }
};

// Passes when each cell of `rows` is a square of `scale` pixels, black for a 1, white for a 0.
testing::AssertionResult ShowsCells(const Picture& picture, const Rows& rows, int scale) {
    const int width = static_cast<int>(rows.front().size()) * scale;
    const int height = static_cast<int>(rows.size()) * scale;
    if (picture.width != width || picture.height != height) {
        return testing::AssertionFailure()
               << "expected " << width << "x" << height << " pixels, got " << picture.width << "x"
               << picture.height;
    }
    const auto side = static_cast<std::size_t>(scale);
    const std::size_t columns = rows.front().size() * side;
    for (std::size_t y = 0; y < rows.size() * side; ++y) {
        for (std::size_t x = 0; x < columns; ++x) {
            const int expected = rows[y / side][x / side] == 1 ? 0 : 255;
            if (expected != picture.gray[y * columns + x]) {
                return testing::AssertionFailure()
                       << "pixel " << x << "," << y << ": expected " << expected << ", got "
                       << static_cast<int>(picture.gray[y * columns + x]);
            }
        }
    }
    return testing::AssertionSuccess();
}

TEST(TextTest, DrawsTwoGenerationsPerLine) {
    const Trajectory odd = ParseTrajectory(ReadFile(kData / "small.txt"));
    EXPECT_EQ(
        "\u2580\u2584 \u2580\u2588\u2584\n"
        "\u2580\u2580\u2580  \u2584\n"
        "\u2580 \u2580 \u2580 \n",  // the fifth generation alone, over nothing
        RenderText(odd));
    const Trajectory even = ParseTrajectory("1 1\n0 1\n");
    EXPECT_EQ("\u2580\u2588\n", RenderText(even));
}

TEST(TextTest, TerminalStylesDrawTheSameCells) {
    const Trajectory t = ParseTrajectory("1 0 1\n1 1 0\n0 1 0\n");
    struct Case {
        bistabil_plot::TextStyle style;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{false, false}, "\u2588\u2584\u2580\n \u2580 \n"},
        {{false, true}, ":.'\n ' \n"},
        // Black on white, whatever the terminal's own colours, and reset before each line end.
        {{true, false},
         "\x1b[38;5;16;48;5;231m\u2588\u2584\u2580\x1b[0m\n"
         "\x1b[38;5;16;48;5;231m \u2580 \x1b[0m\n"},
        {{true, true}, "\x1b[38;5;16;48;5;231m:.'\x1b[0m\n\x1b[38;5;16;48;5;231m ' \x1b[0m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "colour " << c.style.colour << ", ascii " << c.style.ascii);
        EXPECT_EQ(c.expected, RenderText(t, c.style));
    }
}

TEST(PngTest, EachCellIsAScaledSquareBlackForOne) {
    const Trajectory t = ParseTrajectory(ReadFile(kData / "small.txt"));
    for (const int scale : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        EXPECT_TRUE(ShowsCells(DecodePng(bistabil_plot::EncodePng(t, scale)), kSmall, scale));
    }
}

// The command line, end to end.

// The picture of `text` at the default scale, as the library writes it.
std::string PngOf(const std::string& text) {
    return bistabil_plot::EncodePng(ParseTrajectory(text), 8);
}

TEST(PlotCommandTest, DrawsFileTxtInTheTerminalByDefault) {
    SmallRunDir dir;
    const RunResult run = Plot({}, dir.path());
    EXPECT_EQ(0, run.exit_status);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(RenderText(ParseTrajectory(ReadFile(kData / "small.txt"))), run.out);
}

TEST(PlotCommandTest, CrLfFileGivesTheSamePictureAsItsLfTwin) {
    TempDir dir;
    for (const char* name : {"small.txt", "small-crlf.txt"}) {
        const RunResult run =
            Plot({(kData / name).string(), "-o", std::string(name) + ".png"}, dir.path());
        EXPECT_EQ(0, run.exit_status) << run.err;
        EXPECT_EQ("", run.out + run.err);
    }
    EXPECT_EQ(ReadFile(dir / "small.txt.png"), ReadFile(dir / "small-crlf.txt.png"));
}

TEST(PlotCommandTest, RendersTheProgramsOwnOutput) {
    TempDir dir;
    ASSERT_EQ(0, RunProgram({kProgram}, dir.path()).exit_status);
    const RunResult run = Plot({"--scale=2", "--output=run.png"}, dir.path());
    EXPECT_EQ(0, run.exit_status) << run.err;
    // The cells read from the records as the program lays them out, not by the tool's reader.
    const std::string records = ReadFile(dir / "FILE.txt");
    ASSERT_TRUE(IsTrajectory(records, 100));
    Rows rows(100);
    for (std::size_t g = 0; g < 100; ++g) {
        for (std::size_t i = 0; i < bistabil_test::kCells; ++i) {
            rows[g].push_back(records[g * RecordSize("\n") + 2 * i] - '0');
        }
    }
    const Picture picture = DecodePng(ReadFile(dir / "run.png"));
    EXPECT_EQ(100, picture.width);
    EXPECT_EQ(200, picture.height);
    EXPECT_TRUE(ShowsCells(picture, rows, 2));
}

TEST(PlotCommandTest, ReportsABadTrajectoryWithItsPositionAndMakesNoPicture) {
    TempDir dir;
    std::ofstream(dir / "bad.txt") << "0 1\n0 1 1\n";
    const RunResult run = Plot({"bad.txt", "-o", "bad.png"}, dir.path());
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ("bad.txt:2:5: more values than the 2 of line 1\n", run.err);
    EXPECT_FALSE(fs::exists(dir / "bad.png"));
}

TEST(PlotCommandTest, AFailedPictureLeavesTheOldOneAndNoTemporaryFile) {
    TempDir dir;
    fs::copy_file(kData / "run-100.txt", dir / "FILE.txt");
    ASSERT_EQ(0, Plot({"-o", "good.png"}, dir.path()).exit_status);
    const std::string good = ReadFile(dir / "good.png");

    fs::copy_file(kData / "small.txt", dir / "other.txt");
    RunOptions small_disk;
    small_disk.file_size_limit = 64;  // the new picture cannot be written whole
    const RunResult cut =
        Plot({"other.txt", "-o", "good.png", "--scale", "40"}, dir.path(), small_disk);
    // Not killed by SIGXFSZ, which the child gets with its default action.
    EXPECT_EQ(1, cut.exit_status);
    EXPECT_EQ("bistabil-plot: good.png: File too large\n", cut.err);

    const RunResult huge = Plot({"other.txt", "-o", "good.png", "--scale", "4000"}, dir.path());
    EXPECT_EQ(1, huge.exit_status);
    EXPECT_NE(std::string::npos, huge.err.find("beyond the limit")) << huge.err;

    const RunResult nowhere = Plot({"other.txt", "-o", "no/such/dir/x.png"}, dir.path());
    EXPECT_EQ(1, nowhere.exit_status);
    EXPECT_EQ("bistabil-plot: no/such/dir/x.png: No such file or directory\n", nowhere.err);
    // A line feed in the name is shown as an escape, on the diagnostic's one line.
    const RunResult split = Plot({"other.txt", "-o", "no\ndir/x.png"}, dir.path());
    EXPECT_EQ(1, split.exit_status);
    EXPECT_EQ("bistabil-plot: $'no\\ndir/x.png': No such file or directory\n", split.err);

    EXPECT_EQ(good, ReadFile(dir / "good.png"));
    EXPECT_EQ((std::vector<std::string>{"FILE.txt", "good.png", "other.txt"}),
              DirectoryEntries(dir.path()));
}

// Output targets, streams and messages. Every node a case writes to is made inside its own
// temporary directory, never taken from /dev: a regression would replace it.

std::string SmallPng() { return PngOf(ReadFile(kData / "small.txt")); }

// Every path under `dir`, relative to it and sorted; links are listed, not followed.
std::vector<std::string> Tree(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.push_back(entry.path().lexically_relative(dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Replaced {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // made in order: name, target
    const char* target;                                      // given to -o
    const char* written;                                     // where the picture must land
    bool existed;                                            // `written` was there before
};

class ReplacedTargetTest : public testing::TestWithParam<Replaced> {};

TEST_P(ReplacedTargetTest, TheFinalFileGetsThePictureAndTheLinksStay) {
    const Replaced& c = GetParam();
    SmallRunDir dir;
    fs::create_directory(dir / "sub");
    if (c.existed) std::ofstream(dir / c.written) << "an old picture";
    for (const auto& [name, target] : c.links) fs::create_symlink(target, dir / name);
    std::vector<std::string> expected_tree = Tree(dir.path());
    if (!c.existed) expected_tree.push_back(c.written);
    std::sort(expected_tree.begin(), expected_tree.end());

    const RunResult run = Plot({"-o", c.target}, dir.path());
    EXPECT_EQ(0, run.exit_status);
    EXPECT_EQ("", run.out + run.err);
    EXPECT_EQ(SmallPng(), ReadFile(dir / c.written));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.written)));
    for (const auto& [name, target] : c.links) {
        ASSERT_TRUE(fs::is_symlink(dir / name)) << name << " was replaced";
        EXPECT_EQ(target, fs::read_symlink(dir / name).string());
    }
    EXPECT_EQ(expected_tree, Tree(dir.path())) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ReplacedTargetTest,
    testing::Values(
        Replaced{"NewFile", {}, "sub/new.png", "sub/new.png", false},
        Replaced{"RegularFile", {}, "sub/b.png", "sub/b.png", true},
        Replaced{"SymbolicLink", {{"link.png", "sub/b.png"}}, "link.png", "sub/b.png", true},
        Replaced{"DanglingLink", {{"link.png", "sub/new.png"}}, "link.png", "sub/new.png", false},
        Replaced{"ChainOfRelativeLinks",
                 {{"a.png", "sub/link.png"}, {"sub/link.png", "c.png"}},
                 "a.png",
                 "sub/c.png",
                 true},
        Replaced{"ThroughALinkedDirectory",
                 {{"pics", "sub"}, {"sub/link.png", "b.png"}},
                 "pics/link.png",
                 "sub/b.png",
                 true}),
    [](const testing::TestParamInfo<Replaced>& test) { return std::string(test.param.name); });

TEST(PlotTargetTest, AFifoIsWrittenThroughAndStaysAFifo) {
    SmallRunDir dir;
    BISTABIL_SKIP_WITHOUT(MakeNode(dir / "fifo", S_IFIFO));
    // Opened without waiting for a writer, so that a tool that replaced the FIFO instead of
    // writing to it fails this test rather than hanging it. The picture fits the pipe's buffer.
    const int fifo = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_LE(0, fifo) << std::strerror(errno);
    const RunResult run = Plot({"-o", "fifo"}, dir.path());
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(fifo, buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(n));
    }
    close(fifo);
    EXPECT_EQ(0, run.exit_status);
    EXPECT_EQ("", run.out + run.err);
    EXPECT_EQ(SmallPng(), received);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "fifo")));
    EXPECT_EQ((std::vector<std::string>{"FILE.txt", "fifo"}), DirectoryEntries(dir.path()));
}

TEST(PlotTargetTest, ACharacterDeviceIsWrittenInPlace) {
    struct Case {
        const char* name;
        unsigned major, minor;
        bool full;  // writes fail with ENOSPC
    };
    const std::vector<Case> cases = {{"null", 1, 3, false}, {"full", 1, 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallRunDir dir;
        // Also through a link, as /dev/stdout leads to a device.
        fs::create_symlink(c.name, dir / "link");
        BISTABIL_SKIP_WITHOUT(MakeNode(dir / c.name, S_IFCHR, c.major, c.minor));
        for (const char* target : {c.name, "link"}) {
            const RunResult run = Plot({"-o", target}, dir.path());
            EXPECT_EQ(c.full ? 1 : 0, run.exit_status);
            EXPECT_EQ(c.full
                          ? "bistabil-plot: " + std::string(target) + ": No space left on device\n"
                          : "",
                      run.err);
            EXPECT_TRUE(fs::is_character_file(fs::symlink_status(dir / c.name)));
            EXPECT_TRUE(fs::is_symlink(dir / "link"));
            std::vector<std::string> names = {"FILE.txt", c.name, "link"};
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, DirectoryEntries(dir.path()));
        }
    }
}

TEST(PlotTargetTest, ALinkToAnOpenFileWritesThatFileInPlace) {
    // As /dev/stdout leads through /proc/self/fd/1 to where standard output goes; here a
    // regular file, which must not be renamed away under the descriptor.
    SmallRunDir dir;
    std::ofstream(dir / "captured") << "an old picture";
    fs::create_symlink("/proc/self/fd/1", dir / "stdout");
    struct stat before {};
    ASSERT_EQ(0, stat((dir / "captured").c_str(), &before));
    RunOptions options;
    options.stdout_path = dir / "captured";
    const RunResult run = Plot({"-o", "stdout"}, dir.path(), options);
    EXPECT_EQ(0, run.exit_status);
    EXPECT_EQ("", run.err);
    struct stat after {};
    ASSERT_EQ(0, stat((dir / "captured").c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino) << "replaced, not written";
    EXPECT_EQ(SmallPng(), ReadFile(dir / "captured"));
    EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
    EXPECT_EQ((std::vector<std::string>{"FILE.txt", "captured", "stdout"}),
              DirectoryEntries(dir.path()));
}

TEST(PlotTargetTest, ADirectoryIsAnError) {
    SmallRunDir dir;
    fs::create_directory(dir / "pictures");
    fs::create_directory_symlink("pictures", dir / "link");
    for (const char* target : {"pictures", "link"}) {
        const RunResult run = Plot({"-o", target}, dir.path());
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ("bistabil-plot: " + std::string(target) + ": Is a directory\n", run.err);
    }
    EXPECT_TRUE(fs::is_empty(dir / "pictures"));
    EXPECT_EQ((std::vector<std::string>{"FILE.txt", "link", "pictures"}),
              DirectoryEntries(dir.path()));
}

// Owner, group and permission bits of `path`.
struct Ownership {
    uid_t owner;
    gid_t group;
    mode_t mode;
};

Ownership OwnershipOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

constexpr uid_t kNobody = 65534;

struct KeptMode {
    const char* name;
    mode_t mode;
    bool as_root;  // the file given to nobody first, which only root may do
};

class KeptModeTest : public testing::TestWithParam<KeptMode> {};

// The picture is replaced by rename, and the new file must be the old one's in all but its
// bytes: owner, group and mode, set-group-ID too, which a write by anyone but root clears.
TEST_P(KeptModeTest, AReplacedFileKeepsItsModeAndOwner) {
    const KeptMode& c = GetParam();
    BISTABIL_SKIP_WITHOUT(c.as_root ? MissingRoot("only root may give a file to another owner")
                                    : "");
    SmallRunDir dir;
    const fs::path picture = dir / "picture.png";
    std::ofstream(picture) << "an old picture";
    if (c.as_root) {
        ASSERT_EQ(0, chown(picture.c_str(), kNobody, kNobody));
    }
    ASSERT_EQ(0, chmod(picture.c_str(), c.mode));
    const Ownership before = OwnershipOf(picture);
    ASSERT_EQ(c.mode, before.mode);
    const RunResult run = Plot({"-o", "picture.png"}, dir.path());
    EXPECT_EQ(0, run.exit_status) << run.err;  // root may write over 0444, as in place
    EXPECT_EQ(SmallPng(), ReadFile(picture));
    const Ownership after = OwnershipOf(picture);
    EXPECT_EQ(c.as_root ? kNobody : before.owner, after.owner);
    EXPECT_EQ(c.as_root ? kNobody : before.group, after.group);
    EXPECT_EQ(c.mode, after.mode);
    EXPECT_EQ((std::vector<std::string>{"FILE.txt", "picture.png"}), DirectoryEntries(dir.path()))
        << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, KeptModeTest,
    testing::Values(KeptMode{"Own0600", 0600, false}, KeptMode{"Own0640", 0640, false},
                    KeptMode{"Own0755", 0755, false}, KeptMode{"Own2750", 02750, false},
                    KeptMode{"Nobodys0600", 0600, true}, KeptMode{"Nobodys0640", 0640, true},
                    KeptMode{"Nobodys0755", 0755, true}, KeptMode{"Nobodys0444", 0444, true},
                    KeptMode{"Nobodys2750", 02750, true}),
    [](const testing::TestParamInfo<KeptMode>& test) { return std::string(test.param.name); });

// As an ordinary user, who is refused what root is let through.
TEST(PlotTargetTest, AnOrdinaryUserIsRefusedOnlyAFileTheyMayNotWrite) {
    BISTABIL_SKIP_WITHOUT(MissingRoot("only root may become another user"));
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"setpriv"}));
    struct Case {
        const char* folder;  // "open" anyone may write in, "." only root
        const char* name;
        uid_t owner;
        mode_t mode;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"open", "read-only.png", kNobody, 0444, true},
        {"open", "someone-elses.png", 0, 0644, true},
        {"open", "own.png", kNobody, 0600, false},
        // No temporary file can be made beside it, so it is written in place.
        {".", "anyones.png", 0, 0666, false},
        // In place too, with no old bytes to put back, which the user may not read.
        {".", "write-only.png", 0, 0222, false},
    };
    SmallRunDir dir;
    fs::permissions(dir.path(), fs::perms(0755));  // for the user to get in
    fs::permissions(dir / "FILE.txt", fs::perms(0644));
    // A directory anyone may write in, so that only the file itself can refuse.
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms(0777));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = std::string(c.folder) + "/" + c.name;
        const fs::path picture = dir / target;
        std::ofstream(picture) << "an old picture";
        ASSERT_EQ(0, chown(picture.c_str(), c.owner, c.owner));
        ASSERT_EQ(0, chmod(picture.c_str(), c.mode));
        const RunResult run = RunProgram(
            {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kPlot, "-o", target},
            dir.path());
        if (c.refused) {
            EXPECT_EQ(1, run.exit_status);
            EXPECT_EQ("bistabil-plot: " + target + ": Permission denied\n", run.err);
            EXPECT_EQ("an old picture", ReadFile(picture));
        } else {
            EXPECT_EQ(0, run.exit_status) << run.err;
            EXPECT_EQ(SmallPng(), ReadFile(picture));
        }
        const Ownership after = OwnershipOf(picture);
        EXPECT_EQ(c.owner, after.owner);
        EXPECT_EQ(c.mode, after.mode);
    }
    EXPECT_EQ((std::vector<std::string>{"own.png", "read-only.png", "someone-elses.png"}),
              DirectoryEntries(dir / "open"))
        << "a temporary file was left behind";
    EXPECT_EQ((std::vector<std::string>{"FILE.txt", "anyones.png", "open", "write-only.png"}),
              DirectoryEntries(dir.path()));
}

TEST(PlotStreamTest, DashReadsStandardInputAndWritesStandardOutput) {
    const std::string small_text = RenderText(ParseTrajectory(ReadFile(kData / "small.txt")));
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"-"}, small_text},
        {{"-o", "-"}, PngOf("1 1\n")},  // FILE.txt
        {{"-", "-o", "-"}, SmallPng()},
        {{"--output=-", "--", "-"}, SmallPng()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.arguments.size() << " arguments, the last " << c.arguments.back());
        TempDir dir;
        std::ofstream(dir / "FILE.txt") << "1 1\n";
        RunOptions options;
        options.stdin_path = kData / "small.txt";
        const RunResult run = Plot(c.arguments, dir.path(), options);
        EXPECT_EQ(0, run.exit_status);
        EXPECT_EQ("", run.err);
        EXPECT_EQ(c.out, run.out);
        EXPECT_EQ(std::vector<std::string>{"FILE.txt"}, DirectoryEntries(dir.path()))
            << "a file named - was made";
    }
}

TEST(PlotStreamTest, APngIsNotWrittenToATerminal) {
    SmallRunDir dir;
    RunOptions options;
    options.stdout_terminal = true;
    const RunResult run = Plot({"-o", "-"}, dir.path(), options);
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(0u, run.err.rfind("bistabil-plot: not writing a PNG to a terminal", 0)) << run.err;
    EXPECT_EQ(std::vector<std::string>{"FILE.txt"}, DirectoryEntries(dir.path()));
}

TEST(PlotCommandTest, TheScaleLimitNamesTheLargestScaleThatFits) {
    struct Case {
        const char* trajectory;
        const char* too_large;  // past int too: still a scale, only too large
        int largest;            // set by the pixel count, or by a side for the narrow one
    };
    const std::vector<Case> cases = {{"run-100.txt", "58", 57},
                                     {"small.txt", "4000", 747},
                                     {"small.txt", "99999999999999999999", 747},
                                     {"narrow.txt", "82", 81}};
    TempDir dir;
    std::ofstream(dir / "narrow.txt") << Repeat("1\n", 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trajectory) + " --scale " + c.too_large);
        const fs::path trajectory =
            fs::exists(dir / c.trajectory) ? dir / c.trajectory : kData / c.trajectory;
        const RunResult refused =
            Plot({trajectory.string(), "-o", "x.png", "--scale", c.too_large}, dir.path());
        EXPECT_EQ(1, refused.exit_status);
        EXPECT_NE(std::string::npos, refused.err.find("; the largest --scale that fits is " +
                                                      std::to_string(c.largest) + "\n"))
            << refused.err;
        EXPECT_FALSE(fs::exists(dir / "x.png"));
        const RunResult fits = Plot(
            {trajectory.string(), "-o", "x.png", "--scale", std::to_string(c.largest)}, dir.path());
        EXPECT_EQ(0, fits.exit_status) << fits.err;
        fs::remove(dir / "x.png");
    }
}

// The view as a person sees it, through a pseudo-terminal.
TEST(PlotTerminalTest, ColoursAndCharactersFollowTheTerminalAndLocale) {
    const Trajectory small = ParseTrajectory(ReadFile(kData / "small.txt"));
    struct Case {
        const char* name;
        bool terminal;
        std::vector<std::string> environment;
        bistabil_plot::TextStyle style;
    };
    const std::vector<Case> cases = {
        {"Utf8Terminal", true, {"LC_ALL=C.UTF-8", "NO_COLOR=", "TERM=xterm"}, {true, false}},
        {"CTerminal", true, {"LC_ALL=C", "NO_COLOR=", "TERM=xterm"}, {true, true}},
        {"Utf8NoColor", true, {"LC_ALL=C.UTF-8", "NO_COLOR=1", "TERM=xterm"}, {false, false}},
        {"CNoColor", true, {"LC_ALL=C", "NO_COLOR=1", "TERM=xterm"}, {false, true}},
        {"DumbTerminal", true, {"LC_ALL=C.UTF-8", "NO_COLOR=", "TERM=dumb"}, {false, false}},
        // A locale not installed still says what the terminal expects.
        {"UninstalledUtf8Locale", true, {"LC_ALL=xx_YY.UTF-8", "NO_COLOR=1"}, {false, false}},
        {"PipeStaysPlain", false, {"LC_ALL=C", "NO_COLOR=", "TERM=xterm"}, {false, false}},
    };
    SmallRunDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.stdout_terminal = c.terminal;
        options.environment = c.environment;
        const RunResult run = Plot({}, dir.path(), options);
        EXPECT_EQ(0, run.exit_status);
        EXPECT_EQ("", run.err);
        EXPECT_EQ(RenderText(small, c.style), run.out);
    }
}

// `cells` random cells a side: at scale 8, tens of KiB of picture, more than a full disk or
// a size limit of 8 KiB takes.
std::string RandomTrajectory(int cells) {
    std::string text;
    unsigned state = 7;
    for (int g = 0; g < cells; ++g) {
        for (int i = 0; i < cells; ++i) {
            state = state * 1103515245u + 12345u;
            text += (state >> 16 & 1) != 0 ? "1 " : "0 ";
        }
        text += '\n';
    }
    return text;
}

// The target written in place: a file mounted over itself, where a rename is refused (EBUSY),
// in the test's own directory or on a tmpfs of 128 KiB that is then filled; in a private
// namespace. $1 the directory, $2 "full" or "", then the program.
const char kMountedTarget[] = R"(dir=$1; full=$2; shift 2
cd "$dir" || exit 125
if [ "$full" = full ]; then
    mount -t tmpfs -o size=128k tmpfs fs && cp old.png fs/pic.png || exit 125
    cat /dev/zero >fs/filler 2>"$dir/filler.err"
else
    cp old.png fs/pic.png || exit 125
fi
mount --bind fs/pic.png fs/pic.png || exit 125
cd fs && "$@"
status=$?
cp pic.png "$dir/kept.png" && ls -A >"$dir/entries" || exit 125
exit $status)";

struct InPlace {
    const char* name;
    bool full;             // on a full tmpfs
    long long size_limit;  // RLIMIT_FSIZE, -1 for none
    const char* err;       // "" for success
};

class InPlaceTest : public testing::TestWithParam<InPlace> {};

TEST_P(InPlaceTest, APictureThatCannotBeWrittenWholeLeavesTheOldOne) {
    const InPlace& c = GetParam();
    TempDir dir;
    BISTABIL_SKIP_WITHOUT(WhyCannotMount(dir.path()));
    fs::create_directory(dir / "fs");
    const std::string old = SmallPng();
    std::ofstream(dir / "old.png") << old;
    const std::string text = RandomTrajectory(400);
    std::ofstream(dir / "FILE.txt") << text;
    const std::string png = PngOf(text);
    ASSERT_GT(png.size(), 16384u);
    RunOptions options;
    options.file_size_limit = c.size_limit;
    std::vector<std::string> command = InPrivateMountNamespace();
    command.insert(command.end(),
                   {"sh", "-c", kMountedTarget, "sh", dir.path().string(), c.full ? "full" : "",
                    kPlot, (dir / "FILE.txt").string(), "-o", "pic.png", "--scale", "8"});
    const RunResult run = RunProgram(command, dir.path(), options);
    ASSERT_NE(125, run.exit_status) << run.err;
    if (*c.err == '\0') {
        EXPECT_EQ(0, run.exit_status) << run.err;
        EXPECT_EQ(bistabil_plot::EncodePng(ParseTrajectory(text), 8), ReadFile(dir / "kept.png"));
    } else {
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(old, ReadFile(dir / "kept.png")) << "the old picture was not put back";
    }
    const std::string entries = ReadFile(dir / "entries");
    EXPECT_EQ(std::string::npos, entries.find(".bistabil-plot-")) << entries;
}

INSTANTIATE_TEST_SUITE_P(
    MountedOver, InPlaceTest,
    testing::Values(InPlace{"Written", false, -1, ""},
                    InPlace{"SizeLimit", false, 8192, "bistabil-plot: pic.png: File too large\n"},
                    InPlace{"FullDisk", true, -1,
                            "bistabil-plot: pic.png: No space left on device\n"}),
    [](const testing::TestParamInfo<InPlace>& test) { return std::string(test.param.name); });

// The start of a command that runs a program under strace, which logs to `log` and, by
// `options`, fails chosen calls or sends a signal as they enter.
std::vector<std::string> UnderStrace(const fs::path& log, const std::vector<std::string>& options) {
    std::vector<std::string> command = {"strace", "-f", "-o", log.string()};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

// The target as another process holds it open, named through that process's /proc, directly or
// by a link: written in place, never cut first. pic.png, as old.png, is in fs, which is a tmpfs
// of 8 KiB then filled for "full"; another process holds it open as its descriptor 3. $1 the
// directory, $2 "full" or "", $3 "link" or "proc", then the program, to which -o and the target are
// added; the target's name goes to $1/target.
const char kAnotherProcessesFile[] = R"(dir=$1; full=$2; via=$3; shift 3
cd "$dir" || exit 125
if [ "$full" = full ]; then
    mount -t tmpfs -o size=8k tmpfs fs && cp old.png fs/pic.png || exit 125
    cat /dev/zero >fs/filler 2>"$dir/filler.err"
else
    cp old.png fs/pic.png || exit 125
fi
# The holder tells through a FIFO once its descriptor 3 is open, and keeps it as sleep.
mkfifo ready || exit 125
sh -c 'exec 3<fs/pic.png && echo >ready && exec sleep 1000' >holder.out 2>&1 &
holder=$!
trap 'kill "$holder" 2>/dev/null' EXIT  # whichever way the script ends, never left behind
read -r _ <ready || exit 125
target=/proc/$holder/fd/3
if [ "$via" = link ]; then ln -s "$target" link.png && target=link.png || exit 125; fi
printf %s "$target" >target || exit 125
"$@" -o "$target"
status=$?
kill "$holder"
cp fs/pic.png kept.png && ls -A fs >entries || exit 125
exit $status)";

struct AnotherProcesses {
    const char* name;
    bool full;             // on a full tmpfs
    long long size_limit;  // RLIMIT_FSIZE, -1 for none
    const char* via;       // "proc" or "link"
    const char* reason;    // "" for success
    // Every write to the file after the first fails, so that old bytes once written over could
    // not be put back: the failure has to be found before.
    bool nothing_put_back = false;
};

class AnotherProcessesFileTest : public testing::TestWithParam<AnotherProcesses> {};

// Cut before it was written, the file was left as much of the new picture as fitted.
TEST_P(AnotherProcessesFileTest, APictureThatCannotBeWrittenWholeLeavesTheOldOne) {
    const AnotherProcesses& c = GetParam();
    TempDir dir;
    fs::create_directory(dir / "fs");
    std::vector<std::string> command;
    if (c.full) {
        BISTABIL_SKIP_WITHOUT(WhyCannotMount(dir.path()));
        command = InPrivateMountNamespace();
    }
    const std::string old = SmallPng();
    std::ofstream(dir / "old.png") << old;
    const std::string text = RandomTrajectory(400);
    std::ofstream(dir / "FILE.txt") << text;
    ASSERT_GT(PngOf(text).size(), 16384u);
    RunOptions options;
    options.file_size_limit = c.size_limit;
    command.insert(command.end(), {"sh", "-c", kAnotherProcessesFile, "sh", dir.path().string(),
                                   c.full ? "full" : "", c.via});
    if (c.nothing_put_back) {
        BISTABIL_SKIP_WITHOUT(MissingPrograms({"strace"}));
        const std::vector<std::string> strace =
            UnderStrace(dir / "strace.log",
                        {"-e", "trace=pwrite64", "-e", "inject=pwrite64:error=EIO:when=2+"});
        command.insert(command.end(), strace.begin(), strace.end());
        options.environment.push_back(bistabil_test::AsanOptionsWith("detect_leaks=0"));
    }
    command.insert(command.end(), {kPlot, "FILE.txt"});
    const RunResult run = RunProgram(command, dir.path(), options);
    ASSERT_NE(125, run.exit_status) << run.err;
    if (*c.reason == '\0') {
        EXPECT_EQ(0, run.exit_status) << run.err;
        EXPECT_EQ(PngOf(text), ReadFile(dir / "kept.png"));
    } else {
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ("bistabil-plot: " + ReadFile(dir / "target") + ": " + c.reason + "\n", run.err);
        EXPECT_EQ(old, ReadFile(dir / "kept.png")) << "the old picture was changed";
    }
    EXPECT_EQ(c.full ? "filler\npic.png\n" : "pic.png\n", ReadFile(dir / "entries"));
}

INSTANTIATE_TEST_SUITE_P(
    ThroughProc, AnotherProcessesFileTest,
    testing::Values(
        AnotherProcesses{"Written", false, -1, "proc", ""},
        AnotherProcesses{"WrittenThroughALink", false, -1, "link", ""},
        AnotherProcesses{"SizeLimit", false, 8192, "proc", "File too large"},
        AnotherProcesses{"SizeLimitThroughALink", false, 8192, "link", "File too large"},
        AnotherProcesses{"FullDisk", true, -1, "proc", "No space left on device"},
        AnotherProcesses{"FullDiskThroughALink", true, -1, "link", "No space left on device"},
        AnotherProcesses{"SizeLimitFoundFirst", false, 8192, "proc", "File too large", true},
        AnotherProcesses{"FullDiskFoundFirst", true, -1, "proc", "No space left on device", true}),
    [](const testing::TestParamInfo<AnotherProcesses>& test) {
        return std::string(test.param.name);
    });

RunOptions WithoutLeakCheck() {
    RunOptions options;
    // LeakSanitizer cannot run under ptrace.
    options.environment = {bistabil_test::AsanOptionsWith("detect_leaks=0")};
    return options;
}

Rows RowsOf(const std::string& text) {
    const Trajectory t = ParseTrajectory(text);
    Rows rows;
    for (int g = 0; g < t.generations; ++g) {
        std::vector<int>& row = rows.emplace_back();
        for (int i = 0; i < t.width; ++i) row.push_back(t.at(g, i));
    }
    return rows;
}

// Eight writers at once, in place on one file mounted over itself, round after round, each
// round from the small old picture again, which none of them would cut back unlocked. strace
// holds each writer's first write back for a moment, after it has read the old bytes, so that
// unlocked writers would overlap in every round; locked ones then wait their turn. Each
// round's picture is copied out. $1 the directory, $2 the rounds, then the program.
const char kConcurrentWriters[] = R"(dir=$1; rounds=$2; shift 2
cd "$dir" && cp old.png fs/pic.png && mount --bind fs/pic.png fs/pic.png && cd fs || exit 125
round=0
while [ "$round" -lt "$rounds" ]; do
    cat ../old.png >pic.png || exit 125
    for i in 1 2 3 4 5 6 7 8; do
        { strace -f -o "$dir/strace.log.$i" -e trace=pwrite64 \
              -e inject=pwrite64:delay_enter=50000:when=1 "$@" "../t$i.txt" -o pic.png
          echo "$?" >>"$dir/statuses"; } &
    done
    wait
    cp pic.png "$dir/kept-$round.png" || exit 125
    round=$((round + 1))
done
ls -A >"$dir/entries")";

// Unlocked, one writer's picture ended in another's tail, or their bytes mixed; each round
// here has to end as one writer's whole picture.
TEST(PlotTargetTest, WritersInPlaceOnOneFileFollowOneAnother) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"strace"}));
    TempDir dir;
    BISTABIL_SKIP_WITHOUT(WhyCannotMount(dir.path()));
    fs::create_directory(dir / "fs");
    std::ofstream(dir / "old.png") << SmallPng();
    std::vector<std::string> texts;
    std::vector<std::string> pictures;
    for (int i = 1; i <= 8; ++i) {
        // Each picture of another size, the first started the largest.
        texts.push_back(RandomTrajectory(164 - 8 * i));
        std::ofstream(dir / ("t" + std::to_string(i) + ".txt")) << texts.back();
        pictures.push_back(PngOf(texts.back()));
    }
    const int rounds = 3;
    std::vector<std::string> command = InPrivateMountNamespace();
    command.insert(command.end(), {"sh", "-c", kConcurrentWriters, "sh", dir.path().string(),
                                   std::to_string(rounds), kPlot});
    const RunResult run = RunProgram(command, dir.path(), WithoutLeakCheck());
    ASSERT_EQ(0, run.exit_status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(Repeat("0\n", 8 * rounds), ReadFile(dir / "statuses"));
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string kept = ReadFile(dir / ("kept-" + std::to_string(round) + ".png"));
        const auto whose = std::find(pictures.begin(), pictures.end(), kept);
        ASSERT_NE(pictures.end(), whose)
            << "no writer's whole picture: " << kept.size() << " bytes";
        const auto writer = static_cast<std::size_t>(whose - pictures.begin());
        EXPECT_TRUE(ShowsCells(DecodePng(kept), RowsOf(texts[writer]), 8));
    }
    EXPECT_EQ("pic.png\n", ReadFile(dir / "entries"));
}

// The picture is made beside the target; a signal whose default action ends the tool, as the
// picture is written, given its owner and mode or put on disk, before the rename, must take it
// away again, and end the tool as the signal would have. Not SIGPIPE and SIGXFSZ, which the
// tool ignores so that a write fails with its reason instead.
TEST(PlotSignalTest, AnEndingSignalRemovesTheTemporaryAndEndsTheTool) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"strace", "prlimit"}));
    const int signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGALRM, SIGXCPU, SIGVTALRM,
                           SIGPROF, SIGUSR1, SIGUSR2, SIGIO,   SIGPWR,  SIGRTMIN};
    for (const char* call : {"write", "fchown", "fchmod", "fsync"}) {
        for (const int signal : signals) {
            SCOPED_TRACE(testing::Message() << "at " << call << ", " << strsignal(signal));
            TempDir dir;
            TempDir logs;
            fs::copy_file(kData / "small.txt", dir / "FILE.txt");
            std::ofstream(dir / "pic.png") << "the old picture";
            // Each signal at its default action, whatever this process ignores, and with no
            // core file from those whose action dumps one.
            std::vector<std::string> command = {"env", "--default-signal", "prlimit", "--core=0",
                                                "--"};
            const std::vector<std::string> strace = UnderStrace(
                logs / "strace.log",
                {"-e", std::string("trace=") + call, "-e",
                 std::string("inject=") + call + ":signal=" + std::to_string(signal) + ":when=1"});
            command.insert(command.end(), strace.begin(), strace.end());
            command.insert(command.end(), {kPlot, "-o", "pic.png"});
            const RunResult run = RunProgram(command, dir.path(), WithoutLeakCheck());
            EXPECT_EQ(signal, run.signal) << run.err;
            EXPECT_EQ("the old picture", ReadFile(dir / "pic.png"));
            EXPECT_EQ((std::vector<std::string>{"FILE.txt", "pic.png"}),
                      DirectoryEntries(dir.path()));
        }
    }
}

// Written in place, the target is whole again, new or old, before a signal may end the tool:
// one that comes as the new bytes go over the old (larger) ones, or as a failed picture's old
// (smaller) bytes go back over it.
TEST(PlotSignalTest, AnInPlaceWriteAndItsRestoreFinishBeforeASignalActs) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"strace"}));
    struct Case {
        const char* name;
        int signal;
        std::string old_text;  // of the picture there
        std::string new_text;  // of the picture drawn
        std::vector<std::string> injections;
        bool restored;
    };
    const std::string large = RandomTrajectory(200);
    const std::string small = ReadFile(kData / "small.txt");
    const std::vector<Case> cases = {
        {"WhileWriting", SIGINT, large, small, {"-e", "inject=pwrite64:signal=2:when=1"}, false},
        // The third write: the new tail past the old end, the new head, then the old bytes.
        {"WhileRestoring",
         SIGTERM,
         small,
         large,
         {"-e", "inject=fsync:error=EIO:when=2", "-e", "inject=pwrite64:signal=15:when=3"},
         true},
        {"WhileWritingTheTail",
         SIGUSR1,
         small,
         large,
         {"-e", "inject=pwrite64:signal=" + std::to_string(SIGUSR1) + ":when=1"},
         false},
        {"WhileWritingHangUp",
         SIGHUP,
         large,
         small,
         {"-e", "inject=pwrite64:signal=1:when=1"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        BISTABIL_SKIP_WITHOUT(WhyCannotMount(dir.path()));
        fs::create_directory(dir / "fs");
        const std::string old = PngOf(c.old_text);
        std::ofstream(dir / "old.png") << old;
        std::ofstream(dir / "FILE.txt") << c.new_text;
        std::vector<std::string> command = InPrivateMountNamespace();
        command.insert(command.end(), {"sh", "-c", kMountedTarget, "sh", dir.path().string(), ""});
        std::vector<std::string> options = {"-e", "trace=pwrite64,fsync"};
        options.insert(options.end(), c.injections.begin(), c.injections.end());
        const std::vector<std::string> strace = UnderStrace(dir / "strace.log", options);
        command.insert(command.end(), strace.begin(), strace.end());
        command.insert(command.end(), {kPlot, (dir / "FILE.txt").string(), "-o", "pic.png"});
        const RunResult run = RunProgram(command, dir.path(), WithoutLeakCheck());
        ASSERT_NE(125, run.exit_status) << run.err;
        EXPECT_EQ(128 + c.signal, run.exit_status) << run.err;
        EXPECT_EQ(c.restored ? old : PngOf(c.new_text), ReadFile(dir / "kept.png"));
        EXPECT_EQ("pic.png\n", ReadFile(dir / "entries"));
    }
}

TEST(PlotTargetTest, AFileInAStickyFolderIsWrittenInPlace) {
    BISTABIL_SKIP_WITHOUT(
        MissingRoot("only root can make a file owned by another user, over "
                    "which the sticky folder refuses the rename"));
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"setpriv"}));
    SmallRunDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(dir / "FILE.txt", fs::perms(0644));
    fs::create_directory(dir / "sticky");
    ASSERT_EQ(0, chmod((dir / "sticky").c_str(), 01777));
    const fs::path picture = dir / "sticky" / "theirs.png";
    std::ofstream(picture) << "an old picture";
    ASSERT_EQ(0, chmod(picture.c_str(), 0666));
    const RunResult run = RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                      kPlot, "-o", "sticky/theirs.png"},
                                     dir.path());
    EXPECT_EQ(0, run.exit_status) << run.err;
    EXPECT_EQ(SmallPng(), ReadFile(picture));
    const Ownership after = OwnershipOf(picture);
    EXPECT_EQ(0u, after.owner);
    EXPECT_EQ(0666u, after.mode);
    EXPECT_EQ(std::vector<std::string>{"theirs.png"}, DirectoryEntries(dir / "sticky"));
}

// Every name of one of the tool's own descriptors: /dev/stdout and /dev/fd/N lead into
// /proc/self/fd, /proc/thread-self/fd into /proc/PID/task/TID/fd, and links made here lead
// to either. $$ is the shell's process, which exec makes the tool's, its one thread too.
TEST(PlotStreamTest, AnOpenDescriptorIsWrittenWhereItStandsNeverReopened) {
    struct Case {
        const char* name;
        const char* target;    // as the shell expands it
        const char* link;      // where a link "link" made first leads; null for none
        const char* redirect;  // of the shell that starts the tool
    };
    const std::vector<Case> cases = {
        {"Dash", "-", nullptr, ">>log.txt"},
        {"DevStdout", "/dev/stdout", nullptr, ">>log.txt"},
        {"LinkToSelf", "link", "/proc/self/fd/1", ">>log.txt"},
        {"Descriptor3", "link", "/proc/self/fd/3", "3>>log.txt"},
        {"ThreadSelf", "/proc/thread-self/fd/1", nullptr, ">>log.txt"},
        {"LinkToThreadSelf", "link", "/proc/thread-self/fd/3", "3>>log.txt"},
        {"TaskOfThisProcess", "/proc/$$/task/$$/fd/1", nullptr, ">>log.txt"},
        {"LinkToTask", "link", "/proc/$$/task/$$/fd/1", ">>log.txt"},
        {"ProcessById", "/proc/$$/fd/1", nullptr, ">>log.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallRunDir dir;
        std::ofstream(dir / "log.txt") << "earlier lines\n";
        std::string script = c.link != nullptr ? std::string("ln -s ") + c.link + " link && " : "";
        script += "exec \"$0\" -o " + std::string(c.target) + " " + c.redirect;
        const RunResult run = RunProgram({"sh", "-c", script, kPlot}, dir.path());
        EXPECT_EQ(0, run.exit_status);
        EXPECT_EQ("", run.err);
        EXPECT_EQ("earlier lines\n" + SmallPng(), ReadFile(dir / "log.txt"));
        const std::vector<std::string> entries =
            c.link != nullptr ? std::vector<std::string>{"FILE.txt", "link", "log.txt"}
                              : std::vector<std::string>{"FILE.txt", "log.txt"};
        EXPECT_EQ(entries, DirectoryEntries(dir.path()));
    }
}

TEST(PlotTargetTest, ThePictureIsNeverWrittenOverItsTrajectory) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool stdin_is_file;   // standard input is FILE.txt
        bool stdout_is_file;  // standard output is FILE.txt
        const char* err;
    };
    const char kWhat[] = "is the trajectory being drawn; not writing the picture over it\n";
    const std::vector<Case> cases = {
        {"Default", {"-o", "FILE.txt"}, false, false, "FILE.txt: "},
        {"ThroughALink", {"FILE.txt", "-o", "link.png"}, false, false, "link.png: "},
        {"HardLink", {"hard.txt", "-o", "FILE.txt"}, false, false, "FILE.txt: "},
        {"StandardInput", {"-", "-o", "FILE.txt"}, true, false, "FILE.txt: "},
        {"StandardOutput", {"-o", "-"}, false, true, "standard output: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallRunDir dir;
        fs::create_symlink("FILE.txt", dir / "link.png");
        fs::create_hard_link(dir / "FILE.txt", dir / "hard.txt");
        RunOptions options;
        if (c.stdin_is_file) options.stdin_path = dir / "FILE.txt";
        if (c.stdout_is_file) options.stdout_path = dir / "FILE.txt";
        const RunResult run = Plot(c.arguments, dir.path(), options);
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ("bistabil-plot: " + std::string(c.err) + kWhat, run.err);
        EXPECT_EQ(ReadFile(kData / "small.txt"), ReadFile(dir / "FILE.txt"));
        EXPECT_EQ((std::vector<std::string>{"FILE.txt", "hard.txt", "link.png"}),
                  DirectoryEntries(dir.path()));
    }
}

TEST(PlotTerminalTest, ANarrowTerminalGetsOneNoteAndThePicture) {
    const Trajectory small = ParseTrajectory(ReadFile(kData / "small.txt"));  // 6 wide
    struct Case {
        const char* name;
        bool terminal;
        const char* columns;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"Narrower", true, "COLUMNS=5",
         "bistabil-plot: note: the trajectory is 6 cells wide and the terminal 5 columns, so "
         "its lines wrap; -o draws a PNG\n"},
        {"JustWideEnough", true, "COLUMNS=6", ""},
        {"PipeHasNoWidth", false, "COLUMNS=5", ""},
    };
    SmallRunDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.stdout_terminal = c.terminal;
        options.environment = {"LC_ALL=C.UTF-8", "NO_COLOR=1", c.columns};
        const RunResult run = Plot({}, dir.path(), options);
        EXPECT_EQ(0, run.exit_status);
        EXPECT_EQ(c.err, run.err);
        EXPECT_EQ(RenderText(small), run.out);
    }
}

}  // namespace
