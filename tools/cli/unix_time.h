// Seconds of Unix time: read from the command line, written as UTC, and of a file.
#ifndef BISTABIL_CLI_UNIX_TIME_H
#define BISTABIL_CLI_UNIX_TIME_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bistabil_cli {

// The last second that ISO 8601 with four-digit years can name, 9999-12-31T23:59:59Z.
inline constexpr std::int64_t kLastSecond = 253402300799;

// The seconds that a TIME names, first to last: one second, or the seconds of a day.
struct TimeSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// A time as people type it, from 0 to kLastSecond: Unix seconds ("1766385325", "@1766385325",
// leading zeros allowed); ISO 8601 with its zone ("2026-12-22T06:35:25Z",
// "2026-12-22T07:35:25+01:00"); or without one, with a T or a space, as local time (TZ), as
// date and faketime read "2026-12-22 06:35:25"; or a day alone, "2026-12-22", in local time,
// from its 00:00:00 to its 23:59:59 (where the clock skipped either, from the first second it
// showed that day, or to the last). Nothing for anything else, for a local time or a whole day
// that the clock skipped, for a day not wholly from 0 to kLastSecond, and on Windows for a
// local time under a TZ that WindowsRuntimeReadsZone refuses.
std::optional<TimeSpan> ParseTimeSpan(std::string_view text);

// The first second of what ParseTimeSpan reads.
std::optional<std::int64_t> ParseTime(std::string_view text);

// What to tell of a text that ParseTimeSpan refuses: that it is no time as written, that it is
// outside the times above, that the local clock skipped it, or (on Windows) that TZ names a
// zone the C runtime cannot read.
std::string WhyNotATime(std::string_view text);

// Whether msvcrt reads TZ=`tz` as written: three letters, the hours west of UTC with
// optional :mm and :ss, and optionally a summer time's name ("CET-1", "CET-1CEST",
// "EST5EDT"). It takes anything else, a Linux user's "Europe/Berlin" too, silently for UTC,
// so the Windows build refuses a local time under such a TZ.
bool WindowsRuntimeReadsZone(std::string_view tz);

// "2026-12-22T06:35:25Z".
std::string FormatUtc(std::int64_t seconds);

// The file's modification time in whole Unix seconds, rounded down; throws
// std::filesystem::filesystem_error.
std::int64_t ModificationTime(const std::filesystem::path& path);

}  // namespace bistabil_cli

#endif  // BISTABIL_CLI_UNIX_TIME_H
