#include "census.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "chi_square.h"
#include "fast.h"
#include "summary.h"
#include "unix_time.h"

namespace bistabil_census {

using bistabil_core::Bits;
using bistabil_core::Settled;

namespace {

// A fraction of no runs is none: "nan", as the mean of no settling generation is.
void AppendFraction(std::string& out, long long part, long long whole) {
    if (whole == 0) {
        out += "nan";
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.9g",
                  static_cast<double>(part) / static_cast<double>(whole));
    out += text;
}

// A run that the condition selects for its measures, counted once for each second it stands
// for that the condition's comparisons of the second keep: the seconds `step` apart from its
// own in the span, but the excluded ones among them, counted without visiting each.
void AddSelectedSeconds(Tally& tally, const Plan& plan, const SecondSpan& span,
                        const RunMeasures& run, std::int64_t second, bool distinct) {
    const std::int64_t step =
        plan.folded ? bistabil_core::kMsvcrtPeriod : bistabil_core::kEverySeed;
    const std::int64_t from = std::max(span.from, second);
    const std::int64_t to = std::min(span.to, plan.window.to);
    if (from > to) return;
    // second + k * step for k from `low` to `high`.
    const std::int64_t low = (from - second + step - 1) / step;
    const std::int64_t high = (to - second) / step;
    long long weight = high - low + 1;
    std::int64_t first = second + low * step;
    for (const std::int64_t excluded : span.excluded) {  // sorted: each of a residue in turn
        if (excluded < from || excluded > to || (excluded - second) % step != 0) continue;
        --weight;
        if (excluded == first) first += step;
    }
    if (weight > 0) tally.Add(run, first, distinct ? 1 : weight);
}

// Each table, in the order of Table: its name for --table, the columns its first line names,
// and what it counts, on the '#' line above them.
struct TableText {
    const char* name;
    const char* columns;
    const char* title;
};
constexpr TableText kTables[] = {
    {"outcome", "outcome\truns\tfraction\n", "how the runs settled"},
    {"settled_from", "settled_from\truns\tfraction\n",
     "the generation from which a run settled, of the runs that settled"},
    {"first_ones", "first_ones\truns\tfraction\n", "ones at generation 0"},
    {"last_ones", "last_ones\truns\tfraction\n", "ones at generation 100"},
    {"last_walls", "last_walls\truns\tfraction\n", "walls at generation 100"},
    {"joint", "first_ones\tlast_ones\truns\n",
     "ones at generation 0 against ones at generation 100"},
};

const TableText& TextOf(Table table) { return kTables[static_cast<std::size_t>(table)]; }

long long SettledRuns(const Tally& tally) {
    return tally.runs() - tally.outcomes[static_cast<std::size_t>(Settled::kNo)];
}

// Up to the last generation that a run settled from, here or among the uniform rows: no row
// where none settled.
std::size_t SettledShown(const Tally& tally, const Tally* uniform) {
    std::size_t shown = 0;
    for (std::size_t g = 0; g < tally.settled_from.size(); ++g) {
        if (tally.settled_from[g] != 0 || (uniform && uniform->settled_from[g] != 0)) {
            shown = g + 1;
        }
    }
    return shown;
}

// A table's rows, in the order it prints them: the value in its first columns, and its runs.
struct TableRow {
    std::string value;
    long long runs = 0;
    long long uniform = 0;  // of the uniform rows, where there are any
};

struct TableRows {
    std::vector<TableRow> rows;
    long long whole = 0;  // that the fractions are of
    long long uniform_whole = 0;
    bool fractions = true;
};

template <std::size_t N>
void AddHistogram(TableRows& out, const std::array<long long, N>& runs,
                  const std::array<long long, N>* uniform, std::size_t shown) {
    for (std::size_t value = 0; value < shown; ++value) {
        out.rows.push_back({std::to_string(value), runs[value], uniform ? (*uniform)[value] : 0});
    }
}

TableRows RowsOf(Table table, const Tally& tally, const Tally* uniform) {
    TableRows out;
    out.whole = tally.runs();
    out.uniform_whole = uniform ? uniform->runs() : 0;
    switch (table) {
        case Table::kOutcome: {
            const char* names[] = {"no", "fixed", "period-2"};
            for (const Settled how : {Settled::kFixed, Settled::kPeriodTwo, Settled::kNo}) {
                const auto at = static_cast<std::size_t>(how);
                out.rows.push_back(
                    {names[at], tally.outcomes[at], uniform ? uniform->outcomes[at] : 0});
            }
            break;
        }
        case Table::kSettledFrom:
            out.whole = SettledRuns(tally);
            out.uniform_whole = uniform ? SettledRuns(*uniform) : 0;
            AddHistogram(out, tally.settled_from, uniform ? &uniform->settled_from : nullptr,
                         SettledShown(tally, uniform));
            break;
        case Table::kFirstOnes:
            AddHistogram(out, tally.first_ones, uniform ? &uniform->first_ones : nullptr,
                         kCells + 1);
            break;
        case Table::kLastOnes:
            AddHistogram(out, tally.last_ones, uniform ? &uniform->last_ones : nullptr, kCells + 1);
            break;
        case Table::kLastWalls:
            AddHistogram(out, tally.last_walls, uniform ? &uniform->last_walls : nullptr,
                         kCells + 1);
            break;
        case Table::kJoint:
            out.fractions = false;
            for (std::size_t first = 0; first <= kCells; ++first) {
                for (std::size_t last = 0; last <= kCells; ++last) {
                    out.rows.push_back({std::to_string(first) + '\t' + std::to_string(last),
                                        tally.ones[first][last],
                                        uniform ? uniform->ones[first][last] : 0});
                }
            }
            break;
    }
    return out;
}

// The runs that the uniform rows give for the table's runs.
double Expected(const TableRows& table, const TableRow& row) {
    if (table.uniform_whole == 0) return 0;
    return static_cast<double>(static_cast<long double>(table.whole) * row.uniform /
                               table.uniform_whole);
}

void AppendReal(std::string& out, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    out += text;
}

// The rows of a table, below its column names.
void AppendRows(std::string& out, Table table, const Tally& tally, const Tally* uniform) {
    const TableRows rows = RowsOf(table, tally, uniform);
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        const TableRow& row = rows.rows[i];
        out += row.value;
        out += '\t';
        bistabil_core::AppendNumber(out, row.runs);
        if (rows.fractions) {
            out += '\t';
            AppendFraction(out, row.runs, rows.whole);
        }
        if (uniform) {
            const double expected = Expected(rows, row);
            out += '\t';
            AppendReal(out, expected);
            out += '\t';
            if (expected > 0) {
                AppendReal(out, (static_cast<double>(row.runs) - expected) / std::sqrt(expected));
            } else {
                out += "nan";
            }
        }
        out += '\n';
        // gnuplot's grid: each value of the first column a scan of its own.
        if (table == Table::kJoint && (i + 1) % (kCells + 1) == 0) out += '\n';
    }
}

std::string Columns(Table table, bool against) {
    std::string columns = TextOf(table).columns;
    if (against) columns.insert(columns.size() - 1, "\texpected\tresidual");
    return columns;
}

}  // namespace

