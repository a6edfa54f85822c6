// The automaton's rows, private to it, as its tests reach them: through the friend it names.
#ifndef BISTABIL_TESTS_AUTOMATON_ACCESS_H
#define BISTABIL_TESTS_AUTOMATON_ACCESS_H

#include <algorithm>
#include <vector>

#include "bistabil.h"

struct bistabil_access {
    static int* current(bistabil& b) { return b.A; }
    static int* scratch(bistabil& b) { return b.Atemp; }
    static void set(bistabil& b, const std::vector<int>& row) {
        std::copy(row.begin(), row.end(), b.A);
    }
    static std::vector<int> row(bistabil& b) { return std::vector<int>(b.A, b.A + N); }
};

#endif  // BISTABIL_TESTS_AUTOMATON_ACCESS_H
