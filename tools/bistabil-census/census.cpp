#include "bistabil-census/census.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "bistabil-census/chi_square.h"
#include "cli/unix_time.h"
#include "core/bits.h"
#include "core/summary.h"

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

// The excluded seconds of a folded window by the residue they share with a simulated second,
// as offsets from the window's start, and in order within each: a run finds its own in a
// search, whatever their count.
class ExcludedByResidue {
  public:
    ExcludedByResidue(const Plan& plan, const std::vector<std::int64_t>& excluded) : plan_(plan) {
        seconds_.reserve(excluded.size());
        for (const std::int64_t second : excluded) {
            seconds_.push_back(
                {(second - plan.window.from) % bistabil_core::kMsvcrtPeriod, second});
        }
        std::sort(seconds_.begin(), seconds_.end());
    }

    // The run of simulated `second` counted once for each second it stands for but the
    // excluded ones, at the first of those.
    // With `distinct`, once, as the distinct generation 0 it is.
    void Add(Tally& tally, const RunMeasures& run, std::int64_t second, bool distinct) const {
        const std::int64_t residue = second - plan_.window.from;
        auto at = std::lower_bound(seconds_.begin(), seconds_.end(),
                                   std::pair<std::int64_t, std::int64_t>{residue, second});
        long long weight = plan_.Weight(second);
        std::int64_t first = second;
        for (; at != seconds_.end() && at->first == residue; ++at, --weight) {
            if (at->second == first) first += bistabil_core::kMsvcrtPeriod;
        }
        if (weight > 0) tally.Add(run, first, distinct ? 1 : weight);
    }

