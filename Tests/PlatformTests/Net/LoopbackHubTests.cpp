/*
 * Runs the loopback hub against a real URLSession to pin down the behaviour that other tests build
 * on. The fixture writes a small repository into a temporary folder, and the hub serves it as tree
 * listings and as files. Tests either read these answers directly or first inject a fault for one
 * path, which the next requests for that path use up. The hub also logs requests, so a test can
 * check what the client sent as well as what came back.
 */
#include "TestSupport/LoopbackHub.h"

#include <gtest/gtest.h>

#include "Platform/Coding/JSON.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Crypto/Digest.h"
#include "Platform/Errors/URLError.h"
#include "Platform/Net/URLSession.h"
#include "TestSupport/TemporaryDirectory.h"

using platform::net::HTTPURLResponse;
using platform::net::URL;
using platform::net::URLRequest;
using platform::net::URLSession;
using testsupport::HubFault;
using testsupport::LoopbackHub;

namespace {

// Must match the owner/model folders the fixture writes, since the hub finds a repository by its
// path below the served folder.
constexpr std::string_view kRepo = "owner/model";

// Serves four files, three of them small and one of 3000 bytes. The threshold of 1000 lies between
// the sizes, so weight.bin is listed as a large file with an lfs entry while the 7-byte
// config.json is not.
class LoopbackHubTest : public testing::Test {
  protected:
    LoopbackHubTest() {
        folder.write("owner/model/config.json", R"({"a":1})");
        folder.write("owner/model/Encoder.mlmodelc/coremldata.bin", "0123456789");
        folder.write("owner/model/Encoder.mlmodelc/weights/weight.bin", weights);
        folder.write("owner/model/vocab.json", "[]");
        hub.setLargeFileThreshold(1000);
    }

    // Blocks until the whole body is there and returns it with the response. An HTTP error status
    // comes back as a normal result; only a transport failure or a cancel throws.
    std::pair<std::string, HTTPURLResponse> get(std::string_view path,
                                                platform::net::HTTPHeaders headers = {}) {
        URLRequest request(*URL::parse(hub.url(path)));
        request.headers = std::move(headers);
        return session.data(request);
    }
    // The status and type checks do not stop the test, so a wrong answer is reported here before
    // its body goes to the parser.
    platform::json::Value listing(std::string_view path) {
        const auto [body, response] = get(path);
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.value("Content-Type"), "application/json");
        return platform::json::Value::parse(body);
    }
    static std::string file(std::string_view path) {
        return LoopbackHub::resolvePath(kRepo, "main", path);
    }

    // Members are built in this order and destroyed in reverse. The hub needs the path of an
    // existing folder, and the session has to end before the hub it talks to, which in turn ends
    // before its files are deleted.
    const std::string weights = std::string(3000, 'w');
    testsupport::TemporaryDirectory folder;
    LoopbackHub hub{folder.path()};
    URLSession session;
};

TEST_F(LoopbackHubTest, ListsAFolderWithSizesAndContentIdentifiers) {
    const auto root = listing(LoopbackHub::treePath(kRepo, "main"));
    // Only direct children count here: the Encoder.mlmodelc folder is one entry, and its two files
    // do not appear.
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root[0]["type"], "directory");
    EXPECT_EQ(root[0]["path"], "Encoder.mlmodelc");
    EXPECT_EQ(root[1]["type"], "file");
    EXPECT_EQ(root[1]["path"], "config.json");
    EXPECT_EQ(root[1]["size"], 7);
    // A small file carries Git's blob identifier, the SHA-1 of "blob", the size, a zero byte and
    // the content. The zero byte is added as a separate char because a string literal converted to
    // std::string would end at it.
    EXPECT_EQ(root[1]["oid"],
              platform::crypto::SHA1::hashHex(std::string("blob 7") + '\0' + R"({"a":1})"));
    EXPECT_FALSE(root[1].contains("lfs"));

    const auto weightsFolder =
        listing(LoopbackHub::treePath(kRepo, "main", "Encoder.mlmodelc/weights"));
    ASSERT_EQ(weightsFolder.size(), 1u);
    EXPECT_EQ(weightsFolder[0]["path"], "Encoder.mlmodelc/weights/weight.bin");
    // A large file is identified by the SHA-256 of its bare content, with no prefix.
    EXPECT_EQ(weightsFolder[0]["lfs"]["oid"], platform::crypto::SHA256::hashHex(weights));
    EXPECT_EQ(weightsFolder[0]["lfs"]["size"], 3000);

    // A missing folder and an unknown repository both answer 404 rather than an empty listing.
    EXPECT_EQ(get(LoopbackHub::treePath(kRepo, "main", "absent")).second.statusCode, 404);
    EXPECT_EQ(get(LoopbackHub::treePath("owner/other", "main")).second.statusCode, 404);
}

