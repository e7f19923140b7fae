/*
 * Checks the small parsers behind HTTP answers: the case-blind header list, the readers of status
 * and field lines, and the length a response announces. Each test works on plain values with no
 * server. The line and length tests run tables of input and expected result, where nullopt or -1
 * stands for input that gives nothing usable.
 */
#include "Platform/Net/HTTPHeaders.h"

#include <gtest/gtest.h>

#include "Platform/Net/HTTPURLResponse.h"

using platform::net::HTTPHeaders;
using platform::net::HTTPURLResponse;
using platform::net::URL;

namespace {

TEST(HTTPHeadersTest, LooksNamesUpWithoutRegardToCase) {
    HTTPHeaders headers{{"Content-Type", "application/json"}, {"ETag", "\"abc\""}};
    EXPECT_EQ(headers.value("content-type"), "application/json");
    EXPECT_EQ(headers.value("ETAG"), "\"abc\"");
    EXPECT_TRUE(headers.contains("etag"));
    EXPECT_EQ(headers.value("Link"), std::nullopt);

    // Setting a name already present changes its value in place, so the count stays at two and the
    // order holds.
    headers.set("etag", "\"def\"");
    EXPECT_EQ(headers.value("ETag"), "\"def\"");
    EXPECT_EQ(headers.fields().size(), 2u);
    EXPECT_EQ(headers.fields()[1].first, "ETag");  // keeps its first spelling

    headers.remove("CONTENT-TYPE");
    EXPECT_FALSE(headers.contains("Content-Type"));
}

TEST(HTTPHeadersTest, SetReplacesEveryFieldOfTheNameAndRepeatedFieldsJoin) {
    HTTPHeaders headers;
    headers.add("Link", "<a>; rel=\"prev\"");
    headers.add("link", "<b>; rel=\"next\"");
    EXPECT_EQ(headers.value("LINK"), "<a>; rel=\"prev\", <b>; rel=\"next\"");
    // One set collapses both Link fields, whichever case each was added in, into a single one.
    headers.set("Link", "<c>");
    EXPECT_EQ(headers.value("link"), "<c>");
    EXPECT_EQ(headers.fields().size(), 1u);
}

TEST(HTTPHeadersTest, StatusLinesGiveTheirCode) {
    // The code needs exactly the shape of a status line: extra spaces before it are skipped, but
    // two digits, letters or a line that merely contains HTTP/1.1 further on give nothing.
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"HTTP/1.1 206 Partial Content\r\n", 206},
        {"HTTP/2 200\r\n", 200},
        {"HTTP/1.1  404 \r\n", 404},
        {"HTTP/1.1 20\r\n", std::nullopt},
        {"HTTP/1.1 abc OK\r\n", std::nullopt},
        {"HTTP/1.1\r\n", std::nullopt},
        {"Content-Type: HTTP/1.1 200\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, code] : cases) {
        EXPECT_EQ(platform::net::statusLineCode(line), code) << line;
    }
}

TEST(HTTPHeadersTest, FieldLinesSplitAtTheFirstColon) {
    using Field = HTTPHeaders::Field;
    // Later colons belong to the value, as in the URL and the time of day. Blanks around name and
    // value go, and a field with an empty value is still a field, unlike a line with no colon.
    const std::pair<std::string, std::optional<Field>> cases[] = {
        {"Content-Range: bytes 0-9/10\r\n", Field{"Content-Range", "bytes 0-9/10"}},
        {"Link:<https://hub.example/p?c=2>; rel=\"next\"\n",
         Field{"Link", "<https://hub.example/p?c=2>; rel=\"next\""}},
        {"  X-Empty:   \t\r\n", Field{"X-Empty", ""}},
        {"Retry-After: Sun, 06 Nov 1994 08:49:37 GMT\r\n",
         Field{"Retry-After", "Sun, 06 Nov 1994 08:49:37 GMT"}},
        {"no colon here\r\n", std::nullopt},
        {"\r\n", std::nullopt},
    };
    for (const auto& [line, field] : cases) {
        EXPECT_EQ(platform::net::headerFieldLine(line), field) << line;
    }
}

TEST(HTTPURLResponseTest, ExpectedContentLengthIsMinusOneUnlessAnnouncedWell) {
    // A nullopt header leaves the field out altogether. A zero length is a real announcement and
    // must stay distinct from -1, which also covers negative, partly numeric and empty values.
    const std::pair<std::optional<std::string>, std::int64_t> cases[] = {
        {"1048576", 1048576}, {"0", 0}, {std::nullopt, -1}, {"-3", -1}, {"12x", -1}, {"", -1},
    };
    for (const auto& [header, expected] : cases) {
        HTTPURLResponse response{*URL::parse("https://hub.example/f"), 200, {}};
        if (header) {
            response.headers.set("content-length", *header);
        }
        EXPECT_EQ(response.expectedContentLength(), expected) << header.value_or("(none)");
    }
}

}  // namespace
