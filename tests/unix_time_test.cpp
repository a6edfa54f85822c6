// tools/cli/unix_time.h: times and days read as people type them, and the zones msvcrt reads.
#include "cli/unix_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr std::int64_t kSecond = 1797921325;  // 2026-12-22T06:35:25Z

// The time zone of this process, for times read as local time, as TZ sets it for date.
class LocalZone {
  public:
    explicit LocalZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~LocalZone() {
        old_ ? ::setenv("TZ", old_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<std::string> old_;
};

TEST(UnixTimeTest, ReadsTimesAsPeopleTypeThemAndRefusesTheRest) {
    // Central European time, with its summer time, spelt out: no time zone database needed.
    const LocalZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::pair<const char*, std::int64_t> good[] = {
        {"0", 0},
        {"1797921325", kSecond},
        {"@1797921325", kSecond},
        {"0000001797921325", kSecond},
        {"@000", 0},
        {"2026-12-22T06:35:25Z", kSecond},
        {"2026-12-22 06:35:25Z", kSecond},
        {"2026-12-22T07:35:25+01:00", kSecond},
        {"2026-12-22T07:35:25+0100", kSecond},
        {"2026-12-22T08:35:25+02", kSecond},
        {"2026-12-22T01:05:25-05:30", kSecond},
        // Without a zone, local time: winter's and summer's.
        {"2026-12-22 07:35:25", kSecond},
        {"2026-12-22T07:35:25", kSecond},
        {"2026-07-01 12:00:00", 1782900000},
        {"1970-01-01T00:00:00Z", 0},
        {"2000-02-29T23:59:59Z", 951868799},
        {"2106-02-07T06:28:15Z", 4294967295},
        {"9999-12-31T23:59:59Z", bistabil_cli::kLastSecond},
    };
    for (const auto& [text, seconds] : good) {
        SCOPED_TRACE(text);
        EXPECT_EQ(seconds, bistabil_cli::ParseTime(text));
        if (std::string(text).size() == 20 && text[10] == 'T') {
            EXPECT_EQ(text, bistabil_cli::FormatUtc(seconds));
        }
    }
    // Each refused with the reason that would help: how to write a time, the times there are,
    // or that the local clock skipped this one.
    const char* const kForm = "is not a TIME";
    const char* const kRange = "is outside the times a seed can come from";
    const char* const kSkipped = "never happened in the local time zone";
    const std::pair<const char*, const char*> bad[] = {
        {"", kForm},
        {"@", kForm},
        {"@-1", kForm},
        {"-1", kForm},
        {"1e9", kForm},
        {"12a", kForm},
        {"@2026-12-22T06:35:25Z", kForm},
        {"2026-12-22T06:35:25 Z", kForm},
        {"2026-12-22T06:35:25+1", kForm},
        {"2026-12-22T06:35:25+01:0", kForm},
        {"2026-12-22T06:35:25+24:00", kForm},
        {"2026-12-22_06:35:25", kForm},
        {"2026-02-29T00:00:00Z", kForm},
        {"2026-13-01T00:00:00Z", kForm},
        {"2026-12-22T24:00:00Z", kForm},
        {"+026-12-22T23:59:59Z", kForm},
        {"-026-12-22 23:59:59", kForm},
        {"1969-12-31T23:59:59Z", kRange},
        {"1900-01-01 00:00:00", kRange},
        // mktime's -1 here is the second before 1970, not a failure.
        {"1970-01-01 00:59:59", kRange},
        {"1970-01-01T00:30:00+01:00", kRange},
        {"9999-12-31T23:59:59-01:00", kRange},
        {"253402300800", kRange},
        {"0000253402300800", kRange},
        {"@9999999999999", kRange},
        // The hour that the clock skips in spring.
        {"2026-03-29 02:30:00", kSkipped},
    };
    for (const auto& [text, why] : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(std::nullopt, bistabil_cli::ParseTime(text));
        // Appended, not added: g++ 12 warns wrongly of "'" + std::string (-Wrestrict).
        const std::string start = std::string(1, '\'').append(text).append("' ").append(why);
        EXPECT_EQ(start, bistabil_cli::WhyNotATime(text).substr(0, start.size()));
    }
}

// A day alone is the local day, 00:00:00 to 23:59:59, in zones with summer time: days of 23 and
// 25 hours, one whose midnight the clock skips (summer time from 00:00, as in Cuba), and one
// that it skips whole (a zone 24 hours ahead in "summer", from day 100), which is refused.
TEST(UnixTimeTest, ReadsADayAloneAsTheLocalDaysFirstToLastSecond) {
    const struct {
        const char* tz;
        const char* day;
        std::int64_t first;
        std::int64_t last;
    } days[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-01-01", 1767222000, 1767308399},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-12-31", 1798671600, 1798757999},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-29", 1774738800, 1774821599},  // 23 hours
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-10-25", 1792879200, 1792969199},  // 25 hours
        {"UTC0", "1970-01-01", 0, 86399},
        {"UTC0", "9999-12-31", bistabil_cli::kLastSecond - 86399, bistabil_cli::kLastSecond},
        // 00:00 to 00:59 never happened: the day starts at 01:00 CDT.
        {"CST5CDT,M3.2.0/0,M11.1.0/1", "2026-03-07", 1772859600, 1772945999},
        {"CST5CDT,M3.2.0/0,M11.1.0/1", "2026-03-08", 1772946000, 1773028799},
        {"AAA10BBB-14,J100/0,J300/0", "2026-04-09", 1775728800, 1775815199},
        {"AAA10BBB-14,J100/0,J300/0", "2026-04-11", 1775815200, 1775901599},
    };
    for (const auto& [tz, day, first, last] : days) {
        SCOPED_TRACE(std::string(tz) + " " + day);
        const LocalZone zone(tz);
        const auto span = bistabil_cli::ParseTimeSpan(day);
        ASSERT_TRUE(span.has_value()) << bistabil_cli::WhyNotATime(day);
        EXPECT_EQ(first, span->first);
        EXPECT_EQ(last, span->last);
        EXPECT_EQ(first, bistabil_cli::ParseTime(day));
    }
    // A time names one second, as first and last.
    const auto second = bistabil_cli::ParseTimeSpan("2026-12-22T06:35:25Z");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(kSecond, second->first);
    EXPECT_EQ(kSecond, second->last);

    const struct {
        const char* tz;
        const char* day;
        const char* why;
    } bad[] = {
        {"AAA10BBB-14,J100/0,J300/0", "2026-04-10", "never happened in the local time zone"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "1970-01-01", "is outside the times a seed can come from"},
        {"CST6", "9999-12-31", "is outside the times a seed can come from"},
        {"UTC0", "1969-12-31", "is outside the times a seed can come from"},
        {"UTC0", "2026-02-29", "is not a TIME"},
        {"UTC0", "2026-1-01", "is not a TIME"},
        {"UTC0", "2026-01-01Z", "is not a TIME"},
        {"UTC0", "2026/01/01", "is not a TIME"},
    };
    for (const auto& [tz, day, why] : bad) {
        SCOPED_TRACE(std::string(tz) + " " + day);
        const LocalZone zone(tz);
        EXPECT_EQ(std::nullopt, bistabil_cli::ParseTimeSpan(day));
        const std::string start = std::string(1, '\'').append(day).append("' ").append(why);
        EXPECT_EQ(start, bistabil_cli::WhyNotATime(day).substr(0, start.size()));
    }
}

// The zones that msvcrt reads as written, and what a Linux user has exported instead, which
// msvcrt would take for UTC without a word.
TEST(UnixTimeTest, TellsTheZonesThatTheWindowsRuntimeReads) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"UTC", true},
        {"CET-1", true},
        {"CET-1CEST", true},
        {"EST5EDT", true},
        {"IST-5:30", true},
        {"XYZ+01:02:03", true},
        {"Europe/Berlin", false},
        {"UTC0:", false},
        {"CET-123", false},
        {"CET-1:2:3:4", false},
        {"CET-1CE", false},
        {":Europe/Berlin", false},
        {"C1", false},
        {"UTC0/", false},
    };
    for (const auto& [tz, read] : cases) {
        SCOPED_TRACE(tz);
        EXPECT_EQ(read, bistabil_cli::WindowsRuntimeReadsZone(tz));
    }
}

}  // namespace
