/*
 * Checks the static helpers of HFClient: the token and request headers, the shared session, the
 * offline switch, and the parsing of Link headers, HTML bodies and Retry-After. The parsers are
 * fed hand-made responses and strings through tables of input and expected result, so no server is
 * involved. The token, proxy, offline and clock tests change state shared by the whole process,
 * such as environment variables and the current clock, so they set up what they need before
 * calling the client.
 */
#include "Sonavex/Shared/Download/HFClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/Time/ManualClock.h"
#include "Sonavex/Shared/Download/DownloadError.h"

namespace {

using platform::net::HTTPURLResponse;
using platform::net::URL;
using sonavex::DownloadError;
using sonavex::HFClient;

// Tests pass header names in lower case as well as in their usual spelling, so the lookups behind
// them must ignore case.
HTTPURLResponse responseWith(std::string_view name, std::string value) {
    HTTPURLResponse response{*URL::parse("http://hub.test/api"), 200, {}};
    response.headers.add(std::string(name), std::move(value));
    return response;
}

TEST(HFClientTest, TheTokenIsTheFirstSetVariableTakenUnchanged) {
    // The machine running the tests may have any of these set, so all three are cleared before the
    // case without a token.
    for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) {
        ::unsetenv(name);
    }
    const auto url = *URL::parse("http://hub.test/file");
    EXPECT_FALSE(HFClient::authorizedRequest(url, 30).headers.contains("Authorization"));

    ::setenv("HUGGINGFACEHUB_API_TOKEN", "third", 1);
    // The variables are set from lowest to highest precedence, so each step shows the newly set
    // one overriding those before it. The blanks around `second` survive, because the value is not
    // trimmed.
    EXPECT_EQ(HFClient::huggingFaceToken(), "third");
    ::setenv("HUGGING_FACE_HUB_TOKEN", " second ", 1);
    EXPECT_EQ(HFClient::huggingFaceToken(), " second ");
    ::setenv("HF_TOKEN", "", 1);
    const auto request = HFClient::authorizedRequest(url, 30);
    EXPECT_EQ(request.value("Authorization"), "Bearer ");
    EXPECT_EQ(request.timeoutInterval, 30);
    EXPECT_EQ(request.url, url);
    EXPECT_EQ(request.headers.fields().size(), 1u);
}

// The variable is set before the session is first requested here, because a session made once
// keeps the settings it was made with. Only the host of the proxy address appears under
// `HTTPProxy`, without scheme or port.
TEST(HFClientTest, TheSharedSessionIsMadeOnceWithTheProxySettings) {
    ::setenv("http_proxy", "http://proxy.local:3128", 1);
    ::unsetenv("https_proxy");
    // Sized in advance so that each thread writes to its own element; growing the vector while
    // threads hold references into it would leave those dangling. The joins below make the results
    // visible before they are compared.
    std::vector<platform::net::URLSession*> sessions(4);
    std::vector<std::thread> threads;
    for (auto& session : sessions) {
        threads.emplace_back([&session] { session = &HFClient::session(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (auto* session : sessions) {
        EXPECT_EQ(session, sessions.front());
    }
    const auto& proxies = HFClient::session().configuration().connectionProxyDictionary;
    ASSERT_TRUE(proxies);
    EXPECT_EQ(proxies->at("HTTPProxy"), platform::net::ProxyValue(std::string("proxy.local")));
}

TEST(HFClientTest, TheOfflineSwitchStartsOffAndKeepsItsValue) {
    EXPECT_FALSE(HFClient::offlineMode());
    HFClient::setOfflineMode(true);
    EXPECT_TRUE(HFClient::offlineMode());
    // The switch is shared by the process, so it is turned off again; left on, it would make later
    // downloads in the same run fail.
    HFClient::setOfflineMode(false);
    EXPECT_FALSE(HFClient::offlineMode());
}

TEST(HFClientTest, NextPageIsTheLinkWhoseRelationsIncludeNext) {
    // Commas separate links, but not inside the angle brackets, as `a,b` shows. The relation may
    // be quoted or bare, in any case, and one of several separated by spaces. A missing closing
    // bracket or an unparsable address yields no next page rather than an error.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {R"(<http://hub.test/p?cursor=1>; rel="prev", <http://hub.test/p?cursor=3>; rel="next")",
         "http://hub.test/p?cursor=3"},
        {"<http://hub.test/p?cursor=2>; rel=NEXT", "http://hub.test/p?cursor=2"},
        {R"(<http://hub.test/p?cursor=2>; rel="prev next")", "http://hub.test/p?cursor=2"},
        {"<http://hub.test/a,b>; title=x; rel=next", "http://hub.test/a,b"},
        {"<http://hub.test/p?cursor=9>; rel=last", std::nullopt},
        {"<http://hub.test/p?cursor=9>; rel=last,", std::nullopt},
        {"<not a url>; rel=next", std::nullopt},
        {"<http://hub.test/p; rel=next", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [header, expected] : cases) {
        const auto next = HFClient::nextPageURL(responseWith("link", header));
        EXPECT_EQ(next ? std::optional(next->absoluteString()) : std::nullopt, expected) << header;
    }
    const HTTPURLResponse withoutLink{*URL::parse("http://hub.test/api"), 200, {}};
    EXPECT_FALSE(HFClient::nextPageURL(withoutLink));
}

TEST(HFClientTest, HTMLIsRecognisedAfterLeadingWhiteSpaceInAnyCase) {
    // A no-break space (C2 A0) counts as leading white space and an XML prologue counts as a page,
    // while a bare `<head>` does not. With 600 blanks in front, the tag lies beyond the first 512
    // bytes, the part that is examined.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"\n\n  <!DOCTYPE HTML><html></html>", true},
        {"\xC2\xA0<HTML lang=en>", true},
        {"<?xml version=\"1.0\"?><Error/>", true},
        {"[{\"path\":\"a\"}]", false},
        {"<head></head>", false},
        {"\xFF\xFE<html>", false},
        {"", false},
        {std::string(600, ' ') + "<html>", false},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(HFClient::looksLikeHTML(body), expected) << body;
    }
}

TEST(HFClientTest, AJSONBodyThatIsAPageFailsWithASnippetOfAtMostAHundredCharacters) {
    const std::string page = "\n\n   <!DOCTYPE HTML>" + std::string(200, 'x');
    try {
        HFClient::validateJSONResponse(page, "q8");
        FAIL() << "expected htmlErrorResponse";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::htmlErrorResponse);
        EXPECT_EQ(error.path(), "q8");
        // The five leading line breaks and blanks are skipped before the hundred characters are
        // counted, so the snippet starts at `<!DOCTYPE`.
        EXPECT_EQ(error.snippet(), page.substr(5, 100));
    }
    // Characters, not bytes: each "é" below is two bytes.
    try {
        HFClient::validateJSONResponse("<p>" + std::string(20 * 150, 'a'), "");
        FAIL();
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.snippet().size(), 100u);
    }
    std::string accented = "<";
    for (int index = 0; index < 120; ++index) {
        accented += "\xC3\xA9";
    }
    try {
        HFClient::validateJSONResponse(accented, "");
        FAIL();
    } catch (const DownloadError& error) {
        // One byte for `<` and two for each of 99 accented letters: 100 characters in 199 bytes.
        // Cutting by bytes would split a letter in half.
        EXPECT_EQ(error.snippet().size(), 1u + 2 * 99);
    }
    EXPECT_NO_THROW(HFClient::validateJSONResponse(" [ ]", ""));
    EXPECT_NO_THROW(HFClient::validateJSONResponse("{}", ""));
}

