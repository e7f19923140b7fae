/*
 * Exercises FileDownloader::download against a test hub that serves published files and can be
 * told to misbehave for chosen requests. The fixture publishes one patterned file of 3,145,851
 * bytes and gives its helper a partial file with a neighbouring `.etag` file, which holds the
 * validator for a resume. Many tests follow the same path: seed or interrupt the partial file,
 * queue a fault, download, then compare the bytes on disk with the Range and If-Range headers the
 * hub recorded. Requests and files on disk build up within a test, so the order of its downloads
 * matters.
 */
#include "Sonavex/Shared/Download/FileDownloader.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stop_token>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Errors/URLError.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/RetryPolicy.h"
#include "SonavexTests/Shared/Download/HubDownloadFixture.h"

namespace {

namespace fs = std::filesystem;
using sonavex::DownloadConfig;
using sonavex::DownloadError;
using sonavex::FileDownloader;
using sonavex::LiveBytesCallback;
using testsupport::HubFault;
using testsupport::HubRepositoryFolder;

constexpr std::string_view kFile = "weights.bin";

class FileDownloaderTest : public sonavex::tests::HubDownloadFixture {
  protected:
    // One attempt is the default, so a failed attempt reaches the test as an exception instead of
    // being hidden by a retry. Tests about resuming within a single call pass a higher count.
    fs::path download(std::int64_t expectedSize, int maxAttempts = 1,
                      const LiveBytesCallback& onProgress = {}) {
        return FileDownloader::download(requestFor(kFile), std::string(kFile), expectedSize,
                                        partial, onProgress, maxAttempts, 0.0, DownloadConfig{},
                                        std::nullopt);
    }

    // The request headers "Range" and "If-Range" of each request for the file, in order.
    std::vector<std::pair<std::string, std::string>> rangeHeaders() const {
        std::vector<std::pair<std::string, std::string>> headers;
        for (const auto& request : hub.requests(resolvePath(kFile))) {
            // A header that was not sent is recorded as an empty string, so a pair of empty
            // strings stands for a request for the whole file.
            headers.emplace_back(request.headers.value("Range").value_or(""),
                                 request.headers.value("If-Range").value_or(""));
        }
        return headers;
    }

    std::string entityTag() const { return HubRepositoryFolder::entityTag(hubFile(kFile)); }

    const fs::path partial = folder / "cache/weights.bin.partial";
    // Text saved here goes out as If-Range when the partial file is resumed. Without it the bytes
    // on disk cannot be tied to the hub's current file, and the download starts from byte 0.
    const fs::path validator = folder / "cache/weights.bin.partial.etag";
    // Members are initialised in declaration order, so the file is published before `size` reads
    // its length. Moving `size` above `bytes` would read a string that is not yet constructed.
    const std::string bytes = publish(kFile, sonavex::tests::patternedBytes(3 * 1024 * 1024 + 123));
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());

    // The downloader does not create a missing parent folder: a partial file in an absent folder
    // ends in a file error, so the cache folder has to exist first.
    void SetUp() override { platform::files::createDirectory(partial.parent_path()); }
};