void Tally::Merge(const Tally& other) {
    auto add = [](auto& to, const auto& from) {
        for (std::size_t i = 0; i < to.size(); ++i) to[i] += from[i];
    };
    add(outcomes, other.outcomes);
    add(settled_from, other.settled_from);
    add(first_ones, other.first_ones);
    add(last_ones, other.last_ones);
    add(last_walls, other.last_walls);
    for (std::size_t i = 0; i < ones.size(); ++i) add(ones[i], other.ones[i]);
    if (other.slowest > slowest ||
        (other.slowest == slowest && other.slowest_second < slowest_second)) {
        slowest = other.slowest;
        slowest_second = other.slowest_second;
    }
}

Tally Count(Generator generator, const Plan& plan, unsigned threads,
            const bistabil_core::Progress& progress, const Condition& where, bool distinct) {
    std::vector<Tally> tallies;
    if (where.SelectsAll() && !distinct) {
        // Nothing to check for each of 2^32 runs: the loop of the census alone.
        tallies = bistabil_core::ShareMeasuredRuns<Tally>(
            generator, plan, threads,
            [](Tally& tally, std::int64_t second, Bits, const RunMeasures& run, long long weight) {
                tally.Add(run, second, weight);
            },
            progress);
    } else {
        const bool names_second = where.NamesSecond();  // read once, not for each run
        const SecondSpan& seconds = where.Seconds();
        tallies = bistabil_core::ShareMeasuredRuns<Tally>(
            generator, plan, threads,
            [&](Tally& tally, std::int64_t second, Bits, const RunMeasures& run, long long weight) {
                if (!where.MatchesRun(run)) return;
                if (names_second) {
                    AddSelectedSeconds(tally, plan, seconds, run, second, distinct);
                } else {
                    tally.Add(run, second, distinct ? 1 : weight);
                }
            },
            progress);
    }
    Tally total;
    for (const Tally& tally : tallies) total.Merge(tally);
    return total;
}

Tally CountEveryRow(const Condition& where) {
    const bistabil_core::RowCounts rows =
        bistabil_core::CountEveryRow(kCells, where.Selection(), false);
    Tally tally;
    const auto copy = [](auto& to, const std::vector<long long>& from) {
        std::copy_n(from.begin(), to.size(), to.begin());
    };
    copy(tally.outcomes, std::vector<long long>(rows.outcomes.begin(), rows.outcomes.end()));
    copy(tally.settled_from, rows.settled_from);
    copy(tally.first_ones, rows.first_ones);
    copy(tally.last_ones, rows.last_ones);
    copy(tally.last_walls, rows.last_walls);
    for (std::size_t first = 0; first < tally.ones.size(); ++first) {
        copy(tally.ones[first], rows.ones[first]);
    }
    tally.slowest = rows.slowest;
    for (const unsigned char cell : rows.slowest_row)
        tally.slowest_row += static_cast<char>('0' + cell);
    return tally;
}

