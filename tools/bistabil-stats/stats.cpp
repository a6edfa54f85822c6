#include "stats.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

namespace bistabil_stats {
namespace {

using Row = const unsigned char*;

int Ones(Row row, int width) {
    int ones = 0;
    for (int i = 0; i < width; ++i) ones += row[i];
    return ones;
}

int Walls(Row row, int width) {
    int walls = row[width - 1] ^ row[0];
    for (int i = 0; i + 1 < width; ++i) walls += row[i] ^ row[i + 1];
    return walls;
}

int Differences(Row a, Row b, int width) {
    int differences = 0;
    for (int i = 0; i < width; ++i) differences += a[i] ^ b[i];
    return differences;
}

int Majority(int left, int self, int right) {
    return (left & right) | (left & self) | (self & right);
}

// Whether `next` is what the majority rule makes of `row` on a ring. The ends are apart from
// the loop so that it needs no wrapping index; on rings of one or two cells they are all.
bool FollowsFrom(Row row, Row next, int width) {
    const int last = width - 1;
    auto at_end = [&](int i) {
        return next[i] == Majority(row[(i + last) % width], row[i], row[(i + 1) % width]);
    };
    if (!at_end(0) || !at_end(last)) return false;
    int wrong = 0;
    for (int i = 1; i < last; ++i) wrong |= next[i] ^ Majority(row[i - 1], row[i], row[i + 1]);
    return wrong == 0;
}

void Append(std::string& out, long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// part / whole with 4 decimals, rounded half up; in integers, so that it is exact.
void AppendRatio(std::string& out, long long part, long long whole) {
    const long long scaled = (20000 * part + whole) / (2 * whole);
    Append(out, scaled / 10000);
    out += '.';
    const auto fraction = static_cast<int>(scaled % 10000);
    for (int unit = 1000; unit > 0; unit /= 10)
        out += static_cast<char>('0' + fraction / unit % 10);
}

// A file's name as one field of one row that is no comment: the characters that would end a
// field or a line are escaped as C writes them, and a name that would start a comment gets "./"
// before it, which names the same file.
void AppendName(std::string& out, const std::string& name) {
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
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

Stats ComputeStats(const bistabil_trajectory::Trajectory& trajectory) {
    Stats stats;
    const int width = trajectory.width;
    const int generations = trajectory.generations;
    stats.width = width;
    stats.generations = generations;
    stats.counts.resize(static_cast<std::size_t>(generations));
    // A run stopped by a full disk or a file-size limit leaves whole records, and nothing else
    // tells it from a whole run of fewer generations.
    stats.cut_short = width == kRunWidth && generations < kRunGenerations &&
                      trajectory.bytes == static_cast<long long>(generations) *
                                              (trajectory.crlf ? 104 : 103);
    // same_as_two_before[g]: generation g equals generation g - 2.
    std::vector<char> same_as_two_before(static_cast<std::size_t>(generations), 0);
    auto row = [&](int g) { return trajectory.cells.data() + static_cast<std::size_t>(g) * width; };

    for (int g = 0; g < generations; ++g) {
        const Row current = row(g);
        GenerationCounts& counts = stats.counts[static_cast<std::size_t>(g)];
        counts.ones = Ones(current, width);
        counts.walls = Walls(current, width);
        if (g == 0) continue;
        counts.changed = Differences(row(g - 1), current, width);
        if (stats.rule_broken_at == 0 && !FollowsFrom(row(g - 1), current, width)) {
            stats.rule_broken_at = g + 1;
        }
        if (g >= 2) {
            same_as_two_before[static_cast<std::size_t>(g)] =
                std::memcmp(row(g - 2), current, static_cast<std::size_t>(width)) == 0;
        }
    }
    if (generations < 2) return stats;

    // From the end backwards: the earliest generation that every later one equals.
    int fixed_from = generations - 1;
    while (fixed_from > 0 && stats.counts[static_cast<std::size_t>(fixed_from)].changed == 0) {
        --fixed_from;
    }
    if (fixed_from < generations - 1) {
        stats.settled = Settled::kFixed;
        stats.settled_from = fixed_from + 1;
        return stats;
    }
    // The earliest generation from which each one two on equals it. Within that stretch a
    // generation differs from the next exactly when the one after does, so its start decides.
    int period_from = generations - 2;
    while (period_from > 0 && same_as_two_before[static_cast<std::size_t>(period_from + 1)]) {
        --period_from;
    }
    if (period_from + 2 < generations &&
        stats.counts[static_cast<std::size_t>(period_from + 1)].changed != 0) {
        stats.settled = Settled::kPeriodTwo;
        stats.settled_from = period_from + 1;
    }
    return stats;
}

std::string FormatReport(const Stats& stats) {
    std::string out = "# generation\tones\tdensity\twalls\tchanged\n";
    out.reserve(out.size() + stats.counts.size() * 32 + 128);
    for (std::size_t g = 0; g < stats.counts.size(); ++g) {
        const GenerationCounts& counts = stats.counts[g];
        Append(out, static_cast<long long>(g) + 1);
        out += '\t';
        Append(out, counts.ones);
        out += '\t';
        AppendRatio(out, counts.ones, stats.width);
        out += '\t';
        Append(out, counts.walls);
        out += '\t';
        if (counts.changed < 0) {
            out += "nan";
        } else {
            Append(out, counts.changed);
        }
        out += '\n';
    }

    out += "# width ";
    Append(out, stats.width);
    out += ", generations ";
    Append(out, stats.generations);
    if (stats.cut_short) {
        out += "\n# cut short: the run stopped after ";
        Append(out, stats.generations);
        out += " of ";
        Append(out, kRunGenerations);
        out += " generations";
    }
    out += "\n# rule: ";
    if (stats.rule_broken_at == 0) {
        out += "holds at every step\n";
    } else {
        out += "broken at generation ";
        Append(out, stats.rule_broken_at);
        out += '\n';
    }
    out += "# settled: ";
    switch (stats.settled) {
        case Settled::kFixed:
            out += "fixed from generation ";
            break;
        case Settled::kPeriodTwo:
            out += "period 2 from generation ";
            break;
        case Settled::kNo:
            out += "no\n";
            return out;
    }
    Append(out, stats.settled_from);
    out += '\n';
    return out;
}

std::string FormatSummaryLine(const std::string& file, const Stats& stats) {
    std::string out;
    AppendName(out, file);
    out += '\t';
    Append(out, stats.width);
    out += '\t';
    Append(out, stats.generations);
    out += '\t';
    if (stats.rule_broken_at == 0) {
        out += "holds";
    } else {
        Append(out, stats.rule_broken_at);
    }
    switch (stats.settled) {
        case Settled::kFixed:
            out += "\tfixed\t";
            break;
        case Settled::kPeriodTwo:
            out += "\tperiod-2\t";
            break;
        case Settled::kNo:
            out += "\tno\t";
            break;
    }
    if (stats.settled == Settled::kNo) {
        out += "nan";
    } else {
        Append(out, stats.settled_from);
    }
    const GenerationCounts& first = stats.counts.front();
    const GenerationCounts& last = stats.counts.back();
    out += '\t';
    AppendRatio(out, first.ones, stats.width);
    out += '\t';
    AppendRatio(out, last.ones, stats.width);
    out += '\t';
    Append(out, first.walls);
    out += '\t';
    Append(out, last.walls);
    out += '\n';
    return out;
}

void SummaryTotals::Add(const Stats& stats) {
    ++runs;
    if (stats.rule_broken_at == 0) ++rule_holds;
    switch (stats.settled) {
        case Settled::kFixed:
            ++fixed;
            break;
        case Settled::kPeriodTwo:
            ++period_two;
            break;
        case Settled::kNo:
            ++unsettled;
            return;
    }
    settled_from_sum += stats.settled_from;
    settled_from_largest = std::max(settled_from_largest, stats.settled_from);
}

std::string FormatSummaryTotals(const SummaryTotals& totals) {
    std::string out = "# runs ";
    Append(out, totals.runs);
    out += "\n# rule holds in ";
    Append(out, totals.rule_holds);
    out += "\n# settled: fixed ";
    Append(out, totals.fixed);
    out += ", period 2 ";
    Append(out, totals.period_two);
    out += ", not at all ";
    Append(out, totals.unsettled);
    out += "\n# settled from generation: mean ";
    const int settled = totals.fixed + totals.period_two;
    if (settled == 0) {
        out += "nan, largest nan\n";
        return out;
    }
    AppendRatio(out, totals.settled_from_sum, settled);
    out += ", largest ";
    Append(out, totals.settled_from_largest);
    out += '\n';
    return out;
}

}  // namespace bistabil_stats
