// bistabil-plot: reading trajectories, refusing bad ones where they go wrong, and drawing them
// in the terminal and as PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render.h"
#include "support/subprocess.h"
#include "support/trajectory_check.h"
#include "trajectory.h"

namespace {

using bistabil_plot::RenderText;
using bistabil_test::DirectoryEntries;
using bistabil_test::ReadFile;
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::TempDir;
using bistabil_trajectory::kMaxSide;
using bistabil_trajectory::ParseTrajectory;
using bistabil_trajectory::Trajectory;
using bistabil_trajectory::TrajectoryError;

namespace fs = std::filesystem;

const std::string kPlot = BISTABIL_PLOT_EXE;
const std::string kProgram = BISTABIL_EXE;
const fs::path kData = BISTABIL_TEST_DATA;
const char kUsageLine[] = "usage: bistabil-plot [TRAJECTORY] [-o PICTURE.png] [--scale K]\n";

// The rows of data/small.txt: five generations of six cells.
const std::vector<std::vector<int>> kSmall = {{1, 0, 0, 1, 1, 0},
                                              {0, 1, 0, 0, 1, 1},
                                              {1, 1, 1, 0, 0, 0},
                                              {0, 0, 0, 0, 0, 1},
                                              {1, 0, 1, 0, 1, 0}};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<png_byte> gray;  // one byte a pixel, row after row
};

// Decoded with libpng's own reader, independent of how the tool encodes.
Picture DecodePng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return picture;
    }
    image.format = PNG_FORMAT_GRAY;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.gray.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.gray.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
    }
    return picture;
}

TEST(ReaderTest, ReadsTheProgramsLayoutWithEitherLineEnd) {
    for (const char* name : {"small.txt", "small-crlf.txt"}) {
        SCOPED_TRACE(name);
        const Trajectory t = ParseTrajectory(ReadFile(kData / name));
        ASSERT_EQ(6, t.width);
        ASSERT_EQ(5, t.generations);
        for (int g = 0; g < 5; ++g) {
            for (int i = 0; i < 6; ++i) EXPECT_EQ(kSmall[g][i], t.at(g, i)) << g << "," << i;
        }
    }
    const Trajectory run = ParseTrajectory(ReadFile(kData / "run-100.txt"));
    EXPECT_EQ(50, run.width);
    EXPECT_EQ(100, run.generations);
}

TEST(ReaderTest, AcceptsPlainRowsAsWell) {
    const Trajectory t = ParseTrajectory("0\t1 1\n1 0  0");  // tabs, no final line end
    EXPECT_EQ(3, t.width);
    EXPECT_EQ(2, t.generations);
}

struct Malformed {
    const char* name;
    std::string text;
    int line;
    int column;
    const char* message;  // a part of what the error says
};

std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