TEST_F(FileDownloaderTest, AFreshDownloadStreamsTheWholeFileAndReportsProgress) {
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const auto finished = download(size, 1, [&](std::int64_t written, std::int64_t expected) {
        progress.emplace_back(written, expected);
    });
    EXPECT_EQ(finished, partial);
    EXPECT_EQ(contents(finished), bytes);
    // The absent validator also matters to later calls: a complete file without one is fetched
    // again rather than returned from disk, which lets other tests download repeatedly to the same
    // path.
    EXPECT_FALSE(fs::exists(validator)) << "a finished download drops its validator";
    EXPECT_EQ(rangeHeaders(), (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::pair(size, size));
    // Pairs compare by bytes written first, so this holds only if the count never goes backwards
    // during the transfer.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(FileDownloaderTest, WithoutAPartialFileURLTheFileLandsInTheTemporaryFolder) {
    const auto finished =
        FileDownloader::download(requestFor(kFile), std::string(kFile), size, std::nullopt, {}, 1,
                                 0.0, DownloadConfig{}, std::nullopt);
    EXPECT_EQ(finished.extension(), ".partial");
    EXPECT_EQ(finished.parent_path(), platform::system::temporaryDirectory());
    EXPECT_EQ(contents(finished), bytes);
    // This file lies in the shared temporary folder rather than at the fixture's partial path, so
    // the test deletes it itself.
    fs::remove(finished);
}

// Connections dropped after these numbers of body bytes, one cut per attempt in turn.
struct CutCase {
    std::string name;
    // Each number counts body bytes of that one answer, not an offset in the file. After cuts of
    // 700,000 and 1,200,000 bytes, 1,900,000 bytes are on disk.
    std::vector<std::size_t> cuts;
};

// GoogleTest finds this overload through the namespace of CutCase and uses it when it prints the
// parameter; otherwise it would fall back to a dump of the object's bytes.
void PrintTo(const CutCase& cutCase, std::ostream* stream) {
    *stream << cutCase.name;
}

class FileDownloaderCutTest : public FileDownloaderTest,
                              public ::testing::WithParamInterface<CutCase> {};

TEST_P(FileDownloaderCutTest, ADroppedConnectionResumesToAByteIdenticalFile) {
    platform::log::ScopedLogCapture log;
    for (const auto cut : GetParam().cuts) {
        hub.injectFault(resolvePath(kFile), HubFault::dropAfter(cut));
    }
    // One attempt more than there are cuts: each cut uses up one attempt and the last one runs to
    // the end.
    const int attempts = static_cast<int>(GetParam().cuts.size()) + 1;
    EXPECT_EQ(contents(download(size, attempts)), bytes);

    std::vector<std::pair<std::string, std::string>> expected{{"", ""}};
    // Rebuilds the expected headers from the running total of bytes kept. For cuts 1000, 0 and 5
    // the four requests ask for the whole file, then `bytes=1000-`, `bytes=1000-` again, and
    // `bytes=1005-`. While nothing is on disk there is nothing to resume, so a cut at 0 is
    // followed by another plain request.
    std::size_t onDisk = 0;
    for (const auto cut : GetParam().cuts) {
        onDisk += cut;
        expected.emplace_back(onDisk == 0 ? "" : "bytes=" + std::to_string(onDisk) + "-",
                              onDisk == 0 ? "" : entityTag());
    }
    EXPECT_EQ(rangeHeaders(), expected);
    // Only the last resume is looked up, because its offset is the final total and its attempt
    // number equals the attempt limit. With cuts 1000, 0 and 5 that is byte 1005 on attempt 4.
    if (onDisk > 0) {
        const auto messages = log.messages("DownloadUtils");
        EXPECT_NE(std::find(messages.begin(), messages.end(),
                            "Resuming weights.bin from byte " + std::to_string(onDisk) +
                                " (attempt " + std::to_string(attempts) + ")"),
                  messages.end());
    }
}

INSTANTIATE_TEST_SUITE_P(CutPoints, FileDownloaderCutTest,
                         ::testing::Values(CutCase{"BeforeTheFirstByte", {0}},
                                           CutCase{"AfterOneByte", {1}},
                                           CutCase{"InTheMiddle", {1'500'000}},
                                           CutCase{"BeforeTheLastByte", {3 * 1024 * 1024 + 122}},
                                           CutCase{"TwiceInARow", {700'000, 1'200'000}},
                                           CutCase{"ThenAtTheStartOfTheResume", {1000, 0, 5}}),
                         [](const ::testing::TestParamInfo<CutCase>& cutCase) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits or underscores, so a new CutCase must not have spaces in its
                             // name.
                             return cutCase.param.name;
                         });

// The stop is requested from inside the progress callback, so it arrives while the body is still
// streaming. The call has four attempts available, yet one request is expected, because a
// cancellation ends the call instead of counting as a dropped connection.
TEST_F(FileDownloaderTest, ACancelledDownloadKeepsItsBytesAndResumesLater) {
    std::stop_source caller;
    std::int64_t written = 0;
    {
        // The scope covers only the first download. It must end before the second one, which would
        // otherwise run under a token that is already stopped.
        const platform::concurrency::CancellationScope scope(caller.get_token());
        try {
            download(size, 4, [&](std::int64_t received, std::int64_t) {
                // Keeps the last reported count, which is later compared with the partial file's
                // size: bytes that were reported must also have reached the disk.
                written = received;
                if (received >= 1'000'000) {
                    caller.request_stop();
                }
            });
            FAIL() << "expected the cancellation";
        } catch (const platform::Error& error) {
            EXPECT_TRUE(platform::isURLError(error, platform::URLErrorCode::cancelled));
        }
    }
    EXPECT_EQ(hub.requests(resolvePath(kFile)).size(), 1u) << "a cancellation is not retried";
    EXPECT_EQ(FileDownloader::fileSize(partial), written);
    EXPECT_LT(written, size);
    EXPECT_EQ(contents(validator), entityTag());

    std::vector<std::int64_t> resumedProgress;
    EXPECT_EQ(contents(download(size, 1,
                                [&](std::int64_t received, std::int64_t expected) {
                                    resumedProgress.push_back(received);
                                    EXPECT_EQ(expected, size);
                                })),
              bytes);
    EXPECT_EQ(rangeHeaders().back(),
              std::pair("bytes=" + std::to_string(written) + "-", entityTag()));
    ASSERT_FALSE(resumedProgress.empty());
    // The first report of the resumed run already includes the bytes from the earlier run. A count
    // that restarted at zero would first report only the size of the new piece.
    EXPECT_GT(resumedProgress.front(), written) << "progress counts the resumed part";
}

// A stop before the start surfaces as CancellationError, whereas one during the transfer surfaces
// as a URLError with the code `cancelled`. Callers that handle cancellation have to expect both.
TEST_F(FileDownloaderTest, ACallerCancelledBeforeTheStartSendsNoRequest) {
    std::stop_source caller;
    caller.request_stop();
    const platform::concurrency::CancellationScope scope(caller.get_token());
    EXPECT_THROW(download(size, 4), platform::concurrency::CancellationError);
    EXPECT_TRUE(hub.requests().empty());
}

// The saved validator does not match the published file, so the hub answers the range request with
// the whole file. The 500 old bytes must be discarded: the cut after 1000 bytes then leaves 1000
// on disk, not 1500, and the second attempt asks for `bytes=1000-` with the hub's current tag.
TEST_F(FileDownloaderTest, AServerThatIgnoresTheRangeRestartsTheFileCleanly) {
    folder.write("cache/weights.bin.partial", std::string(500, 'x'));
    // The line break at the end is trimmed before the text is sent, as the If-Range value checked
    // below shows.
    folder.write("cache/weights.bin.partial.etag", "\"stale\"\n");
    hub.injectFault(resolvePath(kFile), HubFault::dropAfter(1000));
    EXPECT_EQ(contents(download(size, 2)), bytes);
    const auto headers = rangeHeaders();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0], std::pair(std::string("bytes=500-"), std::string("\"stale\"")));
    EXPECT_EQ(headers[1], std::pair(std::string("bytes=1000-"), entityTag()))
        << "the restarted file carries the new validator";
}