std::optional<Table> TableNamed(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kTables); ++i) {
        if (name == kTables[i].name) return static_cast<Table>(i);
    }
    return std::nullopt;
}

std::string TableNames() {
    std::string names;
    for (const TableText& table : kTables) {
        names += (names.empty() ? "" : ", ") + std::string(table.name);
    }
    return names;
}

std::string FormatTables(const std::string& heading, const Tally& tally, const Tally* uniform) {
    using bistabil_core::AppendNumber;
    std::string out = heading;
    out += "# ";
    out += Columns(Table::kOutcome, uniform != nullptr);
    AppendRows(out, Table::kOutcome, tally, uniform);
    if (uniform) out += "# " + AgainstLine(Table::kOutcome, tally, *uniform);
    if (tally.runs() == 0) {
        out += "# no run was counted\n";
    } else {
        if (tally.slowest > kGenerations) {
            out += "# not settled by generation 100: ";
        } else {
            out += "# slowest to settle: from generation ";
            AppendNumber(out, tally.slowest);
            out += ", ";
        }
        const long long runs = tally.slowest > kGenerations
                                   ? tally.outcomes[static_cast<std::size_t>(Settled::kNo)]
                                   : tally.settled_from[static_cast<std::size_t>(tally.slowest)];
        AppendNumber(out, runs);
        out += runs == 1 ? " run" : " runs";
        if (!tally.slowest_row.empty()) {
            out += runs == 1 ? ", the row " : ", one of them the row ";
            out += tally.slowest_row + "\n";
        } else {
            out += ", the first at second ";
            AppendNumber(out, tally.slowest_second);
            out += " (" + bistabil_cli::FormatUtc(tally.slowest_second) + ")\n";
        }
    }
    out += "# settled from generation: mean ";
    const long long settled = SettledRuns(tally);
    if (settled == 0) {
        out += "nan\n";
    } else {
        long long sum = 0;
        for (std::size_t g = 0; g < tally.settled_from.size(); ++g) {
            sum += static_cast<long long>(g) * tally.settled_from[g];
        }
        bistabil_core::AppendRatio(out, sum, settled);
        out += '\n';
    }
    for (const Table table : {Table::kSettledFrom, Table::kFirstOnes, Table::kLastOnes,
                              Table::kLastWalls, Table::kJoint}) {
        out += "\n\n# ";
        out += TextOf(table).title;
        out += "\n# ";
        out += Columns(table, uniform != nullptr);
        AppendRows(out, table, tally, uniform);
        if (uniform) out += "# " + AgainstLine(table, tally, *uniform);
    }
    return out;
}

std::string FormatTable(Table table, const Tally& tally, const Tally* uniform) {
    std::string out = Columns(table, uniform != nullptr);
    AppendRows(out, table, tally, uniform);
    return out;
}

std::string AgainstLine(Table table, const Tally& tally, const Tally& uniform) {
    const TableRows rows = RowsOf(table, tally, &uniform);
    // Pearson's test wants five expected runs a bin or more: a bin with fewer joins the next,
    // and a last one still short joins the bin before.
    std::vector<std::pair<double, double>> bins;  // runs, expected
    double runs = 0;
    double expected = 0;
    for (const TableRow& row : rows.rows) {
        runs += static_cast<double>(row.runs);
        expected += Expected(rows, row);
        if (expected >= 5) {
            bins.emplace_back(runs, expected);
            runs = expected = 0;
        }
    }
    if (!bins.empty()) {
        bins.back().first += runs;
        bins.back().second += expected;
    } else if (runs > 0 || expected > 0) {
        bins.emplace_back(runs, expected);
    }
    double chi_square = 0;
    for (const auto& [observed, wanted] : bins) {
        if (wanted > 0) chi_square += (observed - wanted) * (observed - wanted) / wanted;
    }
    const int freedom = std::max(static_cast<int>(bins.size()) - 1, 0);
    char text[160];
    std::snprintf(text, sizeof text, "against uniform: chi-square %.6g on %d degrees of freedom, ",
                  chi_square, freedom);
    std::string line = text;
    const double p = freedom == 0 ? 1.0 : ChiSquareAbove(chi_square, freedom);
    if (p < 1e-300) {
        line += "p < 1e-300\n";
    } else {
        std::snprintf(text, sizeof text, "p %.6g\n", p);
        line += text;
    }
    return line;
}

void EachLines(Generator generator, std::int64_t from, std::int64_t to, const Condition& where,
               std::string& lines, bistabil_core::SummaryTotals& totals) {
    bistabil_core::ForEachRun(
        generator, from, to, [&](std::int64_t second, Bits, const RunMeasures& run) {
            if (!where.Matches(run, second)) return;
            totals.Add(run);
            lines += bistabil_core::FormatSummaryLine(std::to_string(second), run);
        });
}

}  // namespace bistabil_census
