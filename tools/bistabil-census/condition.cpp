#include "condition.h"

#include <algorithm>
#include <cstddef>
#include <variant>

#include "cli.h"
#include "summary.h"

namespace bistabil_census {

using bistabil_core::kCells;
using bistabil_core::kGenerations;

enum class Column {
    kSecond,
    kWidth,
    kGenerationCount,
    kFirst,
    kRule,
    kSettled,
    kSettledFrom,
    kFirstDensity,
    kLastDensity,
    kFirstWalls,
    kLastWalls,
    kFirstOnes,
    kLastOnes,
};

namespace {

struct ColumnName {
    const char* name;
    Column column;
};

constexpr ColumnName kColumns[] = {
    {"second", Column::kSecond},
    {"width", Column::kWidth},
    {"generations", Column::kGenerationCount},
    {"first", Column::kFirst},
    {"rule", Column::kRule},
    {"settled", Column::kSettled},
    {"settled_from", Column::kSettledFrom},
    {"first_density", Column::kFirstDensity},
    {"last_density", Column::kLastDensity},
    {"first_walls", Column::kFirstWalls},
    {"last_walls", Column::kLastWalls},
    {"first_ones", Column::kFirstOnes},
    {"last_ones", Column::kLastOnes},
};

using Shown = std::variant<Decimal, std::string_view>;

constexpr std::uint64_t kTenTo18 = 1000000000000000000u;

std::uint64_t TenTo(int digits) {
    std::uint64_t power = 1;
    for (int i = 0; i < digits; ++i) power *= 10;
    return power;
}

// Up to 18 digits on either side of the point, trailing zeros after it not counted.
std::optional<Decimal> ParseDecimal(std::string_view text) {
    Decimal number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) number.negative = text[i++] == '-';
    int whole_digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (number.whole >= kTenTo18 / 10) return std::nullopt;
        number.whole = number.whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
        ++whole_digits;
    }
    int fraction_digits = 0;
    if (i < text.size() && text[i] == '.') {
        const std::size_t from = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        fraction_digits = static_cast<int>(i - from);
        std::size_t end = i;
        while (end > from && text[end - 1] == '0') --end;
        if (end - from > 18) return std::nullopt;
        for (std::size_t k = from; k < end; ++k) {
            number.fraction = number.fraction * 10 + static_cast<std::uint64_t>(text[k] - '0');
            ++number.digits;
        }
    }
    if (whole_digits == 0 && fraction_digits == 0) return std::nullopt;
    if (i != text.size()) return std::nullopt;
    if (number.whole == 0 && number.fraction == 0) number.negative = false;
    return number;
}

// -1, 0 or 1 as a is below, equal to or above b.
int Compare(const Decimal& a, const Decimal& b) {
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    const int sign = a.negative ? -1 : 1;
    if (a.whole != b.whole) return a.whole < b.whole ? -sign : sign;
    const int digits = a.digits > b.digits ? a.digits : b.digits;
    const std::uint64_t fa = a.fraction * TenTo(digits - a.digits);
    const std::uint64_t fb = b.fraction * TenTo(digits - b.digits);
    if (fa == fb) return 0;
    return fa < fb ? -sign : sign;
}

bool Holds(int order, Op op) {
    switch (op) {
        case Op::kEqual:
            return order == 0;
        case Op::kNotEqual:
            return order != 0;
        case Op::kLess:
            return order < 0;
        case Op::kLessOrEqual:
            return order <= 0;
        case Op::kGreater:
            return order > 0;
        case Op::kGreaterOrEqual:
            return order >= 0;
    }
    return false;
}

// A word equals only itself, and a number is no word: "holds" is not below 5, nor "nan" above.
bool Holds(const Shown& shown, Op op, const Shown& value) {
    const auto* number = std::get_if<Decimal>(&shown);
    const auto* wanted = std::get_if<Decimal>(&value);
    if (number != nullptr && wanted != nullptr) return Holds(Compare(*number, *wanted), op);
    const bool same = number == nullptr && wanted == nullptr &&
                      std::get<std::string_view>(shown) == std::get<std::string_view>(value);
    return op == Op::kNotEqual ? !same : op == Op::kEqual && same;
}

Decimal Whole(long long value) {
    Decimal number;
    number.negative = value < 0;
    number.whole = static_cast<std::uint64_t>(value < 0 ? -value : value);
    return number;
}

// A density as the line prints it, to 4 decimals.
Decimal Density(int ones) {
    std::string text;
    bistabil_core::AppendRatio(text, ones, kCells);
    return *ParseDecimal(text);
}

