// The runs that --where selects: comparisons of a run's columns, as --each prints them, joined
// by "and". Checked for every run of a census, so each comparison on a run's measures is made
// once, when read, into the set of that measure's values it keeps.
#ifndef BISTABIL_CENSUS_CONDITION_H
#define BISTABIL_CENSUS_CONDITION_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ring.h"

namespace bistabil_census {

// "second, width, ...": the columns a condition names, those of --each and the ones of the
// tables.
std::string ConditionColumns();

// A number as written: exactly, so that 0.6 is 30 of 50 cells and no float's neighbour.
struct Decimal {
    bool negative = false;
    std::uint64_t whole = 0;
    std::uint64_t fraction = 0;  // below 10^digits
    int digits = 0;
};

enum class Column;

enum class Op { kEqual, kNotEqual, kLess, kLessOrEqual, kGreater, kGreaterOrEqual };

class Condition {
  public:
    // Every run.
    Condition() = default;

    // Reads COLUMN OP VALUE [and COLUMN OP VALUE]...; nothing, with what could not be read and
    // why in `error`, when it is malformed.
    static std::optional<Condition> Parse(std::string_view text, std::string& error);

    // What the condition says of the run's measures, whatever its second.
    bool MatchesRun(const bistabil_core::RunMeasures& run) const {
        return !never_ && rule_.Has(run.rule_broken_at) &&
               settled_.Has(static_cast<int>(run.settled)) &&
               settled_from_.Has(run.settled == bistabil_core::Settled::kNo ? kNan
                                                                            : run.settled_from) &&
               first_ones_.Has(run.first_ones) && last_ones_.Has(run.last_ones) &&
               first_walls_.Has(run.first_walls) && last_walls_.Has(run.last_walls);
    }
    // What it says of the second.
    bool MatchesSecond(std::int64_t second) const;
    bool Matches(const bistabil_core::RunMeasures& run, std::int64_t second) const {
        return MatchesRun(run) && (seconds_.empty() || MatchesSecond(second));
    }

    // Whether any comparison names the second, or any at all.
    bool NamesSecond() const { return !seconds_.empty(); }
    bool SelectsAll() const { return text_.empty(); }
    const std::string& text() const { return text_; }

  private:
    // The values of a measure that the comparisons keep, 0 to 127.
    class Values {
      public:
        bool Has(int value) const {
            const auto v = static_cast<unsigned>(value);
            return v < 128 && ((bits_[v / 64] >> (v % 64)) & 1) != 0;
        }
        void Keep(int value, bool keep);

      private:
        std::array<std::uint64_t, 2> bits_{~std::uint64_t{0}, ~std::uint64_t{0}};
    };
    // Where settled_from keeps the "nan" of a run that did not settle.
    static constexpr int kNan = 127;

    struct SecondComparison {
        Op op;
        Decimal value;
    };

    // What the column shows, and what a comparison holds against: a number or a word.
    using Shown = std::variant<Decimal, std::string_view>;
    void Keep(Column column, Op op, const Shown& value);

    std::string text_;
    bool never_ = false;  // a comparison no run of the census can meet, as "width = 40"
    Values rule_;         // 0 for holds, else the first broken generation
    Values settled_;      // by bistabil_core::Settled
    Values settled_from_;
    Values first_ones_;
    Values last_ones_;
    Values first_walls_;
    Values last_walls_;
    std::vector<SecondComparison> seconds_;
};

}  // namespace bistabil_census

#endif  // BISTABIL_CENSUS_CONDITION_H
