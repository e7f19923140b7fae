/*
 * Pins the wording of download errors, the values they keep for callers, and the default download
 * settings. Each error is built by a named factory; what() gives the text for people, while
 * accessors such as statusCode() and window() return the raw values for code that has to decide
 * what to do.
 */
#include "Sonavex/Shared/Download/DownloadError.h"

#include <gtest/gtest.h>

#include "Sonavex/Shared/Download/DownloadConfig.h"

namespace {

using sonavex::DownloadError;

TEST(DownloadErrorTest, EachCaseDescribesItselfWithItsValues) {
    // The rate-limit text shows only the message it was given, so the status appears there only if
    // the message names it. A window of 90.9 seconds is cut to 90, not rounded. An empty list of
    // missing models leaves the text ending after the colon and space.
    const std::vector<std::pair<DownloadError, std::string>> cases = {
        {DownloadError::rateLimited(429, "Rate limited while listing files (HTTP 429)"),
         "Hugging Face rate limit encountered: Rate limited while listing files (HTTP 429)"},
        {DownloadError::rateLimited(429, "slow down"),
         "Hugging Face rate limit encountered: slow down"},
        {DownloadError::downloadFailed("a/b.bin", platform::Error::http(404)),
         "Failed to download a/b.bin: The operation couldn't be completed. (HTTP error 404.)"},
        {DownloadError::modelNotFound("Encoder.mlmodelc"),
         "Model file not found: Encoder.mlmodelc"},
        {DownloadError::htmlErrorResponse("q8", "<html>"),
         "HuggingFace returned HTML instead of JSON for q8 (rate limit or server issue): <html>"},
        {DownloadError::invalidArtifact("x.bin", "empty file"),
         "Downloaded artifact for x.bin is invalid (empty file); refusing to cache it."},
        {DownloadError::stalled("x.bin", 120),
         "Download of x.bin stalled (no meaningful progress for 120s); cancelled for retry."},
        {DownloadError::stalled("x.bin", 90.9),
         "Download of x.bin stalled (no meaningful progress for 90s); cancelled for retry."},
        {DownloadError::networkDisabled("download(x)"),
         "Sonavex offline mode: download(x) blocked"},
        {DownloadError::modelMissing("parakeet", {"A.mlmodelc", "B.mlmodelc"}),
         "Sonavex offline mode: required models missing for parakeet: A.mlmodelc, B.mlmodelc"},
        {DownloadError::modelMissing("parakeet", {}),
         "Sonavex offline mode: required models missing for parakeet: "},
        {DownloadError::invalidResponse(), "Received an invalid response from Hugging Face."},
    };
    for (const auto& [error, description] : cases) {
        EXPECT_EQ(std::string(error.what()), description);
    }
}

TEST(DownloadErrorTest, CasesKeepTheirValues) {
    const auto rateLimited = DownloadError::rateLimited(503, "m");
    EXPECT_EQ(rateLimited.errorCase(), DownloadError::Case::rateLimited);
    EXPECT_EQ(rateLimited.statusCode(), 503);
    const auto failed = DownloadError::downloadFailed("p", platform::Error::http(502));
    // The underlying error keeps its domain and code, so a caller can tell a 502 from another
    // failure without parsing text.
    EXPECT_TRUE(failed.underlying().matches(platform::kHTTPErrorDomain, 502));
    const auto missing = DownloadError::modelMissing("r", {"a", "b"});
    EXPECT_EQ(missing.missing(), (std::vector<std::string>{"a", "b"}));
    // The window stays exact here, although the description cuts it to whole seconds.
    EXPECT_EQ(DownloadError::stalled("p", 90.9).window(), 90.9);
}

TEST(DownloadConfigTest, DefaultsAreTheEngineSettings) {
    // Other tests build a default config and depend on these values: the stall tests advance their
    // clock by 120 seconds and expect 1048576 bytes in the log line.
    const sonavex::DownloadConfig config;
    EXPECT_EQ(config.timeout, 1800.0);
    EXPECT_EQ(config.minStallBytes, 1048576);
    EXPECT_EQ(config.stallWindow, 120.0);
    EXPECT_EQ(config.maxConcurrentFiles, 4);
}

}  // namespace
