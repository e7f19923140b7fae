/*
 * Writes and reads UTC date-times with the calendar types of std::chrono. Writing splits the time
 * into a day and the seconds within it. Reading takes the date and time from fixed columns, checks
 * their ranges, then walks over the optional fraction and the zone, and finally turns everything
 * into seconds since 1970.
 */
#include "Platform/Time/InternetDateTime.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace platform::time {

namespace {

using std::chrono::days;
using std::chrono::seconds;

// The value of `count` decimal digits starting at `offset`; none when one is not a digit.
std::optional<int> digitsAt(std::string_view text, std::size_t offset, std::size_t count) {
    // Text that is too short gives none here, so callers may ask for columns past its end.
    if (offset + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t index = offset; index < offset + count; ++index) {
        if (text[index] < '0' || text[index] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[index] - '0');
    }
    return value;
}

bool characterAt(std::string_view text, std::size_t offset, char expected) {
    return offset < text.size() && text[offset] == expected;
}

// The clock counts nanoseconds in 64 bits: about 292 years either side of 1970. Dates are
// kept a little inside that.
constexpr std::int64_t kLimitSeconds = 9'000'000'000;

}  // namespace

std::string internetDateTimeString(Clock::TimePoint time) {
    // floor rounds towards the past, where a plain cast would round towards zero: half a second
    // before 1970 becomes 1969-12-31T23:59:59Z, not 1970-01-01T00:00:00Z. It also keeps the
    // seconds within the day from being negative.
    const auto wholeSeconds = std::chrono::floor<seconds>(time);
    const auto day = std::chrono::floor<days>(wholeSeconds);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss<seconds> clockTime(wholeSeconds - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clockTime.hours().count()),
                  static_cast<int>(clockTime.minutes().count()),
                  static_cast<int>(clockTime.seconds().count()));
    return text;
}

std::optional<Clock::TimePoint> dateFromInternetDateTime(std::string_view text) {
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    const auto hour = digitsAt(text, 11, 2);
    const auto minute = digitsAt(text, 14, 2);
    const auto second = digitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !characterAt(text, 4, '-') ||
        !characterAt(text, 7, '-') || !characterAt(text, 10, 'T') || !characterAt(text, 13, ':') ||
        !characterAt(text, 16, ':')) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // digitsAt() accepts no sign, so the time fields need only an upper limit. ok() refuses a
    // month 0 or 13 and a day the month lacks, leap years included.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    // The seconds end at index 18, so a fraction or the zone starts here.
    std::size_t offset = 19;
    if (characterAt(text, offset, '.')) {
        const std::size_t fractionStart = ++offset;
        while (offset < text.size() && text[offset] >= '0' && text[offset] <= '9') {
            ++offset;
        }
        // A point must be followed by at least one digit.
        if (offset == fractionStart) {
            return std::nullopt;
        }
    }
    std::int64_t zoneSeconds = 0;
    if (characterAt(text, offset, 'Z')) {
        ++offset;
    } else if (characterAt(text, offset, '+') || characterAt(text, offset, '-')) {
        const bool west = text[offset] == '-';
        const auto zoneHours = digitsAt(text, offset + 1, 2);
        const auto zoneMinutes = digitsAt(text, offset + 4, 2);
        if (!zoneHours || !zoneMinutes || !characterAt(text, offset + 3, ':') || *zoneHours > 23 ||
            *zoneMinutes > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800.
        zoneSeconds = (*zoneHours * 3600 + *zoneMinutes * 60) * (west ? -1 : 1);
        // The sign, two digits, the colon and two more digits.
        offset += 6;
    } else {
        return std::nullopt;
    }
    // Anything left after the zone makes the whole text invalid.
    if (offset != text.size()) {
        return std::nullopt;
    }
    // The local time minus its offset from UTC is the time in UTC.
    const std::int64_t sinceEpoch =
        static_cast<std::int64_t>(std::chrono::sys_days(date).time_since_epoch().count()) * 86400 +
        *hour * 3600 + *minute * 60 + *second - zoneSeconds;
    // Checked while still in seconds, because the conversion to the clock's finer ticks below
    // could overflow. At the limit, 9,000,000,000 s is 9.0e18 ns, under the 64-bit maximum of
    // about 9.22e18.
    if (sinceEpoch < -kLimitSeconds || sinceEpoch > kLimitSeconds) {
        return std::nullopt;
    }
    return Clock::TimePoint(
        std::chrono::duration_cast<Clock::TimePoint::duration>(seconds(sinceEpoch)));
}

}  // namespace platform::time