// The whole numbers next to a number, below or equal and above or equal. Its whole part has at
// most 18 digits: no overflow.
std::int64_t Floor(const Decimal& number) {
    const auto whole = static_cast<std::int64_t>(number.whole);
    if (!number.negative) return whole;
    return number.fraction != 0 ? -whole - 1 : -whole;
}
std::int64_t Ceiling(const Decimal& number) {
    const auto whole = static_cast<std::int64_t>(number.whole);
    if (number.negative) return -whole;
    return number.fraction != 0 ? whole + 1 : whole;
}

const char* const kSettledWords[] = {"no", "fixed", "period-2"};  // by bistabil_core::Settled

// What the column shows for the measure `value`: the settling of that number for settled, the
// first broken generation for rule (0 for holds), and kNan for settled_from's nan.
Shown ShownFor(Column column, int value, int nan) {
    switch (column) {
        case Column::kRule:
            return value == 0 ? Shown("holds") : Shown(Whole(value));
        case Column::kSettled:
            return Shown(kSettledWords[value]);
        case Column::kSettledFrom:
            return value == nan ? Shown("nan") : Shown(Whole(value));
        case Column::kFirstDensity:
        case Column::kLastDensity:
            return Density(value);
        default:
            return Whole(value);
    }
}

// The words a column takes, after "takes".
const char* WhatItTakes(Column column) {
    switch (column) {
        case Column::kRule:
            return "holds or a number";
        case Column::kSettled:
            return "fixed, period-2 or no";
        case Column::kSettledFrom:
            return "a number or nan";
        default:
            return "a number";
    }
}

std::optional<Shown> ValueFor(Column column, std::string_view text) {
    if (column != Column::kSettled) {
        if (const auto number = ParseDecimal(text)) return Shown(*number);
    }
    if (column == Column::kRule && text == "holds") return Shown(text);
    if (column == Column::kSettledFrom && text == "nan") return Shown(text);
    if (column == Column::kSettled) {
        for (const char* word : kSettledWords) {
            if (text == word) return Shown(text);
        }
    }
    return std::nullopt;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsValueCharacter(char c) { return IsNameCharacter(c) || c == '.' || c == '-' || c == '+'; }

// The operators, the two-character ones before the ones they start with.
struct OpName {
    const char* text;
    Op op;
};
constexpr OpName kOps[] = {{"<=", Op::kLessOrEqual}, {">=", Op::kGreaterOrEqual},
                           {"!=", Op::kNotEqual},    {"=", Op::kEqual},
                           {"<", Op::kLess},         {">", Op::kGreater}};

}  // namespace

std::string ConditionColumns() {
    std::string names;
    for (const ColumnName& c : kColumns) {
        if (!names.empty()) names += ", ";
        names += c.name;
    }
    return names;
}

void Condition::Values::Keep(int value, bool keep) {
    const auto v = static_cast<unsigned>(value);
    const std::uint64_t bit = std::uint64_t{1} << (v % 64);
    if (!keep) bits_[v / 64] &= ~bit;
}

