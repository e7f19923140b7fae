/*
 * Drives FileDownloader against loopback servers while the tests move the clock by hand, so
 * stalls, retry waits and rate limits run without real waiting. A transfer runs on a background
 * task; the test waits until the server or a callback shows how far it has come, advances the
 * clock once something sleeps on it, and collects the result or the error through the task's
 * value(). That order matters: advancing before the transfer has reached the expected point would
 * test another situation. Faults queued on the hub shape the responses, one per request.
 */
#include <gtest/gtest.h>

#include <future>

#include "Platform/Concurrency/Task.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/FileDownloader.h"
#include "SonavexTests/Shared/Download/HubDownloadFixture.h"
#include "TestSupport/LoopbackServer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::net::HTTPURLResponse;
using sonavex::DownloadConfig;
using sonavex::DownloadError;
using sonavex::FileDownloader;
using testsupport::HubFault;

constexpr std::string_view kStalledFile = "weights.bin";

// Publishes the file while it is constructed, so it is on the hub before a test body starts. The
// members initialise in the order declared, which is why size has to follow bytes.
class FileDownloaderClockTest : public sonavex::tests::HubDownloadFixture {
  protected:
    // Streams the file on a task of its own; `responded` is kept once the response arrived.
    platform::concurrency::Task<HTTPURLResponse> streamInBackground(std::int64_t resumeOffset,
                                                                    std::int64_t minStallBytes,
                                                                    double stallWindow) {
        // The arguments are captured by value because the task goes on running after this function
        // has returned.
        return platform::concurrency::Task([=, this] {
            auto request = requestFor(kStalledFile);
            // Only a resumed transfer asks for a range; from offset 0 the request goes out for the
            // whole file.
            if (resumeOffset > 0) {
                request.setValue("bytes=" + std::to_string(resumeOffset) + "-", "Range");
            }
            return FileDownloader::streamDownload(
                request, partial, resumeOffset, std::string(kStalledFile), minStallBytes,
                stallWindow, std::nullopt, {},
                [this](const HTTPURLResponse&) { responded.set_value(); });
        });
    }

