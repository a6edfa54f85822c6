// The summary of many runs, one line each and then the totals, as bistabil-stats --summary and
// bistabil-census --each print it.
#ifndef BISTABIL_CORE_SUMMARY_H
#define BISTABIL_CORE_SUMMARY_H

#include <string>
#include <string_view>

#include "core/ring.h"

namespace bistabil_core {

// The columns of a run's line after its first, in order, as its header names them.
inline constexpr const char* kSummaryColumns[] = {
    "width",        "generations",   "first",        "rule",        "settled",
    "settled_from", "first_density", "last_density", "first_walls", "last_walls",
};

// How a run settled, as its line words it; in the order that lists of them give.
struct SettledWord {
    Settled how;
    const char* word;
};
inline constexpr SettledWord kSettledWords[] = {
    {Settled::kFixed, "fixed"},
    {Settled::kPeriodTwo, "period-2"},
    {Settled::kNo, "no"},
};

const char* WordFor(Settled how);

// The summary's line naming its columns, plain so that pandas and numpy take their names from
// it: first `first_column`, what each line is of (a file, a second), then the measures'.
std::string SummaryHeader(const std::string& first_column);

// A run's line: the rule "holds" or the first broken generation; settled "fixed", "period-2"
// or "no", and from which generation ("nan" for no). The first column has its tabs, line ends
// and backslashes escaped (\t \n \r \\), and "./" before a leading '#'.
std::string FormatSummaryLine(const std::string& first_column, const RunMeasures& run);
// The same onto `out`: where it has room, without allocating.
void AppendSummaryLine(std::string& out, std::string_view first_column, const RunMeasures& run);

struct SummaryTotals {
    long long runs = 0;
    long long rule_holds = 0;
    long long fixed = 0;
    long long period_two = 0;
    long long unsettled = 0;
    long long settled_from_sum = 0;  // over the runs that settled
    int settled_from_largest = 0;
    bool any_settled = false;

    void Add(const RunMeasures& run, long long times = 1);
    void Merge(const SummaryTotals& other);
};

// The totals as '#' lines; the mean and largest settling generation are "nan" when no run
// settled.
std::string FormatSummaryTotals(const SummaryTotals& totals);

// The integer's digits.
void AppendNumber(std::string& out, long long value);

// part / whole with 4 decimals, rounded half up; in integers, so that it is exact.
void AppendRatio(std::string& out, long long part, long long whole);

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_SUMMARY_H
