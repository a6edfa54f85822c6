// The trajectory in data/small.txt, row by row, for the tests that read it or draw it.
#ifndef BISTABIL_TESTS_SMALL_TRAJECTORY_H
#define BISTABIL_TESTS_SMALL_TRAJECTORY_H

#include <vector>

namespace bistabil_test {

using Rows = std::vector<std::vector<int>>;  // one row of cells a generation

// Five generations of six cells.
inline const Rows kSmall = {{1, 0, 0, 1, 1, 0},
                            {0, 1, 0, 0, 1, 1},
                            {1, 1, 1, 0, 0, 0},
                            {0, 0, 0, 0, 0, 1},
                            {1, 0, 1, 0, 1, 0}};

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_SMALL_TRAJECTORY_H