std::optional<Condition> Condition::Parse(std::string_view text, std::string& error) {
    Condition condition;
    std::size_t at = 0;
    const auto skip_spaces = [&] {
        while (at < text.size() && IsSpace(text[at])) ++at;
    };
    // The word that starts at `from`, up to a space, to name in the message.
    const auto part = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && !IsSpace(text[end])) ++end;
        return from == text.size()
                   ? std::string("the end")
                   : bistabil_cli::QuotedForDiagnostic(text.substr(from, end - from));
    };
    const auto fail = [&](std::size_t from, const std::string& why) {
        error = "cannot read " + part(from) + " of the condition: " + why +
                "; the columns: " + ConditionColumns();
        return std::nullopt;
    };
    skip_spaces();
    for (;;) {
        const std::size_t name_at = at;
        while (at < text.size() && IsNameCharacter(text[at])) ++at;
        const std::string_view name = text.substr(name_at, at - name_at);
        const ColumnName* column = nullptr;
        for (const ColumnName& c : kColumns) {
            if (name == c.name) column = &c;
        }
        if (name.empty()) return fail(name_at, "a comparison starts with a column");
        if (column == nullptr) return fail(name_at, "no column is named so");

        skip_spaces();
        const OpName* op = nullptr;
        for (const OpName& o : kOps) {
            if (text.substr(at, std::string_view(o.text).size()) == o.text) {
                op = &o;
                break;
            }
        }
        if (op == nullptr) {
            return fail(at,
                        std::string("after ") + column->name + " comes one of =, !=, <, <=, >, >=");
        }
        at += std::string_view(op->text).size();

        skip_spaces();
        const std::size_t value_at = at;
        while (at < text.size() && IsValueCharacter(text[at])) ++at;
        const std::string_view written = text.substr(value_at, at - value_at);
        const auto value = ValueFor(column->column, written);
        if (!value || (at < text.size() && !IsSpace(text[at]))) {
            return fail(value_at,
                        std::string(column->name) + " takes " + WhatItTakes(column->column));
        }
        if (std::holds_alternative<std::string_view>(*value) && op->op != Op::kEqual &&
            op->op != Op::kNotEqual) {
            return fail(value_at, "a word is compared by = or != alone");
        }
        condition.Keep(column->column, op->op, *value);

        skip_spaces();
        if (at == text.size()) break;
        if (text.substr(at, 3) != "and" || (at + 3 < text.size() && !IsSpace(text[at + 3]))) {
            return fail(at, "comparisons are joined by and");
        }
        at += 3;
        skip_spaces();
        if (at == text.size()) return fail(at, "a comparison follows and");
    }
    std::vector<std::int64_t>& excluded = condition.seconds_.excluded;
    std::sort(excluded.begin(), excluded.end());
    excluded.erase(std::unique(excluded.begin(), excluded.end()), excluded.end());
    // The text as read, for the heading: each run of spaces one space, so that a line feed in
    // it cannot end the '#' line and start a line of data.
    for (const char c : text) {
        if (!IsSpace(c)) {
            condition.text_ += c;
        } else if (!condition.text_.empty() && condition.text_.back() != ' ') {
            condition.text_ += ' ';
        }
    }
    if (!condition.text_.empty() && condition.text_.back() == ' ') condition.text_.pop_back();
    return condition;
}

// Beside the columns of the measures, those that are the same for every run of a census:
// a comparison of them holds for all its runs or for none.
void Condition::Keep(Column column, Op op, const Shown& value) {
    const auto keep = [&](Values& values, int most, Measure measure) {
        tested_ |= measure;
        for (int v = 0; v < 128; ++v) {
            values.Keep(v, v <= most && Holds(ShownFor(column, v, kNan), op, value));
        }
    };
    const auto fixed = [&](long long shown) {
        if (!Holds(Whole(shown), op, value)) never_ = true;
    };
    switch (column) {
        case Column::kSecond:
            KeepSeconds(op, std::get<Decimal>(value));
            break;
        case Column::kWidth:
            fixed(kCells);
            break;
        case Column::kGenerationCount:
            fixed(kGenerations + 1);
            break;
        case Column::kFirst:
            fixed(0);
            break;
        case Column::kRule:
            keep(rule_, kGenerations, kRule);
            break;
        case Column::kSettled:
            keep(settled_, 2, kSettled);
            break;
        case Column::kSettledFrom:
            keep(settled_from_, kNan, kSettledFrom);
            break;
        case Column::kFirstDensity:
        case Column::kFirstOnes:
            keep(first_ones_, kCells, kFirstOnes);
            break;
        case Column::kLastDensity:
        case Column::kLastOnes:
            keep(last_ones_, kCells, kLastOnes);
            break;
        case Column::kFirstWalls:
            keep(first_walls_, kCells, kFirstWalls);
            break;
        case Column::kLastWalls:
            keep(last_walls_, kCells, kLastWalls);
            break;
    }
}

// Seconds are whole: "second < 10.5" keeps 10, "second != 10.5" every second.
void Condition::KeepSeconds(Op op, const Decimal& value) {
    names_second_ = true;
    SecondSpan& span = seconds_;
    const std::int64_t floor = Floor(value);
    const std::int64_t ceiling = Ceiling(value);
    const bool whole = floor == ceiling;
    switch (op) {
        case Op::kEqual:
            if (!whole) {
                span.from = 1;  // none, as neither end moves back
                span.to = 0;
                break;
            }
            span.from = std::max(span.from, floor);
            span.to = std::min(span.to, floor);
            break;
        case Op::kNotEqual:
            if (whole) span.excluded.push_back(floor);  // sorted once all are read
            break;
        case Op::kLess:
            span.to = std::min(span.to, ceiling - 1);
            break;
        case Op::kLessOrEqual:
            span.to = std::min(span.to, floor);
            break;
        case Op::kGreater:
            span.from = std::max(span.from, floor + 1);
            break;
        case Op::kGreaterOrEqual:
            span.from = std::max(span.from, ceiling);
            break;
    }
}

bool SecondSpan::Has(std::int64_t second) const {
    return second >= from && second <= to &&
           !std::binary_search(excluded.begin(), excluded.end(), second);
}

}  // namespace bistabil_census
