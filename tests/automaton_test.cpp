// The automaton: the transition rule, one generation step, the run loop and the record writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "bistabil.h"
#include "support/automaton_access.h"
#include "support/temp_dir.h"
#include "support/trajectory_check.h"

namespace {

using bistabil_test::IsTrajectory;
using bistabil_test::ReadFile;
using bistabil_test::TempDir;
using Row = std::vector<int>;

// A row of N zeros with 1 at the given indexes, so Ones({20}) is a lone 1 in an empty ring. The
// indexes go unchecked into operator[] and must lie in 0 to N - 1.
Row Ones(std::initializer_list<int> cells) {
    Row row(N, 0);
    for (const int i : cells) row[i] = 1;
    return row;
}

// Cell 0 gets the value `first`. As N is even, the last cell differs from cell 0, so the
// alternation holds across the seam too and every cell sees two equal neighbours unlike itself.
Row Alternating(int first) {
    Row row(N);
    for (int i = 0; i < N; ++i) row[i] = (i + first) % 2;
    return row;
}

TEST(NewStateTest, FollowsMajorityTable) {
    struct Case {
        int left, own, right, next;
    };
    const Case table[] = {{1, 1, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {1, 0, 0, 0},
                          {0, 1, 1, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
    bistabil b;
    for (const Case& c : table) {
        SCOPED_TRACE(testing::Message()
                     << "left " << c.left << ", own " << c.own << ", right " << c.right);
        // NewState takes the cell first and then its neighbours, while the table lists them in
        // ring order. {1, 0, 1, 1} gives b + c = 2 and so 1; {0, 1, 1, 1} gives a sum of 1, so the
        // cell keeps its own 1.
        EXPECT_EQ(c.next, b.NewState(c.own, c.left, c.right));
    }
}

// The rule is defined on the neighbours' sum; these inputs tell that from testing each one.
TEST(NewStateTest, DecidesOnTheSumOfTheNeighbours) {
    bistabil b;
    // 2 + 0 gives 1 though neither neighbour is 1, -1 + 1 gives 0 though neither is 0, and 3 + 0
    // meets neither test, so the cell's own 7 comes back.
    EXPECT_EQ(1, b.NewState(7, 2, 0));
    EXPECT_EQ(0, b.NewState(7, -1, 1));
    EXPECT_EQ(7, b.NewState(7, 3, 0));
}

struct StepCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters and digits.
    const char* name;
    Row before;
    Row after;
};

class CalculatorTest : public testing::TestWithParam<StepCase> {};

TEST_P(CalculatorTest, ComputesOneGeneration) {
    bistabil b;
    // Replaces the row that the constructor drew from the clock's seed; without it the outcome
    // would change from run to run.
    bistabil_access::set(b, GetParam().before);
    b.Calculator();
    EXPECT_EQ(GetParam().after, bistabil_access::row(b));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CalculatorTest,
    testing::Values(StepCase{"AllZeros", Row(N, 0), Row(N, 0)},
                    StepCase{"AllOnes", Row(N, 1), Row(N, 1)},
                    StepCase{"AlternatingFlips", Alternating(0), Alternating(1)},
                    StepCase{"LoneOneDies", Ones({20}), Row(N, 0)},
                    StepCase{"PairSurvives", Ones({20, 21}), Ones({20, 21})},
                    // Cell 0's left neighbour is the last cell; the last cell's right is cell 0.
                    StepCase{"FirstCellSeesLastCell", Ones({N - 1, 1}), Ones({0})},
                    StepCase{"LastCellSeesFirstCell", Ones({N - 2, 0}), Ones({N - 1})},
                    StepCase{"PairAcrossTheSeamSurvives", Ones({N - 1, 0}), Ones({N - 1, 0})}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// The parameterised cases run under the suite name Rows/CalculatorTest, so plain tests can use
// CalculatorTest beside them.
TEST(CalculatorTest, AlternatingRowReturnsAfterTwoSteps) {
    bistabil b;
    bistabil_access::set(b, Alternating(0));
    b.Calculator();
    b.Calculator();
    EXPECT_EQ(Alternating(0), bistabil_access::row(b));
}

TEST(CalculatorTest, ExchangesTheRowsInsteadOfCopying) {
    bistabil b;
    bistabil_access::set(b, Ones({3, 4, 10, 30, 31, 32}));
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step + 1);
        // Both pointers are taken before the step, because Calculator swaps them. It writes the
        // scratch row alone, so afterwards the old current row, now scratch, must still hold the
        // previous generation.
        int* const current = bistabil_access::current(b);
        int* const scratch = bistabil_access::scratch(b);
        const Row previous = bistabil_access::row(b);
        b.Calculator();
        EXPECT_EQ(scratch, bistabil_access::current(b));
        EXPECT_EQ(current, bistabil_access::scratch(b));
        EXPECT_EQ(previous, Row(bistabil_access::scratch(b), bistabil_access::scratch(b) + N));
    }
}

// A copy would share the rows and release them twice.
static_assert(!std::is_copy_constructible_v<bistabil> && !std::is_copy_assignable_v<bistabil>);

// Integrate writes "FILE.txt" in the working directory, so these run in a fresh one.
class InTempDirTest : public testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    // Runs before the fixture's members are destroyed, so the process has left the directory by
    // the time dir_ goes.
    void TearDown() override { std::filesystem::current_path(previous_); }

    TempDir dir_;

  private:
    std::filesystem::path previous_;
};

using IntegrateTest = InTempDirTest;

TEST_F(IntegrateTest, NonPositiveGenerationCountComputesAndRecordsNothing) {
    for (const int t : {0, -1, -100}) {
        SCOPED_TRACE(testing::Message() << "t = " << t);
        bistabil b;
        // The pointer is compared as well as the cells: a start row that the rule leaves unchanged
        // would look the same after a step, but the step would have swapped the rows.
        int* const current = bistabil_access::current(b);
        const Row start = bistabil_access::row(b);
        b.t = t;
        b.Integrate();
        EXPECT_EQ(current, bistabil_access::current(b));
        EXPECT_EQ(start, bistabil_access::row(b));
        EXPECT_FALSE(std::filesystem::exists("FILE.txt"));
    }
}

TEST_F(IntegrateTest, RecordsEachGenerationAfterComputingIt) {
    bistabil b;
    bistabil_access::set(b, Ones({0, 1, 2, 7, 8, 20, 22, 40, 41, 49}));
    b.t = 5;
    b.Integrate();
    const std::string file = ReadFile("FILE.txt");
    EXPECT_TRUE(IsTrajectory(file, 5));
    // Generation 0 is never recorded: the first record is already one step on, in which
    // the lone 1s at 20 and 22 die and the gap between them fills.
    std::string first;
    // Cell 49 survives because its right neighbour is cell 0: the sum is 0 + 1, so it keeps its 1.
    for (const int cell : Ones({0, 1, 2, 7, 8, 21, 40, 41, 49}))
        first += std::to_string(cell) + " ";
    // A record is 103 bytes: 50 digits with a space after each, then the three bytes " \n ".
    EXPECT_EQ(first + " \n ", file.substr(0, 103));
}

using SaveDathaTest = InTempDirTest;

TEST_F(SaveDathaTest, AppendsOneRecordPerCall) {
    bistabil b;
    bistabil_access::set(b, Ones({0, N - 1}));
    b.SaveDatha("out.txt");
    bistabil_access::set(b, Row(N, 1));
    b.SaveDatha("out.txt");
    std::string expected = "1 ";
    for (int i = 1; i < N - 1; ++i) expected += "0 ";
    // Two spaces stand before the line feed: the one that follows every value and the one that
    // opens the record's ending.
    expected += "1  \n ";
    for (int i = 0; i < N; ++i) expected += "1 ";
    expected += " \n ";
    EXPECT_EQ(expected, ReadFile("out.txt"));
}

TEST_F(SaveDathaTest, ReportsAFileThatCannotBeOpenedAndLeavesItAlone) {
    // A directory under the file's name makes the open fail whatever rights the user has, which a
    // read-only file would not do for root.
    std::filesystem::create_directory("out.txt");
    bistabil b;
    try {
        b.SaveDatha("out.txt");
        FAIL() << "expected record_error";
    } catch (const record_error& e) {
        EXPECT_EQ(0, std::string(e.what()).rfind("out.txt: ", 0)) << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory("out.txt"));
}

}  // namespace
