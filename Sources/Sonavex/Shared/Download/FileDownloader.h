#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/URL.h"
#include "Platform/Net/URLRequest.h"
#include "Platform/Net/URLSessionConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Fetches one file from the model hub, under the retry policy and the offline switch.
//
// A model file streams straight to disk into a partial file. Beside it, the validator file
// (the partial file's name followed by ".etag") keeps the "ETag" (or "Last-Modified") of the
// response that started it, so that an interrupted transfer, in this run or a later one,
// asks only for the rest with "Range" and "If-Range". The finished file is checked (not an
// HTML page, not empty, of the listed size) and handed back for the caller to move into place.
class FileDownloader {
  public:
    using ResponseCallback = std::function<void(const platform::net::HTTPURLResponse&)>;

    FileDownloader() = delete;

    static const AppLogger& logger();

    // Downloads the file that `request` (a GET with its authorisation and time-out set) names
    // into `partialFileURL` (a new file in the temporary folder when none) and returns that
    // file once it is complete and checked. `path` is the file's path in the repository;
    // `expectedSize` its listed size (0 or less when unknown). `onProgress` is told (written,
    // expected) after every chunk, on the session's delegate thread.
    static std::filesystem::path download(
        const platform::net::URLRequest& request, const std::string& path,
        std::int64_t expectedSize, const std::optional<std::filesystem::path>& partialFileURL,
        const LiveBytesCallback& onProgress, int maxAttempts, double minBackoff,
        const DownloadConfig& config,
        const std::optional<platform::net::URLSessionConfiguration>& configuration);

    // Fetches a small file into memory with the token, the rate-limit and HTML checks and the
    // retry policy. `description` names it in messages. Uses the shared hub session unless a
    // configuration is given, which gets a session of its own.
    static std::string fetchData(
        const platform::net::URL& url, const std::string& description, int maxAttempts,
        double minBackoff,
        const std::optional<platform::net::URLSessionConfiguration>& configuration);

    // Sends the request on a new session (with the given configuration, or the shared hub
    // session's) whose delegate writes a 200-class body to `to`, appending a 206 body after
    // its first `resumeOffset` bytes, and cancels the transfer when it stalls. Returns the
    // response once the transfer has ended.
    static platform::net::HTTPURLResponse streamDownload(
        const platform::net::URLRequest& request, const std::filesystem::path& to,
        std::int64_t resumeOffset, const std::string& path, std::int64_t minStallBytes,
        double stallWindow,
        const std::optional<platform::net::URLSessionConfiguration>& configuration,
        const LiveBytesCallback& onProgress, const ResponseCallback& onResponse);

    // Throws DownloadError::invalidArtifact when the finished file is an HTML page (by its
    // response's content type or its first bytes), empty, or not of the expected size (when
    // that is 1 or more).
    static void validateDownloadedArtifact(
        const std::filesystem::path& at,
        const std::optional<platform::net::HTTPURLResponse>& response, const std::string& path,
        std::int64_t expectedSize);

    // The size of a file in bytes; 0 when its attributes cannot be read.
    static std::int64_t fileSize(const std::filesystem::path& at);

    // Deletes a partial file and its validator file; failures are ignored.
    static void clearPartialDownload(const std::filesystem::path& partialFile);

    // The response's strong "ETag", else its "Last-Modified"; none without either.
    static std::optional<std::string> resumeValidator(
        const platform::net::HTTPURLResponse& response);
};

}  // namespace sonavex
