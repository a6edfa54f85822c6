// Generation 0, which the automaton seeds with the clock's second. ctest runs this under
// faketime with the clock stopped, so that the second read here is the one it seeds with,
// whenever in a second the test happens to start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "bistabil.h"
#include "support/automaton_access.h"
#include "support/skip.h"

namespace {

using bistabil_test::MissingPrograms;
using Row = std::vector<int>;

// rand() % 2, fifty times, after srand(seed).
Row Drawn(unsigned seed) {
    std::srand(seed);
    Row row(N);
    for (int& cell : row) cell = std::rand() % 2;
    return row;
}

// Each object seeds afresh: a second one made in the same second starts from the same row.
TEST(InitialConditionTest, DrawsTheRowFromRandSeededWithTheClock) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"faketime"}));
    // faketime names the time it gives in the environment of what it runs.
    if (std::getenv("FAKETIME") == nullptr) {
        GTEST_SKIP() << "needs the clock stopped by faketime, as ctest runs this";
    }
    const auto seed = static_cast<unsigned>(std::time(nullptr));
    bistabil first;
    bistabil second;
    EXPECT_EQ(Drawn(seed), bistabil_access::row(first));
    EXPECT_EQ(Drawn(seed), bistabil_access::row(second));
}

}  // namespace
