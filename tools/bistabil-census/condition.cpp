#include "bistabil-census/condition.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <variant>

#include "cli/cli.h"
#include "cli/unix_time.h"
#include "core/summary.h"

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

// The second, the columns of the summary's line after it, as Column orders them, and the ones
// that its densities are of.
constexpr std::size_t kLineColumns = std::size(bistabil_core::kSummaryColumns);
static_assert(static_cast<std::size_t>(Column::kLastWalls) == kLineColumns,
              "Column holds the summary's columns in its order, after the second");
constexpr auto kColumns = [] {
    std::array<ColumnName, kLineColumns + 3> columns{};
    columns[0] = {kSecondColumn, Column::kSecond};
    for (std::size_t i = 0; i < kLineColumns; ++i) {
        columns[i + 1] = {bistabil_core::kSummaryColumns[i], static_cast<Column>(i + 1)};
    }
    columns[kLineColumns + 1] = {"first_ones", Column::kFirstOnes};
    columns[kLineColumns + 2] = {"last_ones", Column::kLastOnes};
    return columns;
}();

using Shown = std::variant<Decimal, std::string_view>;

// Any number of digits on either side of the point, after an optional sign; no exponent.
std::optional<Decimal> ParseDecimal(std::string_view text) {
    Decimal number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) number.negative = text[i++] == '-';
    const auto digits = [&text, &i] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return text.substr(from, i - from);
    };
    std::string_view whole = digits();
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = digits();
    }
    if ((whole.empty() && fraction.empty()) || i != text.size()) return std::nullopt;
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);  // npos + 1 is 0
    number.whole = std::string(whole);
    number.fraction = std::string(fraction);
    if (whole.empty() && fraction.empty()) number.negative = false;
    return number;
}

// -1, 0 or 1 as a is below, equal to or above b: digit by digit, so exact at any length.
int Compare(const Decimal& a, const Decimal& b) {
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    int order = a.whole.size() != b.whole.size() ? (a.whole.size() < b.whole.size() ? -1 : 1)
                                                 : a.whole.compare(b.whole);
    // Without trailing zeros, fractions order as their digits do: "6" before "60001".
    if (order == 0) order = a.fraction.compare(b.fraction);
    order = (order > 0) - (order < 0);
    return a.negative ? -order : order;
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
    const auto magnitude = value < 0 ? 0 - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
    if (magnitude != 0) number.whole = std::to_string(magnitude);
    return number;
}

// A density, ones of the cells: exactly, in hundredths, as the cells divide 100.
Decimal Density(int ones) {
    static_assert(100 % kCells == 0, "a density is a whole number of hundredths");
    const int hundredths = ones * (100 / kCells);
    Decimal number = Whole(hundredths / 100);
    const int cents = hundredths % 100;
    if (cents != 0) {
        number.fraction += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) number.fraction += static_cast<char>('0' + cents % 10);
    }
    return number;
}

// Beyond every second that a census can name, 0 to kLastSecond, either way: a VALUE further
// out is taken as this, which leaves each comparison with those seconds as it was.
constexpr std::int64_t kFar = std::int64_t{1} << 62;

// The whole numbers next to a number, below or equal and above or equal, or -kFar or kFar
// where it is further out.
std::int64_t Floor(const Decimal& number) {
    if (number.whole.size() > 18) return number.negative ? -kFar : kFar;  // 10^18 < kFar
    std::int64_t whole = 0;
    for (const char digit : number.whole) whole = whole * 10 + (digit - '0');
    if (!number.negative) return whole;
    return number.fraction.empty() ? -whole : -whole - 1;
}
std::int64_t Ceiling(const Decimal& number) {
    if (number.whole.size() > 18) return number.negative ? -kFar : kFar;
    const std::int64_t floor = Floor(number);
    return number.fraction.empty() ? floor : floor + 1;
}

