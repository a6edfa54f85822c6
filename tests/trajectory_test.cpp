// The trajectory reader: what it accepts, and where it says a bad file goes wrong.
#include "trajectory/trajectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/small_trajectory.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

using bistabil_test::kSmall;
using bistabil_test::ReadFile;
using bistabil_test::Repeat;
using bistabil_test::Rows;
using bistabil_trajectory::kMaxSide;
using bistabil_trajectory::kMaxValues;
using bistabil_trajectory::ParseTrajectory;
using bistabil_trajectory::ReadTrajectory;
using bistabil_trajectory::Trajectory;
using bistabil_trajectory::TrajectoryError;

const std::filesystem::path kData = BISTABIL_TEST_DATA;

Rows RowsOf(const Trajectory& t) {
    Rows rows;
    for (int g = 0; g < t.generations; ++g) {
        std::vector<int>& row = rows.emplace_back();
        for (int i = 0; i < t.width; ++i) row.push_back(t.at(g, i));
    }
    return rows;
}

// The buffer sizes every case is read with: the smallest, odd ones that put words, CR LF and
// the byte-order mark across its edges, and the tools' own.
const std::size_t kBufferSizes[] = {16, 17, 23, bistabil_trajectory::kReadBufferSize};

// `text` read from a file, as the tools read, through a buffer of `buffer_size`.
Trajectory ReadThroughFile(const std::string& text, std::size_t buffer_size) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file) throw std::runtime_error("no temporary file");
    std::fwrite(text.data(), 1, text.size(), file.get());
    std::rewind(file.get());
    return ReadTrajectory(file.get(), buffer_size);
}

