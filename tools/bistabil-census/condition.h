// The runs that --where selects: comparisons of a run's columns, as --each prints them, joined
// by "and". Checked for every run of a census, so each comparison on a run's measures is made
// once, when read, into the set of that measure's values it keeps.
#ifndef BISTABIL_CENSUS_CONDITION_H
#define BISTABIL_CENSUS_CONDITION_H

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/every_row.h"
#include "core/ring.h"

namespace bistabil_census {

// The first column of a line of --each, and of a condition: the second that the run is of.
inline constexpr char kSecondColumn[] = "second";

// "second, width, ...": the columns a condition names, those of --each and the ones of the
// tables.
std::string ConditionColumns();

// A number as written: exactly, every digit however many, so that 0.6 is 30 of 50 cells and
// no float's neighbour, and 0.6000000000000000001 is none.
struct Decimal {
    bool negative = false;  // never for 0
    std::string whole;      // without leading zeros: empty for 0
    std::string fraction;   // after the point, without trailing zeros
};

enum class Column;

enum class Op { kEqual, kNotEqual, kLess, kLessOrEqual, kGreater, kGreaterOrEqual };

// The seconds that the comparisons of the second keep: those from `from` to `to` but the
// `excluded` ones, sorted; none where `from` is above `to`.
struct SecondSpan {
    std::int64_t from = std::numeric_limits<std::int64_t>::min();
    std::int64_t to = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> excluded;

    bool Has(std::int64_t second) const;
};

class Condition {
  public:
    // Every run.
    Condition() = default;

    // Reads COLUMN OP VALUE [and COLUMN OP VALUE]...; nothing, with what could not be read and
    // why in `error`, when it is malformed.
    static std::optional<Condition> Parse(std::string_view text, std::string& error);

    // What the condition says of the run's measures, whatever its second. Only the measures
    // that a comparison names are looked at: a census asks this of 2^32 runs.
    bool MatchesRun(const bistabil_core::RunMeasures& run) const {
        if (never_) return false;
        if (Tests(kRule) && !rule_.Has(run.rule_broken_at)) return false;
        if (Tests(kSettled) && !settled_.Has(static_cast<int>(run.settled))) return false;
        if (Tests(kSettledFrom) &&
            !settled_from_.Has(run.settled == bistabil_core::Settled::kNo ? kNan
                                                                          : run.settled_from)) {
            return false;
        }
        if (Tests(kFirstOnes) && !first_ones_.Has(run.first_ones)) return false;
        if (Tests(kLastOnes) && !last_ones_.Has(run.last_ones)) return false;
        if (Tests(kFirstWalls) && !first_walls_.Has(run.first_walls)) return false;
        return !Tests(kLastWalls) || last_walls_.Has(run.last_walls);
    }
    // What it says of the second.
    bool MatchesSecond(std::int64_t second) const { return seconds_.Has(second); }
    bool Matches(const bistabil_core::RunMeasures& run, std::int64_t second) const {
        return MatchesRun(run) && (!names_second_ || MatchesSecond(second));
    }
    // The same as a span, so that the seconds of a residue that it keeps are counted, not
    // tried one by one.
    const SecondSpan& Seconds() const { return seconds_; }

    // Whether MatchesRun can say no: whether a comparison names a run's measures.
    bool ChecksRuns() const { return never_ || tested_ != 0; }
    // Whether any comparison names the second, or any at all.
    bool NamesSecond() const { return names_second_; }
    bool SelectsAll() const { return text_.empty(); }
    // The values of each measure that it keeps, for a count of every row; the second aside.
    bistabil_core::RowSelection Selection() const;
    const std::string& text() const { return text_; }

    // A line for each comparison of a column that is the same in every run of a census, as
    // "generations = 100": what that column holds, and that it selects none or all of them.
    const std::vector<std::string>& Notes() const { return notes_; }

  private:
    // The values of a measure that the comparisons keep, 0 to 127.
    class Values {
      public:
        // `value` is one of 0 to 127, as every measure is.
        bool Has(int value) const {
            const auto v = static_cast<unsigned>(value) & 127;
            return ((bits_[v / 64] >> (v % 64)) & 1) != 0;
        }
        void Keep(int value, bool keep);

      private:
        std::array<std::uint64_t, 2> bits_{~std::uint64_t{0}, ~std::uint64_t{0}};
    };
    // Where settled_from keeps the "nan" of a run that did not settle.
    static constexpr int kNan = 127;

    // What the column shows, and what a comparison holds against: a number or a word.
    using Shown = std::variant<Decimal, std::string_view>;
    void Keep(Column column, Op op, const Shown& value);
    void KeepSeconds(Op op, const Decimal& value);

    // The measures that some comparison names, a bit each.
    enum Measure : unsigned {
        kRule = 1,
        kSettled = 2,
        kSettledFrom = 4,
        kFirstOnes = 8,
        kLastOnes = 16,
        kFirstWalls = 32,
        kLastWalls = 64,
    };
    bool Tests(Measure measure) const { return (tested_ & measure) != 0; }

    std::string text_;
    std::vector<std::string> notes_;
    unsigned tested_ = 0;
    bool never_ = false;  // a comparison no run of the census can meet, as "width = 40"
    Values rule_;         // 0 for holds, else the first broken generation
    Values settled_;      // by bistabil_core::Settled
    Values settled_from_;
    Values first_ones_;
    Values last_ones_;
    Values first_walls_;
    Values last_walls_;
    bool names_second_ = false;
    SecondSpan seconds_;
};

}  // namespace bistabil_census

#endif  // BISTABIL_CENSUS_CONDITION_H