// What the column shows for the measure `value`: the settling of that number for settled, the
// first broken generation for rule (0 for holds), and kNan for settled_from's nan.
Shown ShownFor(Column column, int value, int nan) {
    switch (column) {
        case Column::kRule:
            return value == 0 ? Shown("holds") : Shown(Whole(value));
        case Column::kSettled:
            return Shown(bistabil_core::WordFor(static_cast<bistabil_core::Settled>(value)));
        case Column::kSettledFrom:
            return value == nan ? Shown("nan") : Shown(Whole(value));
        case Column::kFirstDensity:
        case Column::kLastDensity:
            return Density(value);
        default:
            return Whole(value);
    }
}

// The value that a column holds in every run of a census, for those that hold one.
std::optional<int> SharedValue(Column column) {
    switch (column) {
        case Column::kWidth:
            return kCells;
        case Column::kGenerationCount:
            return kGenerations + 1;
        case Column::kFirst:
            return 0;
        default:
            return std::nullopt;
    }
}

// The words a column takes, after "takes".
std::string WhatItTakes(Column column) {
    switch (column) {
        case Column::kSecond:
            return "a number or a TIME";
        case Column::kRule:
            return "holds or a number";
        case Column::kSettled: {
            std::string words;
            for (const bistabil_core::SettledWord& settled : bistabil_core::kSettledWords) {
                if (!words.empty()) {
                    words += &settled == std::end(bistabil_core::kSettledWords) - 1 ? " or " : ", ";
                }
                words += settled.word;
            }
            return words;
        }
        case Column::kSettledFrom:
            return "a number or nan";
        default:
            return "a number";
    }
}

// A second is a number, or a TIME as --from and --to take it.
std::optional<Shown> ValueFor(Column column, std::string_view text) {
    if (column != Column::kSettled) {
        if (const auto number = ParseDecimal(text)) return Shown(*number);
    }
    if (column == Column::kSecond) {
        if (const auto second = bistabil_cli::ParseTime(text)) return Shown(Whole(*second));
    }
    if (column == Column::kRule && text == "holds") return Shown(text);
    if (column == Column::kSettledFrom && text == "nan") return Shown(text);
    if (column == Column::kSettled) {
        for (const bistabil_core::SettledWord& settled : bistabil_core::kSettledWords) {
            if (text == settled.word) return Shown(text);
        }
    }
    return std::nullopt;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_';
}

// A TIME's too: 2026-12-22T07:35:25+01:00, @1766385325.
bool IsValueCharacter(char c) {
    return IsNameCharacter(c) || c == '.' || c == '-' || c == '+' || c == ':' || c == '@';
}

bool IsOperatorCharacter(char c) { return c == '=' || c == '!' || c == '<' || c == '>'; }

// "2026-12-22" and "06:35:25...": the two words of a TIME written with a space.
bool IsDate(std::string_view word) {
    return word.size() == 10 && word[4] == '-' && word[7] == '-' && IsDigit(word[0]);
}
bool IsTimeOfDay(std::string_view word) {
    return word.size() >= 8 && IsDigit(word[0]) && IsDigit(word[1]) && word[2] == ':';
}

// A TIME as written, if not as read: "@...", or digits and then a date's or a time's marks.
bool LooksLikeATime(std::string_view word) {
    return !word.empty() && (word[0] == '@' || (IsDigit(word[0]) && !ParseDecimal(word) &&
                                                word.find_first_of("-:T") != word.npos));
}

// The operators, the two-character ones before the ones they start with.
struct OpName {
    const char* text;
    Op op;
};
constexpr OpName kOps[] = {{"<=", Op::kLessOrEqual}, {">=", Op::kGreaterOrEqual},
                           {"!=", Op::kNotEqual},    {"=", Op::kEqual},
                           {"<", Op::kLess},         {">", Op::kGreater}};

