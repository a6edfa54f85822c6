/*
 * Turns run measurements into text: a tab-separated header, one tab-separated line per run, and
 * closing lines that start with '#'. The line and totals writers append to one growing string
 * through AppendNumber and AppendRatio, so numbers are formatted in integers alone. SummaryTotals
 * gathers the counts that the closing lines print, run by run with Add or from another total with
 * Merge. Its any_settled flag decides whether a mean and a largest value exist.
 */
#include "core/summary.h"

#include <algorithm>
#include <charconv>

namespace bistabil_core {

void AppendNumber(std::string& out, long long value) {
    // A long long takes at most 20 characters, sign included, so to_chars has room; it writes no
    // terminating zero, hence the append up to its end pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Long division: 2 / 3 gives the digits 6666 with rest 2, and 2 * 2 >= 3 rounds them up to 0.6667.
// whole must be above zero and part not negative.
void AppendRatio(std::string& out, long long part, long long whole) {
    // Digit by digit, so that the counts of every row of 50 cells, 2^50 and their sums, stay in
    // range: 10 * whole does.
    long long units = part / whole;
    long long rest = part % whole;
    int fraction = 0;
    for (int digit = 0; digit < 4; ++digit) {
        rest *= 10;
        fraction = fraction * 10 + static_cast<int>(rest / whole);
        rest %= whole;
    }
    // Rounding can carry into the units: 99999 / 100000 gives 9999, becomes 10000 and is printed
    // as 1.0000.
    if (2 * rest >= whole && ++fraction == 10000) {  // half up
        fraction = 0;
        ++units;
    }
    AppendNumber(out, units);
    out += '.';
    // Starting from the thousands keeps leading zeros: 1 / 16 has fraction 625 and prints 0.0625.
    for (int unit = 1000; unit > 0; unit /= 10) {
        out += static_cast<char>('0' + fraction / unit % 10);
    }
}

namespace {

// A file's name as one field of one row that is no comment: the characters that would end a
// field or a line are escaped as C writes them, and a name that would start a comment gets "./"
// before it, which names the same file.
void AppendField(std::string& out, std::string_view name) {
    if (!name.empty() && name[0] == '#') out += "./";
    for (const char c : name) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            // Doubled so that a backslash followed by t in a name stays distinct from an escaped
            // tab.
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

// The word is a literal from the table, so the pointer stays valid; a value the table lacks gives
// an empty string.
const char* WordFor(Settled how) {
    for (const SettledWord& settled : kSettledWords) {
        if (settled.how == how) return settled.word;
    }
    return "";
}

// The column name goes in unescaped, unlike the first field of a run's line.
std::string SummaryHeader(const std::string& first_column) {
    std::string header = first_column;
    for (const char* column : kSummaryColumns) {
        header += '\t';
        header += column;
    }
    header += '\n';
    return header;
}

std::string FormatSummaryLine(const std::string& first_column, const RunMeasures& run) {
    std::string out;
    AppendSummaryLine(out, first_column, run);
    return out;
}

// The order of the fields must stay that of kSummaryColumns, since nothing else ties a value to
// its heading. Nothing in out is cleared first.
void AppendSummaryLine(std::string& out, std::string_view first_column, const RunMeasures& run) {
    AppendField(out, first_column);
    out += '\t';
    AppendNumber(out, run.width);
    out += '\t';
    AppendNumber(out, run.generations);
    out += '\t';
    AppendNumber(out, run.first);
    out += '\t';
    if (run.rule_broken_at == 0) {
        out += "holds";
    } else {
        AppendNumber(out, run.rule_broken_at);
    }
    out += '\t';
    out += WordFor(run.settled);
    out += '\t';
    if (run.settled == Settled::kNo) {
        out += "nan";
    } else {
        AppendNumber(out, run.settled_from);
    }
    out += '\t';
    AppendRatio(out, run.first_ones, run.width);
    out += '\t';
    AppendRatio(out, run.last_ones, run.width);
    out += '\t';
    AppendNumber(out, run.first_walls);
    out += '\t';
    AppendNumber(out, run.last_walls);
    out += '\n';
}

// Counts the same run `times` times: one settled from generation 3, added 4 times, adds 4 to runs
// and 12 to the sum. times must be positive, since any_settled promises a divisor above zero for
// the mean.
void SummaryTotals::Add(const RunMeasures& run, long long times) {
    runs += times;
    if (run.rule_broken_at == 0) rule_holds += times;
    switch (run.settled) {
        case Settled::kFixed:
            fixed += times;
            break;
        case Settled::kPeriodTwo:
            period_two += times;
            break;
        case Settled::kNo:
            unsettled += times;
            // An unsettled run has no settling generation, so it must not reach the sum or the
            // largest.
            return;
    }
    settled_from_sum += times * run.settled_from;
    settled_from_largest =
        any_settled ? std::max(settled_from_largest, run.settled_from) : run.settled_from;
    any_settled = true;
}

// Sums and maxima do not depend on order, so partial totals may be merged in any order.
void SummaryTotals::Merge(const SummaryTotals& other) {
    runs += other.runs;
    rule_holds += other.rule_holds;
    fixed += other.fixed;
    period_two += other.period_two;
    unsettled += other.unsettled;
    settled_from_sum += other.settled_from_sum;
    if (other.any_settled) {
        settled_from_largest = any_settled
                                   ? std::max(settled_from_largest, other.settled_from_largest)
                                   : other.settled_from_largest;
        any_settled = true;
    }
}

std::string FormatSummaryTotals(const SummaryTotals& totals) {
    std::string out = "# runs ";
    AppendNumber(out, totals.runs);
    out += "\n# rule holds in ";
    AppendNumber(out, totals.rule_holds);
    out += "\n# settled: fixed ";
    AppendNumber(out, totals.fixed);
    out += ", period 2 ";
    AppendNumber(out, totals.period_two);
    out += ", not at all ";
    AppendNumber(out, totals.unsettled);
    out += "\n# settled from generation: mean ";
    if (!totals.any_settled) {
        out += "nan, largest nan\n";
        return out;
    }
    // The divisor is the number of settled runs, not of all runs: generations 2, 3 and 3 give 8 /
    // 3, printed as 2.6667.
    AppendRatio(out, totals.settled_from_sum, totals.fixed + totals.period_two);
    out += ", largest ";
    AppendNumber(out, totals.settled_from_largest);
    out += '\n';
    return out;
}

}  // namespace bistabil_core