    const fs::path partial = folder / "weights.bin.partial";
    const std::string bytes = publish(kStalledFile, sonavex::tests::patternedBytes(200'000));
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    // A promise can be fulfilled only once, so a test may start streamInBackground a single time.
    std::promise<void> responded;
};

TEST_F(FileDownloaderClockTest, ATransferThatStallsIsCancelledAfterOneWindow) {
    platform::log::ScopedLogCapture log;
    hub.injectFault(resolvePath(kStalledFile), HubFault::stalled());
    const DownloadConfig defaults;
    auto transfer = streamInBackground(0, defaults.minStallBytes, defaults.stallWindow);
    // Once the response is in, the window that runs out belongs to a transfer under way, not to a
    // server that never answered.
    responded.get_future().wait();
    advanceWhenSleeping(120s);
    try {
        // The failure happened on the task; value() throws it again here, where it can be
        // examined.
        transfer.value();
        FAIL() << "expected stalled";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::stalled);
        EXPECT_EQ(error.window(), 120.0);
    }
    EXPECT_EQ(log.messages("DownloadUtils"),
              std::vector<std::string>{"Download of weights.bin stalled (<1048576 bytes in 120s); "
                                       "cancelling for retry."});
    EXPECT_TRUE(fs::exists(partial)) << "what arrived stays for the next attempt";
}

TEST_F(FileDownloaderClockTest, ResumedBytesCountTowardsTheFirstWindowOnly) {
    folder.write("weights.bin.partial", bytes.substr(0, 500));
    // Resumes at byte 500, sends one byte and then nothing until the test ends.
    testsupport::LoopbackServer server;
    // The handler waits on this promise to hold the connection open without sending, so the test
    // decides when the response ends.
    std::promise<void> testEnded;
    server.get(
        "/file", [ended = testEnded.get_future().share()](const testsupport::ServedRequest&,
                                                          testsupport::ServerResponse& response) {
            response.status = 206;
            response.headers.set("Content-Range", "bytes 500-999/1000");
            response.streamBody(
                500, "application/octet-stream",
                [ended](std::size_t sent, std::size_t, const testsupport::BodyWriter& write) {
                    // Sends one byte at first; the next call blocks until the test is over and
                    // then returns false, which ends the body short of its 500 bytes.
                    if (sent == 0) {
                        return write("x", 1);
                    }
                    ended.wait();
                    return false;
                });
        });
    std::promise<void> firstByte;
    auto transfer = platform::concurrency::Task([&] {
        // The stall threshold is 100 bytes for each window of 10 seconds, with 500 bytes already
        // in the partial file.
        return FileDownloader::streamDownload(
            platform::net::URLRequest(*platform::net::URL::parse(server.url("/file")), 1800),
            partial, 500, "file", 100, 10, std::nullopt,
            [&](std::int64_t written, std::int64_t expected) {
                // The callback reports against the complete length of 1000, not the 500 bytes this
                // response still has to deliver, and the written count includes the resumed part.
                EXPECT_EQ(expected, 1000);
                if (written == 501) {
                    firstByte.set_value();
                }
            },
            {});
    });
    // The new byte must have been counted before the clock moves, or it might fall into the second
    // window and change what that window sees.
    firstByte.get_future().wait();
    advanceWhenSleeping(10s);  // 501 bytes since the start of the window: not a stall
    advanceWhenSleeping(10s);  // nothing since: a stall
    EXPECT_THROW(transfer.value(), DownloadError);
    // Cancelling keeps the byte that did arrive: 500 + 1.
    EXPECT_EQ(FileDownloader::fileSize(partial), 501);
    // Releases the handler, which would otherwise stay blocked in its wait.
    testEnded.set_value();
}

TEST_F(FileDownloaderClockTest, AServerThatNeverAnswersIsCancelledAsStalled) {
    testsupport::LoopbackServer silent;
    std::promise<void> testEnded;
    const auto ended = testEnded.get_future().share();
    std::promise<void> arrived;
    silent.get(
        ".*", [&, ended](const testsupport::ServedRequest&, testsupport::ServerResponse& response) {
            // Signals that the request has arrived, then holds back even the status, so the
            // transfer has no response at all when the window ends.
            arrived.set_value();
            ended.wait();
            response.status = 200;
        });
    auto transfer = platform::concurrency::Task([&] {
        // A threshold of a single byte is enough: nothing arrives within the 30 seconds, so the
        // watchdog has to be running before the first response.
        return FileDownloader::streamDownload(
            platform::net::URLRequest(*platform::net::URL::parse(silent.url("/file")), 1800),
            partial, 0, "file", 1, 30, std::nullopt, {}, {});
    });
    arrived.get_future().wait();
    advanceWhenSleeping(30s);
    EXPECT_THROW(transfer.value(), DownloadError);
    // With no response there was nothing to store, so no partial file may be left behind.
    EXPECT_FALSE(fs::exists(partial));
    testEnded.set_value();
}

TEST_F(FileDownloaderClockTest, NoWatchdogRunsWithoutAStallThreshold) {
    hub.injectFault(resolvePath(kStalledFile), HubFault::stalled());
    // A threshold of 0 bytes switches the watchdog off, even though a window of 10 seconds is
    // given.
    auto transfer = streamInBackground(0, 0, 10);
    responded.get_future().wait();
    const auto deadlines = clock->pendingDeadlines();
    // Looks for a sleeper due exactly one window from now; other deadlines may be pending and do
    // not count.
    EXPECT_EQ(std::count(deadlines.begin(), deadlines.end(), clock->now() + 10s), 0);
    // A hundred windows pass while the response is held up, and the transfer must survive them.
    clock->advance(1000s);
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    // Lets the held response finish, so the same attempt completes with the full contents.
    hub.releaseStalls();
    EXPECT_EQ(transfer.value().statusCode, 200);
    EXPECT_EQ(contents(partial), bytes);
}

TEST_F(FileDownloaderClockTest, AStalledAttemptIsRetriedAndResumed) {
    // The faults are used in the order queued: the first attempt breaks off after 1000 bytes, the
    // second stalls, and the third is served normally.
    hub.injectFault(resolvePath(kStalledFile), HubFault::dropAfter(1000));
    hub.injectFault(resolvePath(kStalledFile), HubFault::stalled());
    auto transfer = platform::concurrency::Task([&] {
        return FileDownloader::download(requestFor(kStalledFile), std::string(kStalledFile), size,
                                        partial, {}, 4, 1.0, DownloadConfig{}, std::nullopt);
    });
    // The wait starts at the base of 1 second and is 2 seconds after the second failure.
    advanceWhenSleeping(1s);  // after the dropped connection
    // The second attempt must be hanging before the window is allowed to pass, or the clock could
    // run ahead of it.
    ASSERT_TRUE(hub.waitForStalledResponses(1));
    advanceWhenSleeping(120s);
    advanceWhenSleeping(2s);  // after the stall
    EXPECT_EQ(contents(transfer.value()), bytes);
    const auto requests = hub.requests(resolvePath(kStalledFile));
    ASSERT_EQ(requests.size(), 3u);
    // The third request continues at byte 1000, so what the first attempt stored outlived both
    // failures.
    EXPECT_EQ(requests[2].headers.value("Range"), "bytes=1000-");
}

TEST_F(FileDownloaderClockTest, RateLimitsWaitAsTheServerAsks) {
    platform::log::ScopedLogCapture log;
    // Three refusals in a row: one asking for 10 seconds, one naming no wait, and one asking for
    // 120. The fourth attempt, the last one allowed, succeeds.
    hub.injectFault(resolvePath(kStalledFile), HubFault::withStatus(429, "10"));
    hub.injectFault(resolvePath(kStalledFile), HubFault::withStatus(503));
    hub.injectFault(resolvePath(kStalledFile), HubFault::withStatus(503, "120"));
    auto transfer = platform::concurrency::Task([&] {
        return FileDownloader::download(requestFor(kStalledFile), std::string(kStalledFile), size,
                                        partial, {}, 4, 1.0, DownloadConfig{}, std::nullopt);
    });
    advanceWhenSleeping(10s);
    // Without a server's wish the wait is 2 seconds, not 1: the first failure counts towards the
    // backoff although the server set its wait.
    advanceWhenSleeping(2s);
    // The server asked for 120 seconds, but the wait is capped at 30.
    advanceWhenSleeping(30s);
    EXPECT_EQ(contents(transfer.value()), bytes);
    const auto messages = log.messages("DownloadUtils");
    // One line per failed attempt; the success adds none.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0],
              "Download attempt 1 for weights.bin failed: Hugging Face rate limit encountered: "
              "Rate limited while downloading weights.bin (HTTP 429). Retrying in 10.0s (server "
              "Retry-After).");
    EXPECT_TRUE(messages[1].ends_with("Retrying in 2.0s."));
    EXPECT_TRUE(messages[2].ends_with("Retrying in 30.0s (server Retry-After)."));
}