// What another language's operator is written as here, after "is written".
struct OtherOperator {
    const char* text;
    const char* meaning;
    const char* ours;
};
constexpr OtherOperator kOtherOps[] = {
    {"==", "", "="},
    {"===", "", "="},
    {"=>", "greater or equal", ">="},
    {"=<", "less or equal", "<="},
    {"<>", "not equal", "!="},
    {"=!", "not equal", "!="},
    {"!", "not equal", "!="},
};

// Characters outside ASCII that a condition copied from a page, or typed on another keyboard
// layout, is likely to hold, with what to type for each.
struct Lookalike {
    char32_t code;
    const char* name;
    const char* ascii;
};
constexpr Lookalike kLookalikes[] = {
    {0x00A0, "NO-BREAK SPACE", " "},
    {0x00AD, "SOFT HYPHEN", ""},
    {0x2002, "EN SPACE", " "},
    {0x2003, "EM SPACE", " "},
    {0x2007, "FIGURE SPACE", " "},
    {0x2009, "THIN SPACE", " "},
    {0x200B, "ZERO WIDTH SPACE", ""},
    {0x2010, "HYPHEN", "-"},
    {0x2011, "NON-BREAKING HYPHEN", "-"},
    {0x2012, "FIGURE DASH", "-"},
    {0x2013, "EN DASH", "-"},
    {0x2014, "EM DASH", "-"},
    {0x2018, "LEFT SINGLE QUOTATION MARK", ""},
    {0x2019, "RIGHT SINGLE QUOTATION MARK", ""},
    {0x201C, "LEFT DOUBLE QUOTATION MARK", ""},
    {0x201D, "RIGHT DOUBLE QUOTATION MARK", ""},
    {0x202F, "NARROW NO-BREAK SPACE", " "},
    {0x2060, "WORD JOINER", ""},
    {0x2212, "MINUS SIGN", "-"},
    {0x2260, "NOT EQUAL TO", "!="},
    {0x2264, "LESS-THAN OR EQUAL TO", "<="},
    {0x2265, "GREATER-THAN OR EQUAL TO", ">="},
    {0x3000, "IDEOGRAPHIC SPACE", " "},
    {0xFE63, "SMALL HYPHEN-MINUS", "-"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE", ""},
    {0xFF01, "FULLWIDTH EXCLAMATION MARK", "!"},
    {0xFF0B, "FULLWIDTH PLUS SIGN", "+"},
    {0xFF0D, "FULLWIDTH HYPHEN-MINUS", "-"},
    {0xFF0E, "FULLWIDTH FULL STOP", "."},
    {0xFF1C, "FULLWIDTH LESS-THAN SIGN", "<"},
    {0xFF1D, "FULLWIDTH EQUALS SIGN", "="},
    {0xFF1E, "FULLWIDTH GREATER-THAN SIGN", ">"},
    {0xFF3F, "FULLWIDTH LOW LINE", "_"},
};

// The full-width forms of ASCII, from '!' to '~', as East Asian input methods type them.
constexpr char32_t kFullWidthFirst = 0xFF01;
constexpr char32_t kFullWidthLast = 0xFF5E;
constexpr char32_t kFullWidthShift = 0xFF01 - '!';

bool IsQuotationMark(char32_t code) { return code >= 0x2018 && code <= 0x201D; }

// "U+2212 MINUS SIGN": the code point, and the name where the table above holds it or the
// character is a full-width digit or letter.
std::string CharacterName(char32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    std::string name = hex;
    for (const Lookalike& l : kLookalikes) {
        if (l.code == code) return name + " " + l.name;
    }
    static const char* const kDigits[] = {"ZERO", "ONE", "TWO",   "THREE", "FOUR",
                                          "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};
    if (code >= kFullWidthFirst && code <= kFullWidthLast) {
        const char ascii = static_cast<char>(code - kFullWidthShift);
        if (IsDigit(ascii)) return name + " FULLWIDTH DIGIT " + kDigits[ascii - '0'];
        if (ascii >= 'A' && ascii <= 'Z') {
            return name + " FULLWIDTH LATIN CAPITAL LETTER " + ascii;
        }
        if (ascii >= 'a' && ascii <= 'z') {
            return name + " FULLWIDTH LATIN SMALL LETTER " + static_cast<char>(ascii - 'a' + 'A');
        }
    }
    return name;
}

// What to type for a character, where it looks like an ASCII one.
std::optional<std::string> AsciiFor(char32_t code) {
    for (const Lookalike& l : kLookalikes) {
        if (l.code == code) return std::string(l.ascii);
    }
    if (code >= kFullWidthFirst && code <= kFullWidthLast) {
        return std::string(1, static_cast<char>(code - kFullWidthShift));
    }
    return std::nullopt;
}

// The character of UTF-8 at text[at], and its `length` in bytes; nothing where the bytes
// there are no UTF-8 (then `length` is 1).
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    length = 1;
    std::size_t size = 0;
    char32_t code = 0;
    char32_t least = 0;  // the first code point that needs `size` bytes: no overlong forms
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + size > text.size()) return std::nullopt;
    for (std::size_t i = at + 1; i < at + size; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        code = code << 6 | (byte(i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    length = size;
    return code;
}

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Of a condition that holds a character outside ASCII, which looks the same on screen as an
// ASCII one: what that character is, by code point and name, and what to type instead.
std::optional<std::string> NotAsciiFault(std::string_view text) {
    const std::size_t first = static_cast<std::size_t>(
        std::find_if(text.begin(), text.end(), [](char c) { return !IsAscii(c); }) - text.begin());
    if (first == text.size()) return std::nullopt;
    std::size_t from = first;
    while (from > 0 && !IsSpace(text[from - 1])) --from;
    std::size_t end = first;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    const std::string_view word = text.substr(from, end - from);
    // The word as it would be typed in ASCII, where each character outside it has a likeness.
    std::optional<std::string> typed = std::string();
    std::optional<char32_t> named;
    bool quotation = false;
    for (std::size_t i = 0; i < word.size();) {
        if (IsAscii(word[i])) {
            if (typed) *typed += word[i];
            ++i;
            continue;
        }
        std::size_t length = 0;
        const auto code = DecodeUtf8(word, i, length);
        if (i + from == first) {
            if (!code) {
                // Shown as bash writes bytes, so that none of them reaches the terminal.
                std::string shown = "$'";
                for (const char c : word) {
                    const auto byte = static_cast<unsigned char>(c);
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
                    if (c == '\\' || c == '\'') shown += '\\';
                    shown += byte >= 0x20 && byte < 0x7F ? std::string(1, c) : std::string(hex);
                }
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X",
                              static_cast<unsigned>(static_cast<unsigned char>(word[i])));
                return "cannot read " + shown + "' of the condition: its byte " + hex +
                       " is neither ASCII nor UTF-8; write the condition in ASCII";
            }
            named = code;
        }
        const auto ascii = code ? AsciiFor(*code) : std::nullopt;
        if (code && IsQuotationMark(*code)) quotation = true;
        if (!ascii) typed.reset();
        if (typed) *typed += *ascii;
        i += length;
    }
    std::string why = "cannot read " + bistabil_cli::QuotedForDiagnostic(word) +
                      " of the condition: its " + CharacterName(*named) + " is no ASCII character";
    if (quotation) {
        return why + "; the shell quotes with ' and \" alone, so that it passed this one on";
    }
    if (!typed) return why + "; write the condition in ASCII";
    if (typed->empty()) return why + ", and shows nothing: delete it";
    if (*AsciiFor(*named) == " ") return why + "; type an ordinary space for it";
    return why + "; type " + bistabil_cli::QuotedForDiagnostic(*typed) + " instead";
}

// Of a condition that holds ' or ": that the shell passed its quotes on rather than taking
// them, as cmd.exe does with ', and how to quote the condition there.
std::optional<std::string> QuoteFault(std::string_view text) {
    const std::size_t quote = text.find_first_of("'\"");
    if (quote == std::string_view::npos) return std::nullopt;
    const bool single = text[quote] == '\'';
    std::string why = std::string("the shell's quote ") + text[quote] + " reached the condition" +
                      (single ? ", as cmd.exe passes ' on: in cmd.exe quote it with \" alone"
                              : ": quote it once, with \" in cmd.exe");
    std::string_view inner = text;
    while (!inner.empty() && IsSpace(inner.front())) inner.remove_prefix(1);
    while (!inner.empty() && IsSpace(inner.back())) inner.remove_suffix(1);
    const bool wrapped = inner.size() >= 2 && inner.front() == inner.back() &&
                         (inner.front() == '\'' || inner.front() == '"');
    if (wrapped) inner = inner.substr(1, inner.size() - 2);
    if (wrapped && !inner.empty() && inner.find_first_of("'\"") == std::string_view::npos &&
        bistabil_cli::NameForDiagnostic(inner) == inner) {
        return why + ", as in --where \"" + std::string(inner) + "\"";
    }
    return why;
}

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
    // Before a column is looked for: a quote or a character that only looks like ASCII would
    // otherwise be blamed on the column.
    if (auto fault = QuoteFault(text)) {
        error = std::move(*fault);
        return std::nullopt;
    }
    if (auto fault = NotAsciiFault(text)) {
        error = std::move(*fault);
        return std::nullopt;
    }
    Condition condition;
    std::size_t at = 0;
    // Where the spaces from `from` on end; skip_spaces moves past those at `at`.
    const auto after_spaces = [&](std::size_t from) {
        while (from < text.size() && IsSpace(text[from])) ++from;
        return from;
    };
    const auto skip_spaces = [&] { at = after_spaces(at); };
    // The word that starts at `from`, up to a space, to name in the message.
    const auto part = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && !IsSpace(text[end])) ++end;
        return from == text.size()
                   ? std::string("the end")
                   : bistabil_cli::QuotedForDiagnostic(text.substr(from, end - from));
    };
    // The value characters from `from` on.
    const auto value_at = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && IsValueCharacter(text[end])) ++end;
        return text.substr(from, end - from);
    };
    enum Columns { kNoColumns, kListColumns };
    const auto fail = [&](std::size_t from, const std::string& why, Columns list = kNoColumns) {
        error = "cannot read " + part(from) + " of the condition: " + why;
        if (list == kListColumns) error += "; the columns: " + ConditionColumns();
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
        if (name.empty()) return fail(name_at, "a comparison starts with a column", kListColumns);
        if (column == nullptr) return fail(name_at, "no column is named so", kListColumns);

        skip_spaces();
        const std::size_t op_at = at;
        while (at < text.size() && IsOperatorCharacter(text[at])) ++at;
        const std::string_view op_text = text.substr(op_at, at - op_at);
        const auto op = std::find_if(std::begin(kOps), std::end(kOps),
                                     [op_text](const OpName& o) { return op_text == o.text; });
        if (op == std::end(kOps)) {
            std::string why =
                std::string("after ") + column->name + " comes one of =, !=, <, <=, >, >=";
            for (const OtherOperator& other : kOtherOps) {
                if (op_text != other.text) continue;
                why = *other.meaning == '\0' ? std::string("a comparison takes one =")
                                             : std::string(other.meaning) + " is " + other.ours;
                const std::string_view value = value_at(after_spaces(at));
                if (!value.empty()) {
                    why += std::string(", as in ") + column->name + " " + other.ours + " " +
                           std::string(value);
                }
            }
            return fail(op_at, why);
        }

        skip_spaces();
        const std::size_t written_at = at;
        std::string written(value_at(at));
        at += written.size();
        // A TIME with a space between its date and its time of day.
        if (column->column == Column::kSecond && IsDate(written)) {
            const std::size_t next = after_spaces(at);
            const std::string_view time = value_at(next);
            if (next > at && IsTimeOfDay(time)) {
                written += " ";
                written += time;
                at = next + time.size();
            }
        }
        const auto value = ValueFor(column->column, written);
        if (!value || (at < text.size() && !IsSpace(text[at]))) {
            // A TIME mistyped, or outside the times a seed can come from, is told why.
            if (column->column == Column::kSecond && LooksLikeATime(written) &&
                (at == text.size() || IsSpace(text[at]))) {
                error = bistabil_cli::WhyNotATime(written);
                return std::nullopt;
            }
            return fail(written_at,
                        std::string(column->name) + " takes " + WhatItTakes(column->column));
        }
        if (std::holds_alternative<std::string_view>(*value) && op->op != Op::kEqual &&
            op->op != Op::kNotEqual) {
            return fail(written_at, "a word is compared by = or != alone");
        }
        if (const auto shared = SharedValue(column->column)) {
            const bool holds = Holds(Shown(Whole(*shared)), op->op, *value);
            condition.notes_.push_back(std::string(column->name) + " is " +
                                       std::to_string(*shared) + " in every run of a census: '" +
                                       column->name + " " + op->text + " " + written +
                                       "' selects " + (holds ? "all" : "none") + " of them");
        }
        // A day alone is all of its seconds: it starts with its first and ends with its last.
        const auto day = column->column == Column::kSecond && !ParseDecimal(written)
                             ? bistabil_cli::ParseTimeSpan(written)
                             : std::nullopt;
        if (day && day->first != day->last) {
            const Shown first(Whole(day->first));
            const Shown last(Whole(day->last));
            switch (op->op) {
                case Op::kLess:
                case Op::kGreaterOrEqual:
                    condition.Keep(column->column, op->op, first);
                    break;
                case Op::kLessOrEqual:
                case Op::kGreater:
                    condition.Keep(column->column, op->op, last);
                    break;
                case Op::kEqual:
                    condition.Keep(column->column, Op::kGreaterOrEqual, first);
                    condition.Keep(column->column, Op::kLessOrEqual, last);
                    break;
                case Op::kNotEqual:
                    return fail(written_at,
                                "a day is many seconds, and != leaves out one: "
                                "use --from and --to, or second < " +
                                    written + " alone, or second > " + written);
            }
        } else {
            condition.Keep(column->column, op->op, *value);
        }

        skip_spaces();
        if (at == text.size()) break;
        if (text.substr(at, 3) != "and" || (at + 3 < text.size() && !IsSpace(text[at + 3]))) {
            return fail(at, "comparisons are joined by and");
        }
        at += 3;
        skip_spaces();
        if (at == text.size()) return fail(at, "a comparison follows and", kListColumns);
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
    const auto shared = [&] {
        if (!Holds(Whole(*SharedValue(column)), op, value)) never_ = true;
    };
    switch (column) {
        case Column::kSecond:
            KeepSeconds(op, std::get<Decimal>(value));
            break;
        case Column::kWidth:
        case Column::kGenerationCount:
        case Column::kFirst:
            shared();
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

bistabil_core::RowSelection Condition::Selection() const {
    bistabil_core::RowSelection selection;
    selection.none = never_;
    const auto narrow = [this](std::bitset<128>& kept, Measure measure, const Values& values) {
        if (!Tests(measure)) return;
        for (int v = 0; v < 128; ++v) kept[static_cast<std::size_t>(v)] = values.Has(v);
    };
    narrow(selection.rule, kRule, rule_);
    narrow(selection.settled_from, kSettledFrom, settled_from_);
    narrow(selection.first_ones, kFirstOnes, first_ones_);
    narrow(selection.last_ones, kLastOnes, last_ones_);
    narrow(selection.first_walls, kFirstWalls, first_walls_);
    narrow(selection.last_walls, kLastWalls, last_walls_);
    if (Tests(kSettled)) {
        for (std::size_t how = 0; how < selection.settled.size(); ++how) {
            selection.settled[how] = settled_.Has(static_cast<int>(how));
        }
    }
    return selection;
}

}  // namespace bistabil_census
