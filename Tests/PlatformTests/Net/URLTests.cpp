#include "Platform/Net/URL.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using platform::net::percentDecoded;
using platform::net::percentEncodedPath;
using platform::net::URL;

namespace {

struct ParsedCase {
    std::string text;
    std::string scheme;
    std::optional<std::string> host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
};

TEST(URLTest, ParsesTheComponentsOfAcceptedURLs) {
    const ParsedCase cases[] = {
        {"https://hub.example/owner/repo/resolve/main/Encoder.mlmodelc/model.mil", "https",
         "hub.example", std::nullopt, "/owner/repo/resolve/main/Encoder.mlmodelc/model.mil",
         std::nullopt},
        {"http://127.0.0.1:8080/api/models/o/a/tree/main?cursor=2", "http", "127.0.0.1", 8080,
         "/api/models/o/a/tree/main", "cursor=2"},
        {"HTTP://Host.Example", "http", "Host.Example", std::nullopt, "", std::nullopt},
        {"http://[::1]:9/a%20b#part", "http", "::1", 9, "/a%20b", std::nullopt},
        {"http://user:secret@proxy.example:3128", "http", "proxy.example", 3128, "", std::nullopt},
        {"file:///tmp/models/a%20b", "file", std::nullopt, std::nullopt, "/tmp/models/a%20b",
         std::nullopt},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.text);
        const auto url = URL::parse(expected.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), expected.text);
        EXPECT_EQ(url->scheme(), expected.scheme);
        EXPECT_EQ(url->host(), expected.host);
        EXPECT_EQ(url->port(), expected.port);
        EXPECT_EQ(url->path(), expected.path);
        EXPECT_EQ(url->query(), expected.query);
    }
}

TEST(URLTest, RefusesTextsThatAreNotAbsoluteURLs) {
    const std::string refused[] = {
        "",
        "/o/a/resolve/main/file",  // a relative reference, as an empty base URL leaves it
        "hub.example/o/a",
        "https://hub.example/a b",
        "https://hub.example/a\tb",
        "https://hub.example/caf\xC3\xA9",
        "https://hub.example/a|b",
        "https://hub.example/{a}",
        "https://hub.example/a\"b",
        "https://hub.example/a%zz",
        "https://hub.example/a%4",
        "https://hub.example:99999/",
        "https://hub.example:port/",
        "https:///no-host",
        "http://:8080/no-host",
        "mailto:someone@example.com",
        "1http://hub.example/",
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(URL::parse(text)) << text;
    }
}

TEST(URLTest, PercentEncodesWhatAURLPathMayNotHold) {
    const std::pair<std::string, std::string> cases[] = {
        {"Encoder.mlmodelc/weights/weight.bin", "Encoder.mlmodelc/weights/weight.bin"},
        {"voices/af heart.bin", "voices/af%20heart.bin"},
        {"a?b#c%d", "a%3Fb%23c%25d"},
        {"caf\xC3\xA9.txt", "caf%C3%A9.txt"},
        {"keep!$&'()*+,;=:@~-._", "keep!$&'()*+,;=:@~-._"},
        {"", ""},
    };
    for (const auto& [path, encoded] : cases) {
        EXPECT_EQ(percentEncodedPath(path), encoded) << path;
        EXPECT_EQ(percentDecoded(encoded), path) << encoded;
    }
    EXPECT_EQ(percentDecoded("100%"), std::nullopt);
}

TEST(URLTest, AppendsPathComponentsBeforeTheQuery) {
    const auto base = URL::parse("https://hub.example/models?x=1");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->appendingPathComponent("o a").absoluteString(),
              "https://hub.example/models/o%20a?x=1");
    EXPECT_EQ(URL::parse("https://hub.example/")->appendingPathComponent("f").absoluteString(),
              "https://hub.example/f");
    EXPECT_EQ(URL::parse("https://hub.example")->appendingPathComponent("a/b").path(), "/a/b");
    // A file URL without a path ends in the "//" before its empty authority; the component
    // still becomes the path, not a host.
    const auto appended = URL::parse("file://")->appendingPathComponent(std::string("\0-te", 4));
    EXPECT_EQ(appended.absoluteString(), "file:///%00-te");
    EXPECT_EQ(appended.host(), std::nullopt);
    EXPECT_EQ(appended.filePath(), std::string("/\0-te", 5));
}

// A first folder named like a Windows drive ("c:") is an ordinary folder here; the URL
// library refuses such file URLs on its own, which left fileURL and appendingPathComponent
// without a URL to return.
TEST(URLTest, FileURLsWhosePathStartsLikeADriveAreOrdinaryPaths) {
    const auto parsed = URL::parse("file:///c:/models/x");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->host(), std::nullopt);
    EXPECT_EQ(parsed->path(), "/c:/models/x");
    EXPECT_EQ(parsed->filePath(), "/c:/models/x");

    for (const std::filesystem::path path : {"/c:", "/c:/x", "/Z:/", "/f:///tmp/a\xFF\x10"}) {
        const auto url = URL::fileURL(path);
        EXPECT_EQ(url.filePath(), path) << path;
    }
    EXPECT_EQ(URL::fileURL("/").appendingPathComponent("c:").filePath(), "/c:");
    EXPECT_EQ(URL::parse("file://localhost")->appendingPathComponent("d:").path(), "/d:");
    EXPECT_FALSE(URL::parse("file://elsewhere.example/c:/x")) << "only local file URLs";
}

TEST(URLTest, FileURLsRoundTripTheirPath) {
    const std::filesystem::path path = "/tmp/Sonavex Models/caf\xC3\xA9#1.bin";
    const auto url = URL::fileURL(path);
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.absoluteString(), "file:///tmp/Sonavex%20Models/caf%C3%A9%231.bin");
    EXPECT_EQ(url.filePath(), path);
    EXPECT_EQ(url.appendingPathComponent("x").filePath(), path / "x");
}

}  // namespace