TEST(ReaderTest, ReadsTheProgramsLayoutWithEitherLineEnd) {
    for (const char* name : {"small.txt", "small-crlf.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(kSmall, RowsOf(ParseTrajectory(ReadFile(kData / name))));
    }
    const Trajectory run = ParseTrajectory(ReadFile(kData / "run-100.txt"));
    EXPECT_EQ(50, run.width);
    EXPECT_EQ(100, run.generations);
    EXPECT_EQ(100 * 103, run.bytes);
    EXPECT_TRUE(run.line_end);
    EXPECT_FALSE(ParseTrajectory("0 1").line_end);
}

TEST(ReaderTest, TellsWhetherLinesEndInCrLf) {
    std::vector<std::pair<std::string, bool>> cases = {{"0 1\n1 0\n", false},
                                                       {"0 1\r\n1 0\r\n", true},
                                                       {"# note\r\n0 1\r\n", true},
                                                       {"0 1 # note\r\n", true},
                                                       // A CR last in the file ends its line.
                                                       {"0 1 # note\r", true},
                                                       {"0 1\r", true},
                                                       {"0 1\r\n1 0\r\n \r", true},
                                                       {"0 1\n1 0\r", false},
                                                       {"0 1", false}};
    // A first line's comment long enough that its CR and LF fall on either side of a buffer's
    // edge, or its CR alone at the end of the input.
    for (int length = 1; length <= 48; ++length) {
        const std::string comment = "#" + std::string(static_cast<std::size_t>(length), 'c');
        cases.emplace_back(comment + "\r\n0 1\r\n", true);
        cases.emplace_back("0 1 " + comment + "\r", true);
        cases.emplace_back("0 1 " + comment + "\n", false);
    }
    for (const auto& [text, crlf] : cases) {
        SCOPED_TRACE(text);
        for (const std::size_t buffer_size : kBufferSizes) {
            SCOPED_TRACE(testing::Message() << "buffer of " << buffer_size);
            EXPECT_EQ(crlf, ParseTrajectory(text, buffer_size).crlf);
        }
    }
}

// A CR that no LF follows is refused inside a comment as it is outside one, wherever it
// falls in the buffer: it would end the line for an editor, and hide the lines after it.
TEST(ReaderTest, RefusesALoneCarriageReturnInAComment) {
    for (int length = 1; length <= 48; ++length) {
        const std::string comment = "#" + std::string(static_cast<std::size_t>(length), 'c');
        for (const std::string& text : {comment + "\r0\n0 1\r\n", comment + "\r\r\n0 1\n",
                                        comment + "\r \n0 1\n", comment + "\r "}) {
            SCOPED_TRACE(text);
            for (const std::size_t buffer_size : kBufferSizes) {
                SCOPED_TRACE(testing::Message() << "buffer of " << buffer_size);
                try {
                    ParseTrajectory(text, buffer_size);
                    ADD_FAILURE() << "accepted";
                } catch (const TrajectoryError& e) {
                    EXPECT_EQ(1, e.line());
                    EXPECT_EQ(length + 2, e.column());
                    EXPECT_STREQ("carriage return not followed by a line feed", e.what());
                }
            }
        }
    }
}

struct Accepted {
    const char* name;
    std::string text;
    Rows rows;
};

class AcceptedTest : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedTest, ReadsTheRows) {
    for (const std::size_t buffer_size : kBufferSizes) {
        SCOPED_TRACE(testing::Message() << "buffer of " << buffer_size);
        EXPECT_EQ(GetParam().rows, RowsOf(ParseTrajectory(GetParam().text, buffer_size)));
        EXPECT_EQ(GetParam().rows, RowsOf(ReadThroughFile(GetParam().text, buffer_size)));
    }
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
                    Accepted{"CommentHoldsAnyBytes", "0 1 # \xc3\xa9 \x01 2 x \v\f y\n1 0\n", kTwo},
                    // A CR LF conversion that puts a CR before every LF, as sed 's/$/\r/'
                    // does, leaves a CR after the program's last line feed.
                    Accepted{"CrLfConvertedBySed", "0 1 \r\n 1 0  \r\n \r", kTwo},
                    Accepted{"CarriageReturnLastAfterValue", "0 1\n1 0\r", kTwo},
                    Accepted{"CarriageReturnLastAfterDecimal", "0 1\n1 0.0\r", kTwo},
                    Accepted{"CarriageReturnLastAfterComment", "0 1\n1 0 # c\r", kTwo},
                    Accepted{"ByteOrderMark",
                             "\xEF\xBB\xBF"
                             "0 1\n1 0\n",
                             kTwo},
                    Accepted{"ByteOrderMarkThenComment", "\xEF\xBB\xBF# c\n\n0 1\n1 0\n", kTwo},
                    // Four values at a time where they are spaced as the program spaces them.
                    Accepted{"ProgramsLayoutWithTabsBetween",
                             "0 1 1 0 1 0 0 1 1  \n 1 0\t1 0 1 0 0 1 0 \n",
                             {{0, 1, 1, 0, 1, 0, 0, 1, 1}, {1, 0, 1, 0, 1, 0, 0, 1, 0}}},
                    // numpy.savetxt's default format, and other numbers equal to 0 or 1.
                    Accepted{"NumpySavetxtDefault",
                             "0.000000000000000000e+00 1.000000000000000000e+00\n"
                             "1.000000000000000000e+00 0.000000000000000000e+00\n",
                             kTwo},
                    Accepted{"NumbersEqualToZeroOrOne",
                             "0.0 1.\n1e0 -0\n+1 .0e5\n10e-1 0.1E1\n",
                             {{0, 1}, {1, 0}, {1, 0}, {1, 1}}},
                    // A spreadsheet's CSV; the first line with two values decides.
                    Accepted{"CommasCrLf", "0,1\r\n1,0\r\n", kTwo},
                    Accepted{"CommasWithBlanksAround", "0, 1\n1\t,0 # c\n", kTwo},
                    Accepted{"CommasAfterCommentsAndOneValue", "# a, b\n\n0,1\n1 , 0\n", kTwo},
                    Accepted{"CommasBetweenNumbers", "0.0,1.0\n1.0,0.0\n", kTwo},
                    Accepted{"CommasFourAtATime",
                             "0,1,1,0,1,0,0,1,1\n1,0,1,0,1,0,0,1,0\n",
                             {{0, 1, 1, 0, 1, 0, 0, 1, 1}, {1, 0, 1, 0, 1, 0, 0, 1, 0}}}),
    [](const testing::TestParamInfo<Accepted>& test) { return std::string(test.param.name); });

// A piece of text some times over, made only when the case runs: every process that lists
// or runs one case would otherwise build the limits' cases of many MiB.
class Repeated {
  public:
    // Implicit, so that a case gives its text as it stands.
    Repeated(const char* text) : piece_(text) {}
    Repeated(std::string text) : piece_(std::move(text)) {}
    Repeated(std::string piece, int times) : piece_(std::move(piece)), times_(times) {}
    std::size_t size() const { return piece_.size() * static_cast<std::size_t>(times_); }
    std::string Build() const { return Repeat(piece_, times_); }

  private:
    std::string piece_;
    int times_ = 1;
};

struct Malformed {
    const char* name;
    Repeated text;
    int line;
    int column;
    std::string message;  // a part of what the error says
};