// The partial file ends at byte 500 but the answer claims to start at byte 100. Appending it would
// give a corrupt file, so the attempt fails and the old bytes go as well.
TEST_F(FileDownloaderTest, AResumedAnswerThatDoesNotContinueTheFileIsNotAppended) {
    folder.write("cache/weights.bin.partial", bytes.substr(0, 500));
    folder.write("cache/weights.bin.partial.etag", entityTag());
    hub.injectFault(
        resolvePath(kFile),
        HubFault::withHeaders({{"Content-Range", "bytes 100-" + std::to_string(size - 1) + "/" +
                                                     std::to_string(size)}}));
    try {
        download(size, 1);
        FAIL() << "expected the resumed answer to be refused";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::invalidArtifact);
    }
    EXPECT_EQ(FileDownloader::fileSize(partial), 0) << "no foreign bytes are kept";

    EXPECT_EQ(contents(download(size, 1)), bytes);
    // With nothing left to resume, the second call asks for the whole file instead of repeating
    // the range that was refused.
    EXPECT_EQ(rangeHeaders().back(), std::pair(std::string(), std::string()));
}

TEST_F(FileDownloaderTest, AResumedAnswerWithAMalformedContentRangeIsNotAppended) {
    const std::string rest = "500-" + std::to_string(size - 1);
    // Most of these contain the correct start, 500, and fail elsewhere: a negative total, a
    // missing unit, or no range at all. The last one puts a minus sign before the start. A parser
    // that merely picked out the first number could accept some of them.
    const std::vector<std::string> malformed = {
        "bytes " + rest + "/-5",
        "bytes " + rest + "/-" + std::to_string(size),
        "500",
        rest + "/" + std::to_string(size),
        "bytes -500-" + std::to_string(size - 1) + "/" + std::to_string(size),
    };
    for (const auto& contentRange : malformed) {
        // The refusal in the previous round emptied the partial file, so every round has to seed
        // it and its validator again to get a range request.
        folder.write("cache/weights.bin.partial", bytes.substr(0, 500));
        folder.write("cache/weights.bin.partial.etag", entityTag());
        hub.injectFault(resolvePath(kFile),
                        HubFault::withHeaders({{"Content-Range", contentRange}}));
        try {
            download(size, 1);
            ADD_FAILURE() << "appended after Content-Range: " << contentRange;
        } catch (const DownloadError& error) {
            EXPECT_EQ(error.errorCase(), DownloadError::Case::invalidArtifact) << contentRange;
        }
        EXPECT_EQ(FileDownloader::fileSize(partial), 0) << contentRange;
    }
}

