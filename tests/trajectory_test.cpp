// The trajectory reader: what it accepts, and where it says a bad file goes wrong.
#include "trajectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/small_trajectory.h"
#include "support/trajectory_check.h"

namespace {

using bistabil_test::kSmall;
using bistabil_test::ReadFile;
using bistabil_test::Repeat;
using bistabil_test::Rows;
using bistabil_trajectory::kMaxSide;
using bistabil_trajectory::ParseTrajectory;
using bistabil_trajectory::Trajectory;
using bistabil_trajectory::TrajectoryError;

const std::filesystem::path kData = BISTABIL_TEST_DATA;

Rows RowsOf(const Trajectory& t) {
    Rows rows(static_cast<std::size_t>(t.generations));
    for (int g = 0; g < t.generations; ++g) {
        for (int i = 0; i < t.width; ++i) rows[g].push_back(t.at(g, i));
    }
    return rows;
}

TEST(ReaderTest, ReadsTheProgramsLayoutWithEitherLineEnd) {
    for (const char* name : {"small.txt", "small-crlf.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(kSmall, RowsOf(ParseTrajectory(ReadFile(kData / name))));
    }
    const Trajectory run = ParseTrajectory(ReadFile(kData / "run-100.txt"));
    EXPECT_EQ(50, run.width);
    EXPECT_EQ(100, run.generations);
}

struct Accepted {
    const char* name;
    std::string text;
    Rows rows;
};

class AcceptedTest : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedTest, ReadsTheRows) {
    EXPECT_EQ(GetParam().rows, RowsOf(ParseTrajectory(GetParam().text)));
}

const Rows kTwo = {{0, 1}, {1, 0}};

INSTANTIATE_TEST_SUITE_P(
    Files, AcceptedTest,
    testing::Values(Accepted{"TabsAndNoFinalLineEnd", "0\t1 1\n1 0  0", {{0, 1, 1}, {1, 0, 0}}},
                    Accepted{"CommentLines", "# written by hand\n0 1\n# between\n1 0\n# end", kTwo},
                    Accepted{"CommentsAfterValues", "0 1 # first\n1 0# second\n", kTwo},
                    Accepted{"BlankLinesAnywhere", "\n \t\n0 1\n\n1 0\n\n\n", kTwo},
                    Accepted{"CrLfWithCommentsAndBlanks", "# c\r\n\r\n0 1\r\n \r\n1 0 # x\r\n\r\n",
                             kTwo},
                    Accepted{"CommentHoldsAnyBytes", "0 1 # \xc3\xa9 \x01 2 x \r y\n1 0\n", kTwo},
                    Accepted{"ByteOrderMark",
                             "\xEF\xBB\xBF"
                             "0 1\n1 0\n",
                             kTwo},
                    Accepted{"ByteOrderMarkThenComment", "\xEF\xBB\xBF# c\n\n0 1\n1 0\n", kTwo}),
    [](const testing::TestParamInfo<Accepted>& info) { return std::string(info.param.name); });

struct Malformed {
    const char* name;
    std::string text;
    int line;
    int column;
    const char* message;  // a part of what the error says
};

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
        Malformed{"OnlyWhiteSpace", " \n ", 1, 1, "no values"},
        Malformed{"OnlyComments", "# a\n\n# b\n", 1, 1, "no values"},
        Malformed{"OnlyByteOrderMark", "\xEF\xBB\xBF", 1, 1, "no values"},
        Malformed{"ValueTwo", "0 1 2\n", 1, 5, "'2' is not a 0 or 1"},
        Malformed{"LetterOnLaterLine", "0 1 \n 1 x \n ", 2, 4, "'x' is not a 0 or 1"},
        Malformed{"ValuesRunTogether", "0 01\n", 1, 4, "separated by white space"},
        Malformed{"LongerLine", "0 1\n0 1 1\n", 2, 5, "more values than the 2 of line 1"},
        Malformed{"ShorterLine", "0 1 1\n0 1\n", 2, 4, "2 values, where line 1 has 3"},
        Malformed{"ShorterLineCrLf", " 0 1 \r\n 1 0 \r\n 1\r\n", 3, 3, "1 values"},
        // Skipped lines still count, and the first line with values sets the width.
        Malformed{"LongerAfterComments", "# head\n\n0 1\n0 1 1\n", 4, 5,
                  "more values than the 2 of line 3"},
        Malformed{"ShorterAfterBlanks", "\n0 1 1\n\n0 1 # c\n", 4, 5,
                  "2 values, where line 2 has 3"},
        Malformed{"LetterAfterCommentsCrLf", "# a\r\n# b\r\n0 1\r\n\r\n0 x\r\n", 5, 3,
                  "'x' is not a 0 or 1"},
        Malformed{"ColumnsStartAfterByteOrderMark",
                  "\xEF\xBB\xBF"
                  "0 2\n",
                  1, 3, "'2' is not a 0 or 1"},
        Malformed{"ByteOrderMarkNotAtStart",
                  "0 1\n\xEF\xBB\xBF"
                  "0 1\n",
                  2, 1, "byte 0xef"},
        Malformed{"NulByte", std::string("0 \0 1\n", 6), 1, 3, "byte 0x00"},
        Malformed{"Utf8", "0 1\n1 \xc3\xa9\n", 2, 3, "byte 0xc3"},
        Malformed{"LoneCarriageReturn", "0 1\r0 1\n", 1, 4, "carriage return"},
        Malformed{"TooWide", Repeat("1 ", kMaxSide + 1), 1, 2 * kMaxSide + 1, "too large"},
        Malformed{"TooLong", Repeat("1\n", kMaxSide + 1), kMaxSide + 1, 1, "too large"},
        Malformed{"TooLongBetweenComments", Repeat("# c\n1\n", kMaxSide + 1), 2 * (kMaxSide + 1), 1,
                  "too large"},
        Malformed{"TooManyValues", Repeat(Repeat("0 ", 2048) + "\n", 8193), 8193, 1, "too large"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

}  // namespace