TEST_F(FileDownloaderClockTest, RateLimitDatesFarOutsideTheClocksRangeWaitNothingOrTheCap) {
    platform::log::ScopedLogCapture log;
    // A date long past leaves no time to wait, so the downloader's own backoff of 1 second applies
    // and the log line does not mention the server.
    hub.injectFault(resolvePath(kStalledFile),
                    HubFault::withStatus(429, "Thu, 01 Jan 1007 00:00:00 GMT"));
    // A date thousands of years ahead must come out as the cap of 30 seconds, still credited to
    // the server.
    hub.injectFault(resolvePath(kStalledFile),
                    HubFault::withStatus(503, "Fri, 31 Dec 9999 23:59:59 GMT"));
    auto transfer = platform::concurrency::Task([&] {
        return FileDownloader::download(requestFor(kStalledFile), std::string(kStalledFile), size,
                                        partial, {}, 3, 1.0, DownloadConfig{}, std::nullopt);
    });
    advanceWhenSleeping(1s);
    advanceWhenSleeping(30s);
    EXPECT_EQ(contents(transfer.value()), bytes);
    const auto messages = log.messages("DownloadUtils");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].ends_with("Retrying in 1.0s.")) << messages[0];
    EXPECT_TRUE(messages[1].ends_with("Retrying in 30.0s (server Retry-After).")) << messages[1];
}

TEST_F(FileDownloaderClockTest, ARateLimitKeepsThePartialFilesAndReachesTheCallerUnwrapped) {
    folder.write("weights.bin.partial", bytes.substr(0, 10));
    folder.write("weights.bin.partial.etag", "\"v\"");
    hub.injectFault(resolvePath(kStalledFile), HubFault::withStatus(429, "10"));
    try {
        // With a single attempt allowed there is no retry to sleep through, so the call can run on
        // the test's own thread without moving the clock.
        FileDownloader::download(requestFor(kStalledFile), std::string(kStalledFile), size, partial,
                                 {}, 1, 1.0, DownloadConfig{}, std::nullopt);
        FAIL() << "expected rateLimited";
    } catch (const DownloadError& error) {
        // The case stays rateLimited instead of being wrapped in downloadFailed, so the caller can
        // read the status directly.
        EXPECT_EQ(error.errorCase(), DownloadError::Case::rateLimited);
        EXPECT_EQ(error.statusCode(), 429);
    }
    // The partial bytes and the tag stored beside them must both survive, unchanged, for a later
    // resume.
    EXPECT_EQ(contents(partial), bytes.substr(0, 10));
    EXPECT_EQ(contents(folder / "weights.bin.partial.etag"), "\"v\"");
}