TEST_F(LoopbackHubTest, PagesAListingThroughLinkHeaders) {
    // The root has three entries, so pages of two give one full page and one with a single entry.
    hub.setPageSize(2);
    std::vector<std::string> paths;
    std::optional<std::string> next = hub.url(LoopbackHub::treePath(kRepo, "v1"));
    int pages = 0;
    while (next) {
        const auto [body, response] = session.data(*URL::parse(*next));
        for (const auto& entry : platform::json::Value::parse(body)) {
            paths.push_back(entry["path"]);
        }
        ++pages;
        // Cleared before the header is looked at, so a page without a Link header ends the loop.
        next.reset();
        if (const auto link = response.value("link")) {
            // The next address stands between the angle brackets. It is used as it is, so the
            // cursor stays the hub's own affair.
            const auto start = link->find('<') + 1;
            next = link->substr(start, link->find('>') - start);
            EXPECT_TRUE(link->ends_with("; rel=\"next\""));
        }
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(paths, (std::vector<std::string>{"Encoder.mlmodelc", "config.json", "vocab.json"}));
    const auto log = hub.requests(LoopbackHub::treePath(kRepo, "v1"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].query, "");
    // The cursor counts the entries already given: after a first page of two, the next starts at
    // index 2.
    EXPECT_EQ(log[1].query, "cursor=2");
}

TEST_F(LoopbackHubTest, ListsRecursivelyInPagesOfTheAskedSizeWhenTheQuerySays) {
    // Set far above the six entries, so that only the limit in the query can be what cuts the
    // pages to two.
    hub.setPageSize(100);
    std::vector<std::string> paths;
    std::optional<std::string> next =
        hub.url(LoopbackHub::treePath(kRepo, "v1")) + "?recursive=true&limit=2";
    while (next) {
        const auto [body, response] = session.data(*URL::parse(*next));
        const auto page = platform::json::Value::parse(body);
        EXPECT_LE(page.size(), 2u);
        for (const auto& entry : page) {
            paths.push_back(entry["path"]);
        }
        next.reset();
        if (const auto link = response.value("link")) {
            const auto start = link->find('<') + 1;
            next = link->substr(start, link->find('>') - start);
        }
    }
    // A folder comes directly before its own contents, and the order holds across page borders.
    // Six entries at two a page make three requests.
    EXPECT_EQ(paths,
              (std::vector<std::string>{
                  "Encoder.mlmodelc", "Encoder.mlmodelc/coremldata.bin", "Encoder.mlmodelc/weights",
                  "Encoder.mlmodelc/weights/weight.bin", "config.json", "vocab.json"}));
    const auto log = hub.requests(LoopbackHub::treePath(kRepo, "v1"));
    ASSERT_EQ(log.size(), 3u);
    // The link repeats recursive and limit along with the cursor. Without them the second page
    // would fall back to a flat listing in pages of 100.
    EXPECT_EQ(log[1].query, "limit=2&recursive=true&cursor=2");
    EXPECT_EQ(log[2].query, "limit=2&recursive=true&cursor=4");

    // Without the query a folder is listed alone, in the pages set by the test.
    EXPECT_EQ(listing(LoopbackHub::treePath(kRepo, "main", "Encoder.mlmodelc")).size(), 2u);
}

TEST_F(LoopbackHubTest, AnswersRangesAndHonoursIfRange) {
    // A plain request comes first to learn the file's current validators, which the cases below
    // send back in If-Range.
    const auto [whole, first] = get(file("config.json"));
    const std::string entityTag = *first.value("ETag");
    const std::string lastModified = *first.value("Last-Modified");

    struct Case {
        std::string range;
        std::optional<std::string> ifRange;
        int status;
        std::string body;
        std::optional<std::string> contentRange;
    };
    // The file is the 7 bytes {"a":1}, at offsets 0 to 6. So bytes=-2 means the last two, 5-6, and
    // bytes=3-100 is cut to 3-6. A stale validator turns the range off and brings the whole file
    // with 200, while a start at 7 lies just past the end and gives 416 with the size alone.
    const Case cases[] = {
        {"bytes=2-", entityTag, 206, R"(a":1})", "bytes 2-6/7"},
        {"bytes=0-1", std::nullopt, 206, R"({")", "bytes 0-1/7"},
        {"bytes=-2", lastModified, 206, "1}", "bytes 5-6/7"},
        {"bytes=3-100", entityTag, 206, R"(":1})", "bytes 3-6/7"},
        {"bytes=2-", "\"stale\"", 200, R"({"a":1})", std::nullopt},
        {"bytes=7-", entityTag, 416, "Range Not Satisfiable", "bytes */7"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.range + " / " + testCase.ifRange.value_or("no If-Range"));
        platform::net::HTTPHeaders headers{{"Range", testCase.range}};
        if (testCase.ifRange) {
            headers.set("If-Range", *testCase.ifRange);
        }
        const auto [body, response] = get(file("config.json"), headers);
        EXPECT_EQ(response.statusCode, testCase.status);
        EXPECT_EQ(body, testCase.body);
        EXPECT_EQ(response.value("Content-Range"), testCase.contentRange);
    }
}