// The header is attached to answers for the whole file, and the total is read back through the
// second argument of the progress callback. It affects only what is reported: the finished file is
// still checked against the `size` passed in, so an announced 777 does not fail the download.
TEST_F(FileDownloaderTest, TheTotalComesFromAWellFormedContentRangeOnly) {
    // A range has to run forwards and end below the total. `9-0` runs backwards, and `0-777/777`
    // names byte 777 although the last byte of 777 is number 776. An extra slash after a valid
    // total is tolerated.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"bytes 0-9/777", 777},
        {"bytes */777", 777},
        {"bytes 0-9/777/", 777},
        // Malformed: the total is the announced length instead.
        {"bytes 0-9/-5", size},
        {"bytes */-5", size},
        {"12345", size},
        {"-5", size},
        {"12345/777", size},
        {"bytes 0-9/+777", size},
        {"bytes 9-0/777", size},
        {"bytes 0-777/777", size},
        {"bytes */*", size},
        {"bytes 0-9/seven", size},
    };
    for (const auto& [contentRange, total] : cases) {
        hub.injectFault(resolvePath(kFile),
                        HubFault::withHeaders({{"Content-Range", contentRange}}));
        // No case expects 0, so a download that never calls back fails the comparison.
        std::int64_t expected = 0;
        download(size, 1, [&](std::int64_t, std::int64_t announced) { expected = announced; });
        EXPECT_EQ(expected, total) << "Content-Range: " << contentRange;
    }
}

// Without Content-Range the resumed answer cannot be matched to byte 500, so the first attempt is
// refused. That refusal is retried while attempts remain, and the second request fetches the whole
// file.
TEST_F(FileDownloaderTest, AMismatchedResumeIsRetriedFromTheStartWithinOneCall) {
    folder.write("cache/weights.bin.partial", bytes.substr(0, 500));
    folder.write("cache/weights.bin.partial.etag", entityTag());
    hub.injectFault(resolvePath(kFile), HubFault::withHeaders({{"Content-Range", std::nullopt}}));
    EXPECT_EQ(contents(download(size, 2)), bytes);
    EXPECT_EQ(rangeHeaders().size(), 2u);
}

