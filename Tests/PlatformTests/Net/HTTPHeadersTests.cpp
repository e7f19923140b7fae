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
    headers.set("Link", "<c>");
    EXPECT_EQ(headers.value("link"), "<c>");
    EXPECT_EQ(headers.fields().size(), 1u);
}

TEST(HTTPURLResponseTest, ExpectedContentLengthIsMinusOneUnlessAnnouncedWell) {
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