TEST_F(LoopbackHubTest, StatusFaultsAnswerTheNextRequestsOfTheirPathOnly) {
    // Faults for one path queue up in the order they were injected: two answers of 429, then one
    // of 503, and the fourth request gets the file again.
    hub.injectFault(file("config.json"), HubFault::withStatus(429, "120"), 2);
    hub.injectFault(file("config.json"), HubFault::withStatus(503));
    const int expected[] = {429, 429, 503, 200};
    for (const int status : expected) {
        const auto response = get(file("config.json")).second;
        EXPECT_EQ(response.statusCode, status);
        EXPECT_EQ(response.value("Retry-After"),
                  status == 429 ? std::optional<std::string>("120") : std::nullopt);
    }
    EXPECT_EQ(get(file("vocab.json")).second.statusCode, 200);
}

TEST_F(LoopbackHubTest, ServesHTMLAndWrongContentTypesAndShortBodiesOnDemand) {
    // Without a count a fault serves a single request, so each part of this test starts from a hub
    // that behaves normally.
    hub.injectFault(LoopbackHub::treePath(kRepo, "main"), HubFault::htmlPage());
    const auto [page, pageResponse] = get(LoopbackHub::treePath(kRepo, "main"));
    EXPECT_EQ(pageResponse.statusCode, 200);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_EQ(pageResponse.value("content-type"), "text/html; charset=utf-8");

    hub.injectFault(file("config.json"), HubFault::withContentType("TEXT/HTML; charset=UTF-8"));
    const auto [body, typed] = get(file("config.json"));
    EXPECT_EQ(body, R"({"a":1})");
    EXPECT_EQ(typed.value("Content-Type"), "TEXT/HTML; charset=UTF-8");

    hub.injectFault(file("config.json"), HubFault::truncatedTo(3));
    const auto [shortBody, shortResponse] = get(file("config.json"));
    EXPECT_EQ(shortBody, R"({"a)");
    // A truncated answer announces its short length, so the client sees a complete transfer and no
    // error. Only a caller that knows the true size can tell.
    EXPECT_EQ(shortResponse.expectedContentLength(), 3);

    // A header given with no value is removed from the answer, and one with a value replaces the
    // hub's own.
    hub.injectFault(file("config.json"),
                    HubFault::withHeaders({{"ETag", "W/\"weak\""}, {"Last-Modified", {}}}));
    const auto changed = get(file("config.json")).second;
    EXPECT_EQ(changed.value("ETag"), "W/\"weak\"");
    EXPECT_FALSE(changed.value("Last-Modified"));
}

