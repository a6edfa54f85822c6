/*
 * Converts between Unix seconds and UTC text, and reads a file's modification time on the same
 * scale. ParseTime checks each field before handing the date to DaysFromCivil, which checks
 * nothing itself; FormatUtc goes the other way through CivilFromDays. Both date helpers start the
 * year on 1 March, so that the leap day comes last.
 */
#include "unix_time.h"

#include <cctype>
#include <chrono>
#include <cstdio>

namespace bistabil_seed {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back (Howard
// Hinnant's algorithms): the standard library's calendar needs a time zone database that
// mingw's lacks.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // January and February count as months 10 and 11 of the year before, March being 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days lie between 0000-03-01 and 1970-01-01: 2026-12-22 gives 5 * 146097 + 9792 -
    // 719468 = 20809.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on an era's final day:
    // doe 146096 gives 145999 / 365 = 399, where 146000 would give 400.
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
    // Overflow is not checked, so callers must keep `count` small; ParseTime asks for at most 12.
    std::int64_t value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::optional<std::int64_t> ParseTime(std::string_view text) {
    if (!text.empty() && text.size() <= 12 && Digits(text, 0, text.size()) >= 0) {
        const std::int64_t seconds = Digits(text, 0, text.size());
        if (seconds <= kLastSecond) return seconds;
        return std::nullopt;
    }
    // YYYY-MM-DDThh:mm:ssZ, and nothing looser: a time without its zone would be a guess.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const std::int64_t y = Digits(text, 0, 4);
    const std::int64_t m = Digits(text, 5, 2);
    const std::int64_t d = Digits(text, 8, 2);
    const std::int64_t hh = Digits(text, 11, 2);
    const std::int64_t mm = Digits(text, 14, 2);
    const std::int64_t ss = Digits(text, 17, 2);
    // A field with a non-digit arrives as -1 and fails its lower bound. The month must pass before
    // it indexes kMonthDays.
    if (y < 1970 || m < 1 || m > 12 || d < 1 || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 ||
        ss > 59) {
        return std::nullopt;
    }
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int days = kMonthDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
    if (d > days) return std::nullopt;
    return DaysFromCivil(y, static_cast<int>(m), static_cast<int>(d)) * 86400 + hh * 3600 +
           mm * 60 + ss;
}

std::string FormatUtc(std::int64_t seconds) {
    // Rounds down, where plain division rounds toward zero: second -1 is day -1 with 86399 left
    // over, 1969-12-31T23:59:59Z.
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
    const auto system = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
    // floor, not duration_cast, so that half a second before 1970 is -1, not 0.
    return std::chrono::floor<std::chrono::seconds>(system).time_since_epoch().count();
}

}  // namespace bistabil_seed