TEST_F(FileDownloaderTest, ARejectedRangeDropsThePartialFileAndStartsOver) {
    folder.write("cache/weights.bin.partial", bytes);
    folder.write("cache/weights.bin.partial.etag", entityTag());
    try {
        // An expected size of 0 counts as unknown, so the complete file is not recognised as
        // finished. The resume then asks for a range starting at byte 3,145,851, one past the last
        // byte, and the hub answers 416.
        download(0, 1);
        FAIL() << "expected the 416 to fail the attempt";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.reason(), "server rejected resume range (416)");
    }
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(validator));
    EXPECT_EQ(contents(download(0, 1)), bytes);
    EXPECT_EQ(rangeHeaders().back().first, "");
}

// The three rounds cover a missing validator, one of white space only, and one that is not valid
// UTF-8. The seeded bytes are all `x`, so keeping them would show up in the content comparison.
TEST_F(FileDownloaderTest, APartialFileWithoutUsableValidatorIsFetchedWhole) {
    for (const std::optional<std::string>& validatorText :
         {std::optional<std::string>(), std::optional<std::string>(" \n"),
          std::optional<std::string>("\xFF\xFE")}) {
        folder.write("cache/weights.bin.partial", std::string(500, 'x'));
        fs::remove(validator);
        if (validatorText) {
            folder.write("cache/weights.bin.partial.etag", *validatorText);
        }
        EXPECT_EQ(contents(download(size)), bytes);
        EXPECT_EQ(rangeHeaders().back().first, "");
    }
}