class MalformedTest : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedTest, IsRefusedWhereItGoesWrong) {
    const Malformed& m = GetParam();
    const std::string text = m.text.Build();
    for (const std::size_t buffer_size : kBufferSizes) {
        // The limits' cases, of many MiB, go through the tools' buffer alone.
        if (m.text.size() > bistabil_trajectory::kReadBufferSize &&
            buffer_size != bistabil_trajectory::kReadBufferSize) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "buffer of " << buffer_size);
        for (const bool from_file : {false, true}) {
            try {
                from_file ? ReadThroughFile(text, buffer_size) : ParseTrajectory(text, buffer_size);
                ADD_FAILURE() << "accepted";
            } catch (const TrajectoryError& e) {
                EXPECT_EQ(m.line, e.line()) << e.what();
                EXPECT_EQ(m.column, e.column()) << e.what();
                EXPECT_NE(std::string::npos, std::string(e.what()).find(m.message)) << e.what();
            }
        }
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
        Malformed{"ColumnNames", "\n# a run\ncell0,cell1\n0,1\n", 3, 1,
                  "'cell0' is not a 0 or 1: if its line names the columns, start it with '#'"},
        // A word that is not a value is named whole, wherever it starts.
        Malformed{"ValuesRunTogether", "0 01\n", 1, 3,
                  "'01' is values with nothing between them: separate them, as in '0 1'"},
        Malformed{"RowWithNoSeparators", "0101100\n", 1, 1,
                  "'0101100' is values with nothing between them: separate them, as in "
                  "'0 1 0 1 ...'"},
        // What numbers there are, and other ways of writing, are named in the message.
        Malformed{
            "Half", "0 0.5\n", 1, 3,
            "'0.5' is not a 0 or 1: a value must equal 0 or 1 (0, 1, 0.0 and 1.0e+00 all do)"},
        Malformed{"MinusOne", "0 -1.0e+00\n", 1, 3, "'-1.0e+00' is not a 0 or 1: a value must"},
        Malformed{"Ten", "0 1.0e1\n", 1, 3, "'1.0e1' is not a 0 or 1: a value must"},
        Malformed{"NotANumber", "0 1e\n", 1, 3, "'1e' is not a 0 or 1"},
        Malformed{"Semicolons", "0;1;0\n", 1, 2,
                  "';' does not separate values: use spaces, tabs or commas, e.g. tr ';' ','"},
        Malformed{"Utf16LittleEndian",
                  std::string("\xFF\xFE"
                              "0\0 \0"
                              "1\0\n\0",
                              10),
                  1, 1,
                  "UTF-16 text (it starts with a byte-order mark): save it as UTF-8 or ASCII"},
        Malformed{"Utf16BigEndianAfterUtf8Mark", "\xEF\xBB\xBF\xFE\xFF", 1, 1, "UTF-16 text"},
        Malformed{"CommaWhereBlanksSeparate", "0 1\n0,1\n", 2, 2,
                  "',' where line 1 separates values by spaces or tabs: use one separator"},
        Malformed{"BlanksWhereCommasSeparate", "0,1\n1 0\n", 2, 3,
                  "values must be separated by commas, as on line 1"},
        Malformed{"BlanksAmongFourCommaValues", "0,1,0,1,0\n0,1,0,1 0\n", 2, 9,
                  "values must be separated by commas, as on line 1"},
        Malformed{"CommaEndsLine", "0,1,0,1,0,1,0,1,\n", 1, 16,
                  "',' ends the line: a value is missing after it"},
        Malformed{"CommaBeforeComment", "0,1, # c\n", 1, 4, "',' ends the line"},
        Malformed{"TwoCommas", "0,,1\n", 1, 3, "',' after ',': a value is missing between them"},
        Malformed{"CommaFirst", ",0,1\n", 1, 1, "',' with no value before it"},
        Malformed{"LongerLineOfCommas", "0,1\n0,1,1\n", 2, 5, "more values than the 2 of line 1"},
        Malformed{"WordUpToAComment", "0 1 1x# c\n", 1, 5, "'1x' is not a 0 or 1"},
        Malformed{"LongWordCutShort", "0 " + Repeat("ab", 100) + "\n", 1, 3,
                  "'" + Repeat("ab", 20) + "...' is not a 0 or 1"},
        // Spaces, tabs or commas, and nothing else, separate values: not the other white space.
        Malformed{"VerticalTabAfterValue", "0 1\v\n", 1, 4,
                  "values must be separated by spaces, tabs or commas"},
        Malformed{"VerticalTabAlone", "0 \v 1\n", 1, 3,
                  "vertical tab: values must be separated by spaces, tabs or commas"},
        Malformed{"FormFeedAlone", "\f0 1\n", 1, 1,
                  "form feed: values must be separated by spaces, tabs or commas"},
        Malformed{"ByteAfterValue", std::string("0 1\0\n", 5), 1, 4,
                  "values must be separated by spaces, tabs or commas"},
        Malformed{"LongerLine", "0 1\n0 1 1\n", 2, 5, "more values than the 2 of line 1"},
        Malformed{"ShorterLine", "0 1 1\n0 1\n", 2, 4, "2 values, where line 1 has 3"},
        Malformed{"ShorterLineCrLf", " 0 1 \r\n 1 0 \r\n 1\r\n", 3, 3,
                  "1 value, where line 1 has 2"},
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
        Malformed{"CarriageReturnInComment", "1 0 # c\r0 1\r1 1\r", 1, 8,
                  "carriage return not followed by a line feed"},
        Malformed{"CarriageReturnThenSpaceLast", "0 1\r ", 1, 4, "carriage return"},
        // A decimal equal to 0 or 1 is a value: what follows it is what is wrong.
        Malformed{"DecimalBeforeCarriageReturn", "1 1.0\r0 1\n", 1, 6,
                  "carriage return not followed by a line feed"},
        Malformed{"NumpyWithCarriageReturns",
                  "1.000000000000000000e+00 0.000000000000000000e+00\r"
                  "0.000000000000000000e+00 1.000000000000000000e+00\r",
                  1, 50, "carriage return not followed by a line feed"},
        Malformed{"DecimalBeforeNul", std::string("0 1.0\0 1\n", 9), 1, 6,
                  "values must be separated by spaces, tabs or commas"},
        Malformed{"DecimalBeforeVerticalTab", "0 0e0\v1\n", 1, 6,
                  "values must be separated by spaces, tabs or commas"},
        Malformed{"DecimalBeforeNoBreakSpace", "0 1.0\xc2\xa0 1\n", 1, 6,
                  "values must be separated by spaces, tabs or commas"},
        // pandas' to_csv writes the columns' numbers first, and each row's unless index=False.
        Malformed{"PandasHeaderRow", "0,1,2,3\n0,1,1,0\n", 1, 5,
                  "'2' is not a 0 or 1: line 1 looks like column names (0, 1, 2, ...), as "
                  "pandas' to_csv writes them: drop it (sed 1d FILE) or write with header=False"},
        Malformed{"PandasHeaderRowAfterComment", "# run\n0,1,2,3\n0,1,1,0\n", 2, 5,
                  "line 2 looks like column names (0, 1, 2, ...), as pandas' to_csv writes them: "
                  "drop it (sed 2d FILE)"},
        Malformed{"PandasIndexAndHeader", ",0,1,2\n0,0,1,1\n1,1,0,0\n", 1, 1,
                  "',' with no value before it: the first column looks like an index, and line 1 "
                  "looks like column names, as pandas' to_csv writes them: drop both (sed 1d FILE "
                  "| cut -d, -f2-) or write with index=False, header=False"},
        Malformed{"PandasIndexColumn", "0,0,1\n1,1,0\n2,0,0\n", 3, 1,
                  "'2' is not a 0 or 1: the first column looks like an index (0, 1, 2, ...), as "
                  "pandas' to_csv writes one: drop it (cut -d, -f2- FILE) or write with "
                  "index=False"},
        Malformed{"CommaFirstNotAnIndex", ",1,0\n", 1, 1, "',' with no value before it"},
        Malformed{"NumberNotAColumnName", "0,1,3\n", 1, 5, "'3' is not a 0 or 1"},
        Malformed{"TooWide",
                  {"1 ", kMaxSide + 1},
                  1,
                  2 * kMaxSide + 1,
                  "more than 16384 values on a line: too large for a trajectory"},
        Malformed{"TooLong", {"1\n", kMaxSide + 1}, kMaxSide + 1, 1, "too large"},
        Malformed{"TooLongBetweenComments",
                  {"# c\n1\n", kMaxSide + 1},
                  2 * (kMaxSide + 1),
                  1,
                  "too large"},
        Malformed{"TooManyValues",
                  {Repeat("0 ", 2048) + "\n", 8193},
                  8193,
                  1,
                  "more than 16384 lines or 16777216 values in all: too large for a trajectory"}),
    [](const testing::TestParamInfo<Malformed>& test) { return std::string(test.param.name); });

// The limits count values: spacing and comments, however long, take no part in them.
TEST(ReaderLimitsTest, OnlyValuesCount) {
    // 1024 x 16384 values, each followed by two spaces: 48 MiB.
    const std::string row = Repeat("1  ", kMaxSide) + "\n";
    const Trajectory wide = ParseTrajectory(Repeat(row, kMaxValues / kMaxSide));
    EXPECT_EQ(kMaxSide, wide.width);
    EXPECT_EQ(kMaxValues / kMaxSide, wide.generations);
    // A comment of 40 MiB before two values.
    const Trajectory commented = ReadThroughFile("#" + std::string(40 << 20, 'c') + "\n0 1\n",
                                                 bistabil_trajectory::kReadBufferSize);
    EXPECT_EQ(2, commented.width);
    EXPECT_EQ(1, commented.generations);
}

}  // namespace