TEST(HFClientTest, ABodyThatIsNotTextFailsOnlyWhenItLooksLikeHTML) {
    // A two-byte character cut at byte 512 makes the start undecodable as strict UTF-8.
    const std::string cut = std::string(511, ' ') + "\xC3\xA9";
    EXPECT_NO_THROW(HFClient::validateJSONResponse(cut, ""));
    // The tag takes 6 bytes and the blanks 505, so the first byte of the accented letter is number
    // 512 and the second falls outside. The page is still recognised, but the undecodable start
    // gives an empty snippet.
    const std::string page = "<html>" + std::string(505, ' ') + "\xC3\xA9";
    try {
        HFClient::validateJSONResponse(page, "folder");
        FAIL() << "expected htmlErrorResponse";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::htmlErrorResponse);
        EXPECT_EQ(error.snippet(), "");
    }
}

TEST(HFClientTest, RetryAfterReadsSecondsOrAnHTTPDate) {
    auto clock = std::make_shared<platform::time::ManualClock>();  // 2023-11-14 22:13:20 GMT
    // A clock that stands still makes the waiting times exact, so they can be compared without a
    // tolerance.
    platform::time::setCurrentClock(clock);
    // Dates become the seconds left from the clock's time, and past dates or negative numbers
    // become 0. Midnight is 1 h 46 min 40 s after 22:13:20, hence 6400. A date that does not
    // exist, such as 31 November, gives no value.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"120", 120.0},
        {"-5", 0.0},
        {"2.5", 2.5},
        {"nan", 0.0},
        {"Tue, 14 Nov 2023 22:13:30 GMT", 10.0},
        {"Tue, 14 Nov 2023 22:13:19 GMT", 0.0},
        {"Wed, 15 Nov 2023 00:00:00 GMT", 6400.0},
        // Dates beyond the years a nanosecond count of the clock can hold (1677 to 2262).
        {"Thu, 01 Jan 1007 00:00:00 GMT", 0.0},
        {"Tue, 21 Sep 1677 00:00:00 GMT", 0.0},
        {"Sat, 12 Apr 2262 00:00:00 GMT", 7'523'372'800.0},
        {"Fri, 31 Dec 9999 23:59:59 GMT", 251'702'300'799.0},
        {"soon", std::nullopt},
        {"Tue, 31 Nov 2023 22:13:30 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [header, expected] : cases) {
        EXPECT_EQ(HFClient::retryAfter(responseWith("retry-after", header)), expected) << header;
    }
    const HTTPURLResponse without{*URL::parse("http://hub.test/api"), 503, {}};
    EXPECT_EQ(HFClient::retryAfter(without), std::nullopt);

    // Between two whole seconds, the part of the second already gone counts.
    clock->advance(std::chrono::milliseconds(250));
    // The date is 10 seconds after the clock's start and a quarter of a second has passed, which
    // leaves 9.75. Rounding the clock to whole seconds would give 10.
    EXPECT_EQ(HFClient::retryAfter(responseWith("Retry-After", "Tue, 14 Nov 2023 22:13:30 GMT")),
              9.75);
}

}  // namespace