TEST_F(FileDownloaderClockTest, FetchDataReturnsTheBodyAfterRetries) {
    hub.injectFault(resolvePath("vocab.json"), HubFault::withStatus(429, "5"));
    publish("vocab.json", R"({"0": "a"})");
    ::setenv("HF_TOKEN", "secret", 1);
    auto fetch = platform::concurrency::Task([&] {
        return FileDownloader::fetchData(
            sonavex::ModelRegistry::resolveModel(kRepo, "vocab.json", "main"), "vocab.json", 4, 1.0,
            std::nullopt);
    });
    advanceWhenSleeping(5s);
    EXPECT_EQ(fetch.value(), R"({"0": "a"})");
    // Looks at the refused request as well as the retry, since both have to carry the token.
    for (const auto& request : hub.requests(resolvePath("vocab.json"))) {
        EXPECT_EQ(request.headers.value("Authorization"), "Bearer secret");
    }
}

TEST_F(FileDownloaderClockTest, FetchDataRefusesWhatIsNotTheFile) {
    publish("vocab.json", R"({"0": "a"})");
    publish("empty.json", "");
    publish("page.json", "  <html></html>");
    struct Case {
        std::string file;
        std::optional<HubFault> fault;
        DownloadError::Case expected;
        // Compared with reason() for an invalid artifact and with message() for a rate limit; for
        // the 404 it is not compared.
        std::string detail;
    };
    // A status of 200 is not enough: an HTML content type, an empty body and a body that opens
    // with markup after leading spaces are refused too.
    const std::vector<Case> cases = {
        {"vocab.json", HubFault::withStatus(404), DownloadError::Case::downloadFailed, ""},
        {"vocab.json", HubFault::withContentType("text/html"), DownloadError::Case::invalidArtifact,
         "server returned Content-Type: text/html"},
        {"empty.json", std::nullopt, DownloadError::Case::invalidArtifact, "empty file"},
        {"page.json", std::nullopt, DownloadError::Case::invalidArtifact,
         "response body begins with HTML markup"},
        {"vocab.json", HubFault::withStatus(503), DownloadError::Case::rateLimited,
         "Rate limited while fetching the vocabulary (HTTP 503)"},
    };
    for (const auto& testCase : cases) {
        if (testCase.fault) {
            // Queued just before the request that uses it, so no fault is left over for the next
            // case.
            hub.injectFault(resolvePath(testCase.file), *testCase.fault);
        }
        try {
            // One attempt makes the 503 come straight back as an error instead of waiting for a
            // retry.
            FileDownloader::fetchData(
                sonavex::ModelRegistry::resolveModel(kRepo, testCase.file, "main"),
                "the vocabulary", 1, 1.0, platform::net::URLSessionConfiguration{});
            FAIL() << testCase.detail;
        } catch (const DownloadError& error) {
            EXPECT_EQ(error.errorCase(), testCase.expected) << testCase.detail;
            if (testCase.expected == DownloadError::Case::invalidArtifact) {
                EXPECT_EQ(error.reason(), testCase.detail);
                EXPECT_EQ(error.path(), "the vocabulary");
            } else if (testCase.expected == DownloadError::Case::rateLimited) {
                EXPECT_EQ(error.message(), testCase.detail);
            }
        }
    }
    // Switched on only after the loop, because the cases above need the network.
    sonavex::HFClient::setOfflineMode(true);
    try {
        FileDownloader::fetchData(sonavex::ModelRegistry::resolveModel(kRepo, "vocab.json", "main"),
                                  "the vocabulary", 4, 1.0, std::nullopt);
        FAIL() << "expected networkDisabled";
    } catch (const DownloadError& error) {
        // The error names the blocked operation together with the description passed in, not the
        // address.
        EXPECT_EQ(error.operation(), "fetchFile(the vocabulary)");
    }
    // One request per case and none from the offline call, which must be refused before anything
    // is sent.
    EXPECT_EQ(hub.requests().size(), cases.size());
}

}  // namespace
