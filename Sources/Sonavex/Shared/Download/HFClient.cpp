/*
 * Supplies the parts that hub requests are built from and the readers for what comes back.
 * authorizedRequest looks the token up through huggingFaceToken on each call, and session hands
 * out one lazily built URLSession. The readers work on an answer already received: nextPageURL
 * picks a link out of a header, looksLikeHTML and validateJSONResponse inspect the first
 * sniffLength bytes of a body, and retryAfter turns a header into seconds. The offline switch is
 * only stored here, so a caller has to ask offlineMode before it sends.
 */
#include "Sonavex/Shared/Download/HFClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "Platform/System/Environment.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Platform/Time/Clock.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"

namespace sonavex {

namespace {

// Counted in grapheme clusters, not bytes, so cutting the snippet never splits a character.
constexpr std::size_t kSnippetCharacters = 100;

// A plain flag: turning it on does not stop a request that has already passed its check.
std::atomic<bool> offlineSwitch = false;

// Whether the parameters of one link (the text after its ">") name the relation "next".
bool namesNextRelation(std::string_view parameters) {
    const std::string lowered = platform::text::lowercasedASCII(parameters);
    const auto rel = lowered.find("rel=");
    if (rel == std::string::npos) {
        return false;
    }
    std::string_view value = std::string_view(lowered).substr(rel + 4);
    // Without a ';' the find gives npos and substr keeps the whole rest. From ` rel="prev next";
    // title="x"` this leaves `"prev next"`, and the trimming below takes off the quotes.
    value = value.substr(0, value.find(';'));
    value =
        platform::text::trimmingCharacters(platform::text::trimmingCharacters(value, " \t"), "\"");
    // One link may carry several relations separated by spaces. Each is compared as a whole word,
    // so "prev next" matches on its second word while "nextpage" does not match.
    while (!value.empty()) {
        const auto space = value.find(' ');
        if (value.substr(0, space) == "next") {
            return true;
        }
        value = space == std::string_view::npos ? std::string_view() : value.substr(space + 1);
    }
    return false;
}

// The limits count characters, which fixes the field's width: with 2 and 2, both "8" and "008" are
// refused. Text such as "-5" is refused although its length fits.
std::optional<int> numberIn(std::string_view text, std::size_t minDigits, std::size_t maxDigits) {
    if (text.size() < minDigits || text.size() > maxDigits || text.starts_with('-')) {
        return std::nullopt;
    }
    return platform::text::wholeNumber<int>(text);
}

// The position is zero-based, so "Nov" gives 10. Only `name` is lowercased here, so the entries of
// `names` must be lower case already.
std::optional<unsigned> nameIndex(std::string_view name,
                                  const std::vector<std::string_view>& names) {
    const std::string lowered = platform::text::lowercasedASCII(name);
    const auto found = std::find(names.begin(), names.end(), lowered);
    return found == names.end() ? std::nullopt
                                : std::optional(static_cast<unsigned>(found - names.begin()));
}

// An HTTP date, "EEE, dd MMM yyyy HH:mm:ss zzz" in English, in GMT. Kept in whole seconds:
// a four-digit year spans far more than the clock's nanosecond count can hold (about the
// years 1678 to 2261), while in seconds every such date fits many times over.
std::optional<std::chrono::sys_seconds> httpDate(std::string_view text) {
    static const std::vector<std::string_view> kWeekdays = {"sun", "mon", "tue", "wed",
                                                            "thu", "fri", "sat"};
    static const std::vector<std::string_view> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    // "Sun," "06" "Nov" "1994" "08:49:37" "GMT"
    std::vector<std::string_view> fields;
    // Each single space ends a field, so a doubled space between two fields yields an empty one,
    // and the count of six below then refuses the date.
    while (!text.empty()) {
        const auto space = text.find(' ');
        fields.push_back(text.substr(0, space));
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    // The order matters: the count is tested before any field is read, and the length of the time
    // field before its colons are indexed. The weekday only has to be a known name; it is not
    // compared with the date.
    if (fields.size() != 6 || fields[0].size() != 4 || !fields[0].ends_with(',') ||
        !nameIndex(fields[0].substr(0, 3), kWeekdays) || fields[4].size() != 8 ||
        fields[4][2] != ':' || fields[4][5] != ':' || (fields[5] != "GMT" && fields[5] != "UTC")) {
        return std::nullopt;
    }
    const auto day = numberIn(fields[1], 1, 2);
    const auto month = nameIndex(fields[2], kMonths);
    const auto year = numberIn(fields[3], 4, 4);
    const auto hour = numberIn(fields[4].substr(0, 2), 2, 2);
    const auto minute = numberIn(fields[4].substr(3, 2), 2, 2);
    const auto second = numberIn(fields[4].substr(6, 2), 2, 2);
    // Second 60 is let through for leap seconds. The sum at the end carries it over, so 23:59:60
    // becomes 00:00:00 of the next day.
    if (!day || !month || !year || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
        *second > 60) {
        return std::nullopt;
    }
    // chrono months start at 1 and nameIndex at 0, hence the + 1: "Nov" is 10 and becomes month
    // 11. ok() then refuses days the month lacks, such as day 0, 31 April or 29 February outside a
    // leap year.
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(*month + 1),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
           std::chrono::seconds(*second);
}

std::optional<double> decimalNumber(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    return platform::text::wholeNumber<double>(text);
}

}  // namespace

std::optional<std::string> HFClient::huggingFaceToken() {
    for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) {
        if (auto value = platform::system::environmentValue(name)) {
            return value;
        }
    }
    return std::nullopt;
}

platform::net::URLRequest HFClient::authorizedRequest(const platform::net::URL& url,
                                                      double timeout) {
    platform::net::URLRequest request(url, timeout);
    if (const auto token = huggingFaceToken()) {
        request.setValue("Bearer " + *token, "Authorization");
    }
    return request;
}

platform::net::URLSession& HFClient::session() {
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait for the first to finish.
    static platform::net::URLSession shared(platform::net::URLSessionConfiguration{
        .connectionProxyDictionary = ModelRegistry::configureProxySettings()});
    return shared;
}

bool HFClient::offlineMode() {
    return offlineSwitch.load();
}

void HFClient::setOfflineMode(bool offline) {
    offlineSwitch.store(offline);
}

std::optional<platform::net::URL> HFClient::nextPageURL(
    const platform::net::HTTPURLResponse& response) {
    const auto header = response.value("Link");
    if (!header) {
        return std::nullopt;
    }
    std::string_view rest = *header;
    for (;;) {
        const auto open = rest.find('<');
        if (open == std::string_view::npos) {
            return std::nullopt;
        }
        const auto close = rest.find('>', open + 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto target = rest.substr(open + 1, close - open - 1);
        const auto afterTarget = rest.substr(close + 1);
        // The comma is looked for only after the closing '>', so one inside the address does not
        // split the link. With `<a>; rel="prev", <b>; rel="next"` the first pass rejects a and
        // leaves ` <b>; rel="next"`, and the second returns b.
        const auto comma = afterTarget.find(',');
        if (namesNextRelation(afterTarget.substr(0, comma))) {
            return platform::net::URL::parse(target);
        }
        if (comma == std::string_view::npos || comma + 1 == afterTarget.size()) {
            return std::nullopt;
        }
        rest = afterTarget.substr(comma + 1);
    }
}

bool HFClient::looksLikeHTML(std::string_view body) {
    // Leading white space uses up part of the sniffed bytes, since the cut comes before the
    // trimming.
    const std::string start = platform::text::lowercasedASCII(
        platform::text::trimmingWhitespaceAndNewlines(body.substr(0, sniffLength)));
    return start.starts_with("<!doctype html") || start.starts_with("<html") ||
           start.starts_with("<?xml");
}

void HFClient::validateJSONResponse(std::string_view body, std::string_view path) {
    const auto start = body.substr(0, sniffLength);
    // The cut can fall inside a multi-byte character, which makes the start of a well-formed body
    // ill-formed. Such a start gets only the narrower test for known openings, and its error
    // carries no snippet.
    if (!platform::text::isWellFormedUTF8(start)) {
        if (looksLikeHTML(body)) {
            throw DownloadError::htmlErrorResponse(std::string(path), "");
        }
        return;
    }
    const std::string trimmed = platform::text::trimmingWhitespaceAndNewlines(start);
    // No JSON value begins with '<', so any markup is caught here, not just the openings
    // looksLikeHTML knows. An empty body passes.
    if (!trimmed.starts_with('<')) {
        return;
    }
    const auto characters = platform::text::graphemeClusters(trimmed);
    std::string snippet;
    for (std::size_t index = 0; index < std::min(characters.size(), kSnippetCharacters); ++index) {
        snippet += characters[index];
    }
    throw DownloadError::htmlErrorResponse(std::string(path), std::move(snippet));
}

std::optional<double> HFClient::retryAfter(const platform::net::HTTPURLResponse& response) {
    const auto header = response.value("Retry-After");
    if (!header) {
        return std::nullopt;
    }
    // The header holds either a number of seconds or an HTTP date, and the number is tried first.
    if (const auto seconds = decimalNumber(*header)) {
        return *seconds > 0 ? *seconds : 0.0;  // also turns an undefined number into 0
    }
    if (const auto date = httpDate(*header)) {
        // Subtracted in seconds, so that a date outside the clock's range (year 1007, year
        // 9999) cannot overflow the clock's nanoseconds: one far in the past waits nothing,
        // one far ahead comes out as the long wait it asks for, which the retry policy caps.
        const auto now = platform::time::currentClock()->now();
        const auto nowInSeconds = std::chrono::floor<std::chrono::seconds>(now);
        // floor rounds towards the past, so this fraction is at least 0 and below 1. At
        // 12:00:00.25 a date of 12:00:10 gives 10 - 0.25 = 9.75 seconds.
        const std::chrono::duration<double> sinceWholeSecond = now - nowInSeconds;
        const double untilThen =
            static_cast<double>((*date - nowInSeconds).count()) - sinceWholeSecond.count();
        return std::max(untilThen, 0.0);
    }
    return std::nullopt;
}

}  // namespace sonavex