  private:
    const Plan& plan_;
    std::vector<std::pair<std::int64_t, std::int64_t>> seconds_;  // residue, second
};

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
            for (const bistabil_core::SettledWord& settled : bistabil_core::kSettledWords) {
                const auto at = static_cast<std::size_t>(settled.how);
                out.rows.push_back(
                    {settled.word, tally.outcomes[at], uniform ? uniform->outcomes[at] : 0});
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
void AppendRows(std::string& out, Table table, const TableRows& rows, bool against) {
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        const TableRow& row = rows.rows[i];
        out += row.value;
        out += '\t';
        bistabil_core::AppendNumber(out, row.runs);
        if (rows.fractions) {
            out += '\t';
            AppendFraction(out, row.runs, rows.whole);
        }
        if (against) {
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

// The chi-square line of a table's rows against uniform rows.
std::string AgainstLineOf(const TableRows& rows) {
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

std::string Columns(Table table, bool against) {
    std::string columns = TextOf(table).columns;
    if (against) columns.insert(columns.size() - 1, "\texpected\tresidual");
    return columns;
}

// A table under its column names as a '#' line, and against uniform rows its chi-square line.
void AppendTable(std::string& out, Table table, const Tally& tally, const Tally* uniform) {
    const TableRows rows = RowsOf(table, tally, uniform);
    out += "# ";
    out += Columns(table, uniform != nullptr);
    AppendRows(out, table, rows, uniform != nullptr);
    if (uniform) out += "# " + AgainstLineOf(rows);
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

std::optional<Plan> Within(const Plan& plan, const Condition& where) {
    if (!where.NamesSecond()) return plan;
    return plan.Within(where.Seconds().from, where.Seconds().to);
}

Tally Count(Generator generator, const Plan& whole, unsigned threads,
            const bistabil_core::Progress& progress, const Condition& where, bool distinct) {
    using bistabil_core::CountRuns;
    // Only the seconds that the comparisons of the second keep are run: those between their
    // bounds, but the excluded ones.
    const std::optional<Plan> within = Within(whole, where);
    if (!within) return Tally();
    const Plan& plan = *within;
    const std::vector<std::int64_t>& all = where.Seconds().excluded;
    std::vector<std::int64_t> excluded(std::lower_bound(all.begin(), all.end(), plan.window.from),
                                       std::upper_bound(all.begin(), all.end(), plan.window.to));
    std::vector<Tally> tallies;
    if (!where.ChecksRuns() && excluded.empty() && !distinct) {
        // Nothing to check for each of 2^32 runs: the loop of the census alone.
        tallies = CountRuns<Tally>(
            generator, plan, threads,
            [](Tally& tally, std::int64_t second, Bits, const RunMeasures& run, long long weight) {
                tally.Add(run, second, weight);
            },
            progress);
    } else if (excluded.empty()) {
        tallies = CountRuns<Tally>(
            generator, plan, threads,
            [&](Tally& tally, std::int64_t second, Bits, const RunMeasures& run, long long weight) {
                if (where.MatchesRun(run)) tally.Add(run, second, distinct ? 1 : weight);
            },
            progress);
    } else if (plan.folded) {
        const ExcludedByResidue by_residue(plan, excluded);
        tallies = CountRuns<Tally>(
            generator, plan, threads,
            [&](Tally& tally, std::int64_t second, Bits, const RunMeasures& run, long long) {
                if (where.MatchesRun(run)) by_residue.Add(tally, run, second, distinct);
            },
            progress);
    } else {
        // Each portion walks the excluded seconds beside its own, from one found once; the
        // measures are looked at only where a comparison names them.
        excluded.push_back(std::numeric_limits<std::int64_t>::max());
        const bistabil_core::WindowRunner runner =
            bistabil_core::RunnerFor(generator, plan, threads, progress);
        const auto count = [&](auto checks_runs) {
            return runner.Count<Tally>([&](Tally& tally, std::int64_t from, std::int64_t to) {
                auto next = std::lower_bound(excluded.begin(), excluded.end(), from);
                bistabil_core::ForEachRun(
                    generator, from, to, [&](std::int64_t second, Bits, const RunMeasures& run) {
                        if (second == *next) {
                            ++next;
                        } else if (!decltype(checks_runs)::value || where.MatchesRun(run)) {
                            tally.Add(run, second, 1);
                        }
                    });
            });
        };
        tallies = where.ChecksRuns() ? count(std::true_type()) : count(std::false_type());
    }
    Tally total;
    for (const Tally& tally : tallies) total.Merge(tally);
    return total;
}

Tally CountEveryRow(const Condition& where) {
    const bistabil_core::RowCounts rows =
        bistabil_core::CountEveryRow(kCells, where.Selection(), false);
    Tally tally;
    const auto copy = [](auto& to, const auto& from) {
        std::copy_n(from.begin(), to.size(), to.begin());
    };
    copy(tally.outcomes, rows.outcomes);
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
    AppendTable(out, Table::kOutcome, tally, uniform);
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
        out += "\n";
        AppendTable(out, table, tally, uniform);
    }
    return out;
}

std::string FormatTable(Table table, const Tally& tally, const Tally* uniform) {
    std::string out = Columns(table, uniform != nullptr);
    AppendRows(out, table, RowsOf(table, tally, uniform), uniform != nullptr);
    return out;
}

std::string AgainstLine(Table table, const Tally& tally, const Tally& uniform) {
    return AgainstLineOf(RowsOf(table, tally, &uniform));
}

namespace {

// One line of --each, its second's digits made without allocating.
void AppendLine(std::string& lines, std::int64_t second, const RunMeasures& run) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, second).ptr;
    bistabil_core::AppendSummaryLine(
        lines, std::string_view(digits, static_cast<std::size_t>(end - digits)), run);
}

}  // namespace

std::int64_t EachLines(Generator generator, std::int64_t from, std::int64_t to,
                       const Condition& where, std::string& lines,
                       bistabil_core::SummaryTotals& totals) {
    // A batch of the kernels at a time, so that lines out of room stop soon after.
    constexpr std::int64_t kBatch = bistabil_core::kGlibcBatch;
    std::int64_t rest = to + 1;
    for (std::int64_t first = from; first <= to && rest > to;) {
        const std::int64_t last =
            std::min(to, bistabil_core::FloorDiv(first, kBatch) * kBatch + kBatch - 1);
        bistabil_core::ForEachRun(generator, first, last,
                                  [&](std::int64_t second, Bits, const RunMeasures& run) {
                                      if (second >= rest || !where.Matches(run, second)) return;
                                      if (lines.capacity() - lines.size() < kLongestLine) {
                                          rest = second;
                                          return;
                                      }
                                      totals.Add(run);
                                      AppendLine(lines, second, run);
                                  });
        first = last + 1;
    }
    return rest;
}

namespace {

// A slot of --each's lines: a portion's, as far as their room allowed, and where the rest begin.
struct EachSlot {
    std::string lines;
    std::int64_t rest = 0;
    std::int64_t to = 0;

    void clear() { lines.clear(); }
};

// The lines of an unfolded plan, streamed in order. Each thread's totals and the slots' room
// for their lines are made before any thread starts, as many as memory allows: a thread lacking
// them is not started. Lines beyond a slot's room are made on this thread, which gives the slot
// more room for the next time, where it can.
bool EachStreamed(Generator generator, const Plan& plan, const Condition& where, unsigned threads,
                  const std::function<bool(const std::string&)>& write,
                  bistabil_core::SummaryTotals& total, const bistabil_core::Progress& progress) {
    using bistabil_core::SummaryTotals;
    constexpr std::int64_t kEachPortion = std::int64_t{1} << 15;
    constexpr std::size_t kFirstRoom = std::size_t{1} << 16;
    constexpr std::size_t kMostRoom = std::size_t{1} << 20;
    bistabil_core::PrepareRuns(generator);
    bistabil_core::WindowRunner runner(plan.window, threads, kEachPortion, progress);
    auto totals = bistabil_core::OwnResults<SummaryTotals>(runner.most_workers());
    // Slots enough that a thread the system holds back for a while does not hold the others.
    constexpr std::size_t kSlotsEach = 8;
    std::vector<EachSlot> slots;
    slots.reserve(kSlotsEach * totals.size() + 2);
    for (std::size_t i = 0; i < slots.capacity(); ++i) {
        try {
            EachSlot slot;
            slot.lines.reserve(kFirstRoom);
            slots.push_back(std::move(slot));
        } catch (const std::bad_alloc&) {
            if (slots.empty()) throw;
            break;
        }
    }
    runner.LimitWorkers(static_cast<unsigned>(
        std::min(totals.size(), (slots.size() + kSlotsEach - 1) / kSlotsEach)));
    SummaryTotals& mine = total;  // of the lines made on this thread
    const auto put = [&](const std::string& lines) { return lines.empty() || write(lines); };
    const bool whole = runner.InOrder(
        slots,
        [&](unsigned worker, EachSlot& slot, std::int64_t first, std::int64_t last) {
            slot.rest = EachLines(generator, first, last, where, slot.lines, totals[worker].result);
            slot.to = last;
        },
        [&](EachSlot& slot) {
            if (!put(slot.lines)) return false;
            if (slot.rest > slot.to) return true;
            if (slot.lines.capacity() < kMostRoom) {
                try {
                    slot.lines.reserve(std::min(kMostRoom, 4 * slot.lines.capacity()));
                } catch (const std::bad_alloc&) {
                    // the room it has
                }
            }
            while (slot.rest <= slot.to) {
                slot.lines.clear();
                slot.rest = EachLines(generator, slot.rest, slot.to, where, slot.lines, mine);
                if (!put(slot.lines)) return false;
            }
            return true;
        });
    for (const auto& theirs : totals) total.Merge(theirs.result);
    return whole;
}

// msvcrt's folded plan: each distinct run once, then, period by period, the seconds of the
// window whose run the condition selects, in order. Only the periods that the comparisons of
// the second reach are visited, and in each only the selected runs: the cost is the lines'.
bool EachFolded(const Plan& plan, const Condition& where, unsigned threads,
                const std::function<bool(const std::string&)>& write,
                bistabil_core::SummaryTotals& total, const bistabil_core::Progress& progress) {
    const std::int64_t start = plan.window.from;
    std::vector<RunMeasures> measures(static_cast<std::size_t>(bistabil_core::kMsvcrtPeriod));
    std::vector<char> selected(measures.size());
    bistabil_core::CountRuns<char>(
        Generator::kMsvcrt, plan, threads,
        [&](char&, std::int64_t second, Bits, const RunMeasures& run, long long) {
            if (!where.MatchesRun(run)) return;
            const auto offset = static_cast<std::size_t>(second - start);
            selected[offset] = 1;
            measures[offset] = run;
        },
        progress);
    std::vector<std::int64_t> offsets;  // of the selected runs from the window's start
    for (std::size_t offset = 0; offset < selected.size(); ++offset) {
        if (selected[offset] != 0) offsets.push_back(static_cast<std::int64_t>(offset));
    }
    std::string text;
    const SecondSpan& span = where.Seconds();
    for (std::int64_t period = start; period <= plan.window.to;
         period += bistabil_core::kMsvcrtPeriod) {
        for (auto at = offsets.begin(); at != offsets.end() && period + *at <= plan.window.to;
             ++at) {
            const std::int64_t second = period + *at;
            if (!span.Has(second)) continue;
            const auto offset = static_cast<std::size_t>(*at);
            total.Add(measures[offset]);
            AppendLine(text, second, measures[offset]);
            if (text.size() >= (std::size_t{1} << 20)) {
                if (!write(text)) return false;
                text.clear();
            }
        }
    }
    return text.empty() || write(text);
}

}  // namespace

bool EachRuns(Generator generator, const Plan& plan, const Condition& where, unsigned threads,
              const std::function<bool(const std::string&)>& write,
              bistabil_core::SummaryTotals& total, const bistabil_core::Progress& progress) {
    return plan.folded ? EachFolded(plan, where, threads, write, total, progress)
                       : EachStreamed(generator, plan, where, threads, write, total, progress);
}

}  // namespace bistabil_census
