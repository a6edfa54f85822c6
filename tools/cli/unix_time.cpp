#include "cli/unix_time.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/file_time.h"

namespace bistabil_cli {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back (Howard
// Hinnant's algorithms): the standard library's calendar needs a time zone database that
// mingw's lacks.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// The digits of text[at, at + count) as a number; -1 unless all are digits.
std::int64_t Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    std::int64_t value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Whether y-m-d is a day of the calendar.
bool IsDate(std::int64_t y, std::int64_t m, std::int64_t d) {
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 0 || m < 1 || m > 12 || d < 1) return false;
    return d <= kMonthDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// ISO 8601's zone: Z, or an offset east of UTC as +hh:mm, +hhmm or +hh; its seconds.
std::optional<std::int64_t> Offset(std::string_view zone) {
    if (zone == "Z") return 0;
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    std::int64_t hours = Digits(zone, 1, 2);
    std::int64_t minutes = 0;
    if (zone.size() == 6 && zone[3] == ':') {
        minutes = Digits(zone, 4, 2);
    } else if (zone.size() == 5) {
        minutes = Digits(zone, 3, 2);
    } else if (zone.size() != 3) {
        return std::nullopt;
    }
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
    return (zone[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
}

// What mktime makes of a local time: its seconds, that the clock skipped it, or that the C
// library cannot tell (a time outside its time_t).
enum class Local { kFound, kSkipped, kUnknown };

Local MakeLocal(std::int64_t y, int m, int d, int hh, int mm, int ss, std::int64_t& seconds) {
    std::tm local{};
    local.tm_year = static_cast<int>(y - 1900);
    local.tm_mon = m - 1;
    local.tm_mday = d;
    local.tm_hour = hh;
    local.tm_min = mm;
    local.tm_sec = ss;
    local.tm_isdst = -1;  // mktime decides whether summer time was in force then
    std::tm next = local;
    const std::time_t made = std::mktime(&local);
    // -1 is a failure, or the second before 1970 in a zone at UTC or east of it: then the
    // next second is 0. msvcrt fills the fields even where it fails.
    ++next.tm_sec;
    if (made == -1 && std::mktime(&next) != 0) return Local::kUnknown;
    // mktime moves a skipped time to one that exists, and says so only in the fields.
    if (local.tm_year != y - 1900 || local.tm_mon != m - 1 || local.tm_mday != d ||
        local.tm_hour != hh || local.tm_min != mm || local.tm_sec != ss) {
        return Local::kSkipped;
    }
    seconds = made;
    return Local::kFound;
}

// A year of 2010 to 2037 that starts on the same weekday as `y` and is a leap year alike: its
// calendar is y's, a whole number of weeks away. Every 28 years of a century hold all 14.
std::int64_t EquivalentYear(std::int64_t y) {
    std::int64_t e = 2010;
    while (IsLeap(e) != IsLeap(y) || (DaysFromCivil(y, 1, 1) - DaysFromCivil(e, 1, 1)) % 7 != 0) {
        ++e;
    }
    return e;
}

// A time without its zone, in the local time zone (TZ), as date and faketime read it.
Local LocalSeconds(std::int64_t y, int m, int d, int hh, int mm, int ss, std::int64_t& seconds) {
    const Local local = MakeLocal(y, m, d, hh, mm, ss, seconds);
    if (local != Local::kUnknown || y < 2038) return local;
    // A 32-bit time_t, as msvcrt's mktime has, ends in 2038 (its _mktime64 in 3000). Later
    // years keep the local clock's present rules, which the equivalent year shows, moved by
    // the weeks between them.
    const std::int64_t e = EquivalentYear(y);
    const Local equivalent = MakeLocal(e, m, d, hh, mm, ss, seconds);
    seconds += (DaysFromCivil(y, m, d) - DaysFromCivil(e, m, d)) * 86400;
    return equivalent;
}

// The first second (`last` false) or the last of a day in the local time zone: 00:00:00 or
// 23:59:59 as LocalSeconds reads it, or where the clock skipped that, the first or last second
// the clock showed that day. A day whose first and last seconds were both skipped is skipped.
Local LocalDayEnd(std::int64_t y, int m, int d, bool last, std::int64_t& seconds) {
    constexpr int kDayEnd = 86399;
    const auto at = [&](int second, std::int64_t& found) {
        return LocalSeconds(y, m, d, second / 3600, second / 60 % 60, second % 60, found);
    };
    const int wanted = last ? kDayEnd : 0;
    const Local local = at(wanted, seconds);
    if (local != Local::kSkipped) return local;
    // The skipped seconds run from the wanted end to the first the clock shows, from which on
    // it shows the rest of the day.
    int skipped = wanted;
    int shown = kDayEnd - wanted;
    if (at(shown, seconds) != Local::kFound) return Local::kSkipped;
    while (skipped - shown > 1 || shown - skipped > 1) {
        const int middle = skipped + (shown - skipped) / 2;
        std::int64_t found = 0;
        const Local local_middle = at(middle, found);
        if (local_middle == Local::kUnknown) return local_middle;
        (local_middle == Local::kFound ? shown : skipped) = middle;
    }
    return at(shown, seconds);
}

// TZ's value where it names a zone that this build's C library cannot read; nothing otherwise.
std::optional<std::string> UnreadZone() {
#ifdef _WIN32
    const char* tz = std::getenv("TZ");
    if (tz != nullptr && !WindowsRuntimeReadsZone(tz)) return std::string(tz);
#endif
    return std::nullopt;
}

// Why a text is no time: not written as one, a time no seed can come from, a local time that
// the clock skipped, or one in a zone that the C library cannot read.
enum class Refusal { kForm, kRange, kSkipped, kZone };

struct Date {
    std::int64_t y = 0;
    int m = 0;
    int d = 0;
};

// YYYY-MM-DD at the start of `text`, where it is a day of the calendar.
std::optional<Date> DateAtStart(std::string_view text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const std::int64_t y = Digits(text, 0, 4);
    const std::int64_t m = Digits(text, 5, 2);
    const std::int64_t d = Digits(text, 8, 2);
    if (!IsDate(y, m, d)) return std::nullopt;
    return Date{y, static_cast<int>(m), static_cast<int>(d)};
}

// Whether a local time in year `y` can be read: the C library reads TZ's zone, and the year is
// not before 1969, which is out of range whatever the zone, and which mktime need not take.
bool LocalYearReadable(std::int64_t y, Refusal& refusal) {
    refusal = Refusal::kZone;
    if (UnreadZone()) return false;
    refusal = Refusal::kRange;
    return y >= 1969;
}

// A day alone, YYYY-MM-DD of ten characters, as its seconds in the local time zone.
std::optional<TimeSpan> ParseDay(std::string_view text, Refusal& refusal) {
    const std::optional<Date> date = DateAtStart(text);
    if (!date || !LocalYearReadable(date->y, refusal)) return std::nullopt;
    TimeSpan day;
    for (const bool last : {false, true}) {
        const Local found =
            LocalDayEnd(date->y, date->m, date->d, last, last ? day.last : day.first);
        if (found == Local::kSkipped) refusal = Refusal::kSkipped;
        if (found != Local::kFound) return std::nullopt;
    }
    if (day.first < 0 || day.last > kLastSecond) return std::nullopt;
    return day;
}

std::optional<TimeSpan> Parse(std::string_view text, Refusal& refusal) {
    refusal = Refusal::kForm;
    // Unix seconds, with date's '@' or without, and any leading zeros.
    const bool at = !text.empty() && text[0] == '@';
    if (at) text.remove_prefix(1);
    if (at || AllDigits(text)) {
        if (text.empty() || !AllDigits(text)) return std::nullopt;
        text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
        refusal = Refusal::kRange;
        if (text.size() > 12) return std::nullopt;
        const std::int64_t seconds = Digits(text, 0, text.size());
        if (seconds > kLastSecond) return std::nullopt;
        return TimeSpan{seconds, seconds};
    }
    if (text.size() == 10) return ParseDay(text, refusal);
    // YYYY-MM-DDThh:mm:ss, or with a space for the T, as faketime and date write it.
    if (text.size() < 19 || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    const std::optional<Date> date = DateAtStart(text);
    const std::int64_t hh = Digits(text, 11, 2);
    const std::int64_t mm = Digits(text, 14, 2);
    const std::int64_t ss = Digits(text, 17, 2);
    if (!date || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59) {
        return std::nullopt;
    }

    const std::string_view zone = text.substr(19);
    std::optional<std::int64_t> seconds;
    if (zone.empty()) {
        if (!LocalYearReadable(date->y, refusal)) return std::nullopt;
        std::int64_t local = 0;
        const Local found = LocalSeconds(date->y, date->m, date->d, static_cast<int>(hh),
                                         static_cast<int>(mm), static_cast<int>(ss), local);
        // One that the C library cannot tell is before 1970, as msvcrt's are.
        if (found == Local::kSkipped) refusal = Refusal::kSkipped;
        if (found != Local::kFound) return std::nullopt;
        seconds = local;
    } else if (const auto offset = Offset(zone)) {
        seconds =
            DaysFromCivil(date->y, date->m, date->d) * 86400 + hh * 3600 + mm * 60 + ss - *offset;
    } else {
        return std::nullopt;
    }
    refusal = Refusal::kRange;
    if (*seconds < 0 || *seconds > kLastSecond) return std::nullopt;
    return TimeSpan{*seconds, *seconds};
}

}  // namespace

bool WindowsRuntimeReadsZone(std::string_view tz) {
    if (tz.empty()) return true;  // as unset: Windows' own zone
    const auto letters = [&tz](std::size_t from, std::size_t to) {
        return to <= tz.size() && std::all_of(tz.begin() + from, tz.begin() + to, [](char c) {
                   return std::isalpha(static_cast<unsigned char>(c));
               });
    };
    if (!letters(0, 3)) return false;
    std::size_t at = 3;
    if (at < tz.size() && (tz[at] == '+' || tz[at] == '-')) ++at;
    // Hours, then :mm and :ss, of one or two digits each; none at all is UTC.
    for (int part = 0; part < 3 && at < tz.size(); ++part) {
        if (part > 0 && tz[at] != ':') break;
        if (part > 0) ++at;
        const std::size_t digits = at;
        while (at < tz.size() && std::isdigit(static_cast<unsigned char>(tz[at]))) ++at;
        if (at == digits || at - digits > 2) return false;
    }
    // The summer time's name, of which msvcrt keeps three letters.
    return at == tz.size() || (tz.size() >= at + 3 && letters(at, tz.size()));
}

std::optional<TimeSpan> ParseTimeSpan(std::string_view text) {
    Refusal refusal;
    return Parse(text, refusal);
}

std::optional<std::int64_t> ParseTime(std::string_view text) {
    const auto span = ParseTimeSpan(text);
    if (!span) return std::nullopt;
    return span->first;
}

std::string WhyNotATime(std::string_view text) {
    Refusal refusal;
    Parse(text, refusal);
    // Built with append rather than +: g++ 12 gives a false -Wrestrict warning for
    // "'" + std::string, and warnings are errors in CI.
    std::string why = "'";
    why.append(text);
    switch (refusal) {
        case Refusal::kRange:
            return why.append(
                "' is outside the times a seed can come from: "
                "1970-01-01T00:00:00Z to 9999-12-31T23:59:59Z");
        case Refusal::kSkipped:
            return why.append(
                "' never happened in the local time zone (TZ): the clock "
                "skipped it; give the zone, as in 2026-03-29T02:30:00+01:00");
        case Refusal::kZone:
            return why.append("' is a local time, and TZ=")
                .append(UnreadZone().value_or(""))
                .append(
                    " is not a zone the Windows runtime reads; set TZ as a name and the hours "
                    "west of UTC, as CET-1CEST, give the time's zone, as in "
                    "2026-12-22T07:35:25+01:00, or unset TZ to use Windows' own");
        case Refusal::kForm:
            break;
    }
    return why.append(
        "' is not a TIME: Unix seconds (or @SECONDS), YYYY-MM-DDThh:mm:ssZ or "
        "with an offset such as +01:00, or YYYY-MM-DD hh:mm:ss or a day, YYYY-MM-DD, in local "
        "time");
}

std::string FormatUtc(std::int64_t seconds) {
    const std::int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    const std::int64_t of_day = seconds - days * 86400;
    std::int64_t y;
    int m;
    int d;
    CivilFromDays(days, y, m, d);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(y),
                  m, d, static_cast<int>(of_day / 3600), static_cast<int>(of_day / 60 % 60),
                  static_cast<int>(of_day % 60));
    return text;
}

std::int64_t ModificationTime(const std::filesystem::path& path) {
    std::error_code error;
    const std::int64_t seconds = bistabil_platform::ModifiedSeconds(path, error);
    if (error) throw std::filesystem::filesystem_error("cannot get file time", path, error);
    return seconds;
}

}  // namespace bistabil_cli