class MalformedTest : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedTest, IsRefusedWhereItGoesWrong) {
    const Malformed& m = GetParam();
    try {
        ParseTrajectory(m.text);
        FAIL() << "accepted";
    } catch (const TrajectoryError& e) {
        EXPECT_EQ(m.line, e.line()) << e.what();
        EXPECT_EQ(m.column, e.column()) << e.what();
        EXPECT_NE(std::string::npos, std::string(e.what()).find(m.message)) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedTest,
    testing::Values(
        Malformed{"Empty", "", 1, 1, "empty file"},
        Malformed{"OnlyWhiteSpace", " \n ", 1, 2, "no values"},
        Malformed{"ValueTwo", "0 1 2\n", 1, 5, "'2' is not a 0 or 1"},
        Malformed{"LetterOnLaterLine", "0 1 \n 1 x \n ", 2, 4, "'x' is not a 0 or 1"},
        Malformed{"ValuesRunTogether", "0 01\n", 1, 4, "separated by white space"},
        Malformed{"LongerLine", "0 1\n0 1 1\n", 2, 5, "more values than the 2 of line 1"},
        Malformed{"ShorterLine", "0 1 1\n0 1\n", 2, 4, "2 values, where line 1 has 3"},
        Malformed{"ShorterLineCrLf", " 0 1 \r\n 1 0 \r\n 1\r\n", 3, 3, "1 values"},
        Malformed{"BlankLineBetween", "0 1\n\n0 1\n", 2, 1, "no values"},
        Malformed{"NulByte", std::string("0 \0 1\n", 6), 1, 3, "byte 0x00"},
        Malformed{"Utf8", "0 1\n1 \xc3\xa9\n", 2, 3, "byte 0xc3"},
        Malformed{"LoneCarriageReturn", "0 1\r0 1\n", 1, 4, "carriage return"},
        Malformed{"TooWide", Repeat("1 ", kMaxSide + 1), 1, 2 * kMaxSide + 1, "too large"},
        Malformed{"TooLong", Repeat("1\n", kMaxSide + 1), kMaxSide + 1, 1, "too large"},
        Malformed{"TooManyValues", Repeat(Repeat("0 ", 2048) + "\n", 8193), 8193, 1, "too large"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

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

TEST(PngTest, EachCellIsAScaledSquareBlackForOne) {
    const Trajectory t = ParseTrajectory(ReadFile(kData / "small.txt"));
    TempDir dir;
    for (const int scale : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const fs::path path = dir / ("small-" + std::to_string(scale) + ".png");
        bistabil_plot::WritePng(t, scale, path.string());
        const Picture picture = DecodePng(path);
        ASSERT_EQ(6 * scale, picture.width);
        ASSERT_EQ(5 * scale, picture.height);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const int expected = kSmall[y / scale][x / scale] == 1 ? 0 : 255;
                ASSERT_EQ(expected, picture.gray[y * picture.width + x])
                    << "pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ((std::vector<std::string>{"small-1.png", "small-3.png", "small-8.png"}),
              DirectoryEntries(dir.path()))
        << "a temporary file was left behind";
}

// The command line, end to end.

RunResult Plot(const std::vector<std::string>& arguments, const fs::path& dir,
               const RunOptions& options = {}) {
    std::vector<std::string> argv = {kPlot};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, dir, options);
}

TEST(PlotCommandTest, DrawsFileTxtInTheTerminalByDefault) {
    TempDir dir;
    fs::copy_file(kData / "small.txt", dir / "FILE.txt");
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
    const Picture picture = DecodePng(dir / "run.png");
    EXPECT_EQ(100, picture.width);
    EXPECT_EQ(200, picture.height);
}

TEST(PlotCommandTest, ReportsABadTrajectoryWithItsPositionAndMakesNoPicture) {
    TempDir dir;
    std::ofstream(dir / "bad.txt") << "0 1\n0 1 1\n";
    const RunResult run = Plot({"bad.txt", "-o", "bad.png"}, dir.path());
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ("bad.txt:2:5: more values than the 2 of line 1\n", run.err);
    EXPECT_FALSE(fs::exists(dir / "bad.png"));
}

TEST(PlotCommandTest, ReportsAnUnreadableTrajectory) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    for (const char* name : {"missing.txt", "folder"}) {
        SCOPED_TRACE(name);
        const RunResult run = Plot({name}, dir.path());
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(0u, run.err.rfind("bistabil-plot: " + std::string(name) + ": ", 0)) << run.err;
        EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    }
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
    EXPECT_EQ(1, cut.exit_status);
    EXPECT_EQ(0u, cut.err.rfind("good.png: ", 0)) << cut.err;

    const RunResult huge = Plot({"other.txt", "-o", "good.png", "--scale", "4000"}, dir.path());
    EXPECT_EQ(1, huge.exit_status);
    EXPECT_NE(std::string::npos, huge.err.find("beyond the limit")) << huge.err;

    const RunResult nowhere = Plot({"other.txt", "-o", "no/such/dir/x.png"}, dir.path());
    EXPECT_EQ(1, nowhere.exit_status);
    EXPECT_EQ(0u, nowhere.err.rfind("no/such/dir/x.png: ", 0)) << nowhere.err;

    EXPECT_EQ(good, ReadFile(dir / "good.png"));
    EXPECT_EQ((std::vector<std::string>{"FILE.txt", "good.png", "other.txt"}),
              DirectoryEntries(dir.path()));
}

TEST(PlotCommandTest, HelpGoesToStandardOutput) {
    TempDir dir;
    const RunResult run = Plot({"--help"}, dir.path());
    EXPECT_EQ(0, run.exit_status);
    EXPECT_EQ(0u, run.out.rfind(kUsageLine, 0)) << run.out;
    EXPECT_EQ("", run.err);
}

TEST(PlotCommandTest, UsageErrorsExitWithTwoAndTheUsageLine) {
    const std::vector<std::vector<std::string>> cases = {{"--bogus"},
                                                         {"-o"},
                                                         {"-o", "x.png", "--scale", "0"},
                                                         {"-o", "x.png", "--scale=2x"},
                                                         {"--scale", "3"},
                                                         {"a.txt", "b.txt"},
                                                         {"--scale"}};
    TempDir dir;
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::Message()
                     << arguments.front() << " ... (" << arguments.size() << " arguments)");
        const RunResult run = Plot(arguments, dir.path());
        EXPECT_EQ(2, run.exit_status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(0u, run.err.rfind("bistabil-plot: ", 0)) << run.err;
        EXPECT_TRUE(run.err.size() > sizeof kUsageLine &&
                    run.err.substr(run.err.size() - (sizeof kUsageLine - 1)) == kUsageLine)
            << run.err;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