TEST_F(LoopbackHubTest, DropsTheConnectionAfterTheGivenBytes) {
    hub.injectFault(file("Encoder.mlmodelc/weights/weight.bin"), HubFault::dropAfter(1200));
    std::string received;
    std::promise<std::optional<platform::Error>> completion;
    // A data task is used instead of get because the blocking call would throw and lose the bytes
    // that arrived before the drop.
    auto task = session.dataTask(
        URLRequest(*URL::parse(hub.url(file("Encoder.mlmodelc/weights/weight.bin")))),
        {.didReceiveResponse = {},
         .didReceiveData = [&](std::string_view chunk) { received.append(chunk); },
         .didComplete = [&](const auto& error) { completion.set_value(error); }});
    task->resume();
    // Waiting for completion comes before reading received, which the callback fills while the
    // transfer runs.
    const auto error = completion.get_future().get();
    ASSERT_TRUE(error);
    EXPECT_TRUE(isURLError(*error, platform::URLErrorCode::networkConnectionLost));
    EXPECT_EQ(received, weights.substr(0, 1200));
    // Unlike a truncated answer, a dropped one still announces the full 3000 bytes, and the gap to
    // the 1200 received makes it a lost connection.
    EXPECT_EQ(task->response()->expectedContentLength(), 3000);
}

TEST_F(LoopbackHubTest, AStallHoldsTheBodyUntilReleased) {
    hub.injectFault(file("config.json"), HubFault::stalled());
    // The request blocks for as long as the stall lasts, so it runs in a task of its own while the
    // test thread releases it.
    platform::concurrency::Task call([&] { return get(file("config.json")).first; });
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    hub.releaseStalls();
    EXPECT_EQ(call.value(), R"({"a":1})");
}

TEST_F(LoopbackHubTest, AStalledResponseEndsWhenItsClientGoesAway) {
    // Two stalls, one for each of the calls below.
    hub.injectFault(file("config.json"), HubFault::stalled(), 2);
    {
        platform::concurrency::Task call([&] { return get(file("config.json")).first; });
        ASSERT_TRUE(hub.waitForStalledResponses(1));
        call.cancel();
        // value waits for the call to end, so the first client is gone before the second request
        // starts.
        EXPECT_THROW(call.value(), platform::Error);
    }
    // The second stall is left for the hub's teardown to end.
    platform::concurrency::Task abandoned([&] {
        // Nobody asks this task for its value, so the error its cancellation causes is swallowed
        // here.
        try {
            get(file("config.json"));
        } catch (const platform::Error&) {
        }
    });
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    abandoned.cancel();
}

TEST_F(LoopbackHubTest, LogsEveryRequestWithItsHeaders) {
    get(file("vocab.json"), {{"Authorization", "Bearer abc"}, {"Range", "bytes=0-"}});
    get(LoopbackHub::treePath(kRepo, "main"));
    const auto log = hub.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/owner/model/resolve/main/vocab.json");
    EXPECT_EQ(log[0].headers.value("authorization"), "Bearer abc");
    EXPECT_EQ(log[0].headers.value("range"), "bytes=0-");
    // The log holds what the client sent; REMOTE_ADDR was not among its headers and must not
    // appear.
    EXPECT_FALSE(log[0].headers.contains("REMOTE_ADDR"));
    EXPECT_EQ(log[1].path, "/api/models/owner/model/tree/main");
    // Headers belong to one request and do not carry over to the next of the same session.
    EXPECT_FALSE(log[1].headers.contains("Authorization"));
}

}  // namespace