// Size alone decides whether a partial file with a validator is complete. An exact match is
// returned and its validator removed; a file one byte too long is discarded and fetched whole,
// within the single attempt allowed.
TEST_F(FileDownloaderTest, ACompletePartialFileIsReturnedWithoutARequest) {
    folder.write("cache/weights.bin.partial", bytes);
    folder.write("cache/weights.bin.partial.etag", entityTag());
    EXPECT_EQ(download(size), partial);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(fs::exists(validator));

    // One byte too many fails its check and is fetched again.
    folder.write("cache/weights.bin.partial", bytes + "!");
    folder.write("cache/weights.bin.partial.etag", entityTag());
    EXPECT_EQ(contents(download(size)), bytes);
    EXPECT_EQ(rangeHeaders(), (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
}

TEST_F(FileDownloaderTest, WithoutAListedSizeAPartialFileIsAlwaysResumed) {
    folder.write("cache/weights.bin.partial", bytes.substr(0, 2000));
    folder.write("cache/weights.bin.partial.etag", entityTag());
    // A negative expected size means that none is known, so the length on disk cannot prove the
    // file complete and the server has to be asked.
    EXPECT_EQ(contents(download(-1)), bytes);
    EXPECT_EQ(rangeHeaders().back().first, "bytes=2000-");
}

TEST_F(FileDownloaderTest, TheValidatorIsTheStrongETagOrElseLastModified) {
    const std::string lastModified = HubRepositoryFolder::lastModified(hubFile(kFile));
    struct Case {
        HubFault fault;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {HubFault::withHeaders({}), entityTag()},
        {HubFault::withHeaders({{"ETag", "W/\"weak\""}}), lastModified},
        {HubFault::withHeaders({{"ETag", std::nullopt}}), lastModified},
        {HubFault::withHeaders({{"ETag", "W/\"weak\""}, {"Last-Modified", std::nullopt}}),
         std::nullopt},
    };
    for (const auto& testCase : cases) {
        // Left over from an earlier download; it must be replaced, or removed when the answer
        // offers nothing usable, since it would otherwise vouch for bytes it does not belong to.
        folder.write("cache/weights.bin.partial.etag", "\"left over\"");
        hub.injectFault(resolvePath(kFile), testCase.fault);
        bool looked = false;
        std::optional<std::string> seen;
        download(size, 1, [&](std::int64_t, std::int64_t) {
            // The validator is gone once the download finishes, so it has to be read during the
            // transfer. Looking at the first report also shows that it is stored before any
            // progress is announced.
            if (!looked) {
                looked = true;
                seen = fs::exists(validator) ? std::optional(contents(validator)) : std::nullopt;
            }
        });
        EXPECT_TRUE(looked);
        EXPECT_EQ(seen, testCase.expected);
        // Otherwise the next round would find a complete file beside the seeded validator, return
        // it without a request and leave the fault unused.
        fs::remove(partial);
    }
}

TEST_F(FileDownloaderTest, AFinishedFileThatFailsItsCheckIsDeleted) {
    publish("page.bin", "\n<!DOCTYPE html><html><body>Sign in</body></html>");
    publish("empty.bin", "");
    struct Case {
        std::string file;
        std::optional<HubFault> fault;
        std::int64_t expectedSize;
        std::string reason;
    };
    // The page and the empty file pass -1, so their own checks produce the error rather than a
    // size mismatch. The Content-Type is reported in lower case, whatever case the server used.
    const std::vector<Case> cases = {
        {"weights.bin", HubFault::withContentType("TEXT/HTML; Charset=UTF-8"), size,
         "server returned Content-Type: text/html; charset=utf-8"},
        {"page.bin", std::nullopt, -1, "response body begins with HTML markup"},
        {"empty.bin", std::nullopt, -1, "empty file"},
        {"weights.bin", std::nullopt, size + 1,
         "size mismatch (expected " + std::to_string(size + 1) + " bytes, got " +
             std::to_string(size) + ")"},
    };
    for (const auto& testCase : cases) {
        if (testCase.fault) {
            hub.injectFault(resolvePath(testCase.file), *testCase.fault);
        }
        try {
            FileDownloader::download(requestFor(testCase.file), testCase.file,
                                     testCase.expectedSize, partial, {}, 1, 0.0, DownloadConfig{},
                                     std::nullopt);
            FAIL() << testCase.reason;
        } catch (const DownloadError& error) {
            EXPECT_EQ(error.errorCase(), DownloadError::Case::invalidArtifact);
            EXPECT_EQ(error.path(), testCase.file);
            EXPECT_EQ(error.reason(), testCase.reason);
        }
        EXPECT_FALSE(fs::exists(partial)) << testCase.reason;
        EXPECT_FALSE(fs::exists(validator)) << testCase.reason;
    }
}

TEST_F(FileDownloaderTest, HTTPFailuresAreRetriedOnlyWhenTheServerIsAtFault) {
    hub.injectFault(resolvePath(kFile), HubFault::withStatus(500));
    EXPECT_EQ(contents(download(size, 2)), bytes);

    // Four faults are queued, enough for every allowed attempt, so a mistaken retry would meet
    // another 404 and show up in the request count.
    hub.injectFault(resolvePath(kFile), HubFault::withStatus(404), 4);
    try {
        download(size, 4);
        FAIL() << "expected downloadFailed";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::downloadFailed);
        EXPECT_TRUE(error.underlying().matches(platform::kHTTPErrorDomain, 404));
    }
    // One request for the 500, one for its retry and one for the 404. The file finished by the
    // first call has no validator, so the second call does send a request.
    EXPECT_EQ(hub.requests(resolvePath(kFile)).size(), 3u);
}

TEST_F(FileDownloaderTest, OfflineModeTouchesNeitherTheHubNorThePartialFiles) {
    folder.write("cache/weights.bin.partial", std::string(10, 'x'));
    sonavex::HFClient::setOfflineMode(true);
    try {
        download(size, 4);
        FAIL() << "expected networkDisabled";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.operation(), "download(weights.bin)");
    }
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(contents(partial), std::string(10, 'x'));
}

// The request goes out before the partial file turns out to be unwritable, hence one request. The
// file error is not retried although four attempts are allowed.
TEST_F(FileDownloaderTest, APartialFileThatCannotBeWrittenFailsTheAttempt) {
    const auto unwritable = folder / "missing/weights.bin.partial";
    try {
        FileDownloader::download(requestFor(kFile), std::string(kFile), size, unwritable, {}, 4,
                                 0.0, DownloadConfig{}, std::nullopt);
        FAIL() << "expected the file error";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.domain(), platform::kCocoaErrorDomain);
    }
    EXPECT_EQ(hub.requests().size(), 1u);
}

}  // namespace
