/*
 * Downloads files to disk with retries and resumption, and fetches small bodies into memory.
 * download runs runAttempt under RetryPolicy, and each attempt decides from the partial file and
 * its validator file on disk whether to resume, start again or accept what is there.
 * streamDownload then performs the transfer, and validateDownloadedArtifact judges the result
 * before its path is returned. The two files on disk are the only state carried from one attempt
 * to the next, so they must be kept and removed together.
 */
#include "Sonavex/Shared/Download/FileDownloader.h"

#include <future>
#include <stop_token>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Files/FileHandle.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Net/URLSession.h"
#include "Platform/System/TemporaryFiles.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/RetryPolicy.h"
#include "Sonavex/Shared/Download/StreamingDownloadDelegate.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::net::HTTPURLResponse;

namespace {

fs::path validatorFileFor(const fs::path& partialFile) {
    fs::path validator = partialFile;
    // Appends to the whole name instead of replacing the extension: "x.partial" gets
    // "x.partial.etag" beside it.
    validator += ".etag";
    return validator;
}

void removeIgnoringFailure(const fs::path& file) {
    try {
        platform::files::removeItemIfPresent(file);
    } catch (const std::exception&) {
        // Whatever is left is looked at again by the next attempt.
    }
}

// The validator file as UTF-8 text; none when it is absent or not text.
std::optional<std::string> readValidator(const fs::path& file) {
    try {
        auto text = platform::files::readContents(file);
        return platform::text::isWellFormedUTF8(text) ? std::optional(std::move(text))
                                                      : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The reason to refuse an answer whose content type is an HTML page; none otherwise.
std::optional<std::string> htmlContentTypeReason(const HTTPURLResponse& response) {
    const auto written = response.value("Content-Type");
    if (!written) {
        return std::nullopt;
    }
    // Lowercased and searched as a substring, so "Text/HTML; charset=utf-8" is recognised as well.
    const std::string contentType = platform::text::lowercasedASCII(*written);
    if (contentType.find("text/html") == std::string::npos) {
        return std::nullopt;
    }
    return "server returned Content-Type: " + contentType;
}

// A 429 or 503 answer: rateLimited, wrapped with the server's requested wait when it named one.
[[noreturn]] void throwRateLimited(const HTTPURLResponse& response, const std::string& activity) {
    auto failure = DownloadError::rateLimited(
        response.statusCode,
        "Rate limited while " + activity + " (HTTP " + std::to_string(response.statusCode) + ")");
    // The original failure travels inside the hint as an exception pointer, so its type and fields
    // are kept. Without a requested wait, the plain error is thrown.
    if (const auto wait = HFClient::retryAfter(response)) {
        throw RetryPolicy::RetryAfterHint(std::make_exception_ptr(std::move(failure)), *wait);
    }
    throw failure;
}

bool isRateLimitStatus(int statusCode) {
    return statusCode == 429 || statusCode == 503;
}

// Keeps the validator file in step with the response that starts (or restarts) the partial
// file; a resumed (206) answer leaves the validator of the response that started the file.
FileDownloader::ResponseCallback validatorCapture(const fs::path& validatorFile) {
    return [validatorFile](const HTTPURLResponse& response) {
        // An error answer is skipped too, because its validator would not describe the bytes
        // already in the partial file.
        if (response.statusCode == 206 || !response.isSuccess()) {
            return;
        }
        if (const auto validator = FileDownloader::resumeValidator(response)) {
            try {
                platform::files::writeAtomically(validatorFile, *validator);
            } catch (const std::exception&) {
                // Without it an interrupted transfer starts again from byte 0.
            }
        } else {
            // A full answer without a usable validator must not leave an older one behind, or a
            // later resume could join bytes of two different versions.
            removeIgnoringFailure(validatorFile);
        }
    };
}

// Holds references only, so it must not outlive the arguments and locals of the download call that
// builds it.
struct AttemptSettings {
    const platform::net::URLRequest& request;
    const std::string& path;
    std::int64_t expectedSize;
    const fs::path& partialFile;
    const LiveBytesCallback& onProgress;
    const DownloadConfig& config;
    const std::optional<platform::net::URLSessionConfiguration>& configuration;
};

// Makes one attempt and returns the partial file's path once its content has passed the checks.
// Failures leave as exceptions for the retry policy to judge, and branches that find the stored
// bytes unusable clear them first, so that a following attempt starts from nothing.
fs::path runAttempt(const AttemptSettings& settings, int attempt) {
    const std::string& path = settings.path;
    if (HFClient::offlineMode()) {
        throw DownloadError::networkDisabled("download(" + path + ")");
    }
    const fs::path validatorFile = validatorFileFor(settings.partialFile);
    // Works on a copy, so the range headers of one attempt do not carry over into the next.
    platform::net::URLRequest request = settings.request;
    const std::int64_t size = FileDownloader::fileSize(settings.partialFile);
    std::int64_t resumeOffset = 0;

    // Bytes without a readable validator cannot be tied to a version of the remote file, so they
    // are discarded and the request goes out without a range.
    if (const auto validator = readValidator(validatorFile); !validator) {
        if (size >= 1) {
            FileDownloader::clearPartialDownload(settings.partialFile);
        }
    } else if (size >= 1) {
        const std::string trimmed = platform::text::trimmingWhitespaceAndNewlines(*validator);
        if (trimmed.empty()) {
            FileDownloader::clearPartialDownload(settings.partialFile);
        } else if (settings.expectedSize < 1 || size < settings.expectedSize) {
            // A file of 400 bytes holds positions 0 to 399, so the request asks for "bytes=400-".
            // If-Range makes the server send the whole file when the validator no longer matches,
            // instead of a tail from another version. An unknown expected size also resumes.
            request.setValue("bytes=" + std::to_string(size) + "-", "Range");
            request.setValue(trimmed, "If-Range");
            FileDownloader::logger().info("Resuming " + path + " from byte " +
                                          std::to_string(size) + " (attempt " +
                                          std::to_string(attempt) + ")");
            resumeOffset = size;
        } else {
            // Reached only when the file is at least as long as a known expected size. With 1000
            // expected, a valid file of 1000 bytes is returned without a request, while one of
            // 1200 fails the size check, is cleared and is downloaded from byte 0 below.
            try {
                FileDownloader::validateDownloadedArtifact(settings.partialFile, std::nullopt, path,
                                                           settings.expectedSize);
                removeIgnoringFailure(validatorFile);
                return settings.partialFile;
            } catch (const DownloadError&) {
                FileDownloader::clearPartialDownload(settings.partialFile);
            }
        }
    }

    const auto response = FileDownloader::streamDownload(
        request, settings.partialFile, resumeOffset, path, settings.config.minStallBytes,
        settings.config.stallWindow, settings.configuration, settings.onProgress,
        validatorCapture(validatorFile));

    const int status = response.statusCode;
    // Tested before the general failure branch, so that a 429 or 503 can carry the server's wait
    // time. Nothing is cleared here, unlike in the 416 branch.
    if (isRateLimitStatus(status)) {
        throwRateLimited(response, "downloading " + path);
    }
    if (status == 416) {
        // Keeping the file would make the next attempt ask for the same rejected range again.
        FileDownloader::clearPartialDownload(settings.partialFile);
        throw DownloadError::invalidArtifact(path, "server rejected resume range (416)");
    }
    if (!response.isSuccess()) {
        throw DownloadError::downloadFailed(path, platform::Error::http(status));
    }
    try {
        FileDownloader::validateDownloadedArtifact(settings.partialFile, response, path,
                                                   settings.expectedSize);
    } catch (const DownloadError&) {
        // Content that failed the checks must go, or the next attempt would resume behind it or
        // test the same bytes again.
        FileDownloader::clearPartialDownload(settings.partialFile);
        throw;
    }
    // The validator has no use once the file is complete. The file itself keeps its partial path,
    // which is what the caller receives.
    removeIgnoringFailure(validatorFile);
    return settings.partialFile;
}

}  // namespace

const AppLogger& FileDownloader::logger() {
    static const AppLogger logger("DownloadUtils");
    return logger;
}

fs::path FileDownloader::download(
    const platform::net::URLRequest& request, const std::string& path, std::int64_t expectedSize,
    const std::optional<fs::path>& partialFileURL, const LiveBytesCallback& onProgress,
    int maxAttempts, double minBackoff, const DownloadConfig& config,
    const std::optional<platform::net::URLSessionConfiguration>& configuration) {
    // The path is chosen once, outside the retry loop, so every attempt sees the bytes left by the
    // one before. A generated temporary path is new for each call, so resuming across calls needs
    // a path from the caller.
    const fs::path partialFile =
        partialFileURL.value_or(platform::system::uniqueTemporaryPath("", ".partial"));
    const AttemptSettings settings{request,    path,   expectedSize, partialFile,
                                   onProgress, config, configuration};
    return RetryPolicy::withRetry(
        path, maxAttempts, minBackoff, logger(),
        [&settings](int attempt) { return runAttempt(settings, attempt); });
}

// Keeps the body in memory and has no resumption: each attempt requests everything again. The
// checks mirror those for files on disk, except that no expected size is compared.
std::string FileDownloader::fetchData(
    const platform::net::URL& url, const std::string& description, int maxAttempts,
    double minBackoff, const std::optional<platform::net::URLSessionConfiguration>& configuration) {
    const auto request = HFClient::authorizedRequest(url, DownloadConfig{}.timeout);
    // Declared outside the retry lambda so that one session serves all attempts. Without a
    // configuration the shared client session is used.
    std::optional<platform::net::URLSession> ownSession;
    if (configuration) {
        ownSession.emplace(*configuration);
    }
    auto& session = ownSession ? *ownSession : HFClient::session();
    return RetryPolicy::withRetry(
        description, maxAttempts, minBackoff, logger(), [&](int) -> std::string {
            if (HFClient::offlineMode()) {
                throw DownloadError::networkDisabled("fetchFile(" + description + ")");
            }
            auto [body, response] = session.data(request);
            if (isRateLimitStatus(response.statusCode)) {
                throwRateLimited(response, "fetching " + description);
            }
            if (!response.isSuccess()) {
                throw DownloadError::downloadFailed(description,
                                                    platform::Error::http(response.statusCode));
            }
            // A success status alone is not enough, because an error page can arrive with status
            // 200. The declared type is checked first, then the body itself.
            if (auto reason = htmlContentTypeReason(response)) {
                throw DownloadError::invalidArtifact(description, *std::move(reason));
            }
            if (body.empty()) {
                throw DownloadError::invalidArtifact(description, "empty file");
            }
            if (HFClient::looksLikeHTML(body)) {
                throw DownloadError::invalidArtifact(description,
                                                     "response body begins with HTML markup");
            }
            // body is a structured binding, which a return statement does not move by itself, so
            // without the explicit move the data would be copied.
            return std::move(body);
        });
}

// Turns a callback-driven transfer into a blocking call: the delegate receives the promise, and
// the calling thread waits on its future. The response is returned whatever its status code, so
// judging the status is left to the caller.
HTTPURLResponse FileDownloader::streamDownload(
    const platform::net::URLRequest& request, const fs::path& to, std::int64_t resumeOffset,
    const std::string& path, std::int64_t minStallBytes, double stallWindow,
    const std::optional<platform::net::URLSessionConfiguration>& configuration,
    const LiveBytesCallback& onProgress, const ResponseCallback& onResponse) {
    const auto delegate = std::make_shared<StreamingDownloadDelegate>(
        to, resumeOffset, path, minStallBytes, stallWindow, onProgress, onResponse);
    // A separate session is created because it is invalidated below, which must not happen to the
    // shared one. It still takes over the shared configuration when none is given.
    platform::net::URLSession session(configuration.value_or(HFClient::session().configuration()));
    std::promise<HTTPURLResponse> continuation;
    auto outcome = continuation.get_future();
    {
        // If cancellation was already requested, this constructor calls cancel at once, before the
        // delegate has a task. The inner scope removes the callback before the session is shut
        // down, and its destructor waits for a cancel still running on another thread.
        const std::stop_callback cancelWithCaller(platform::concurrency::currentCancellationToken(),
                                                  [&delegate] { delegate->cancel(); });
        auto task = session.dataTask(request, delegate->callbacks());
        // The promise and the task must be attached before resume, since callbacks may arrive as
        // soon as the task runs.
        delegate->attach(std::move(continuation), task);
        task->resume();
        outcome.wait();
    }
    // Comes before get, which rethrows a failed transfer's exception and would otherwise skip the
    // invalidation.
    session.finishTasksAndInvalidate();
    return outcome.get();
}

// Checks from the most telling sign to the least: declared type, emptiness, opening bytes, then
// length. A 300-byte HTML page in place of a 1000-byte model is therefore reported as HTML and not
// as a size mismatch. The response is absent when a file left by an earlier attempt is checked.
void FileDownloader::validateDownloadedArtifact(const fs::path& at,
                                                const std::optional<HTTPURLResponse>& response,
                                                const std::string& path,
                                                std::int64_t expectedSize) {
    if (response) {
        if (auto reason = htmlContentTypeReason(*response)) {
            throw DownloadError::invalidArtifact(path, *std::move(reason));
        }
    }
    std::optional<std::int64_t> size;
    try {
        size = platform::files::attributesOfItem(at).size;
    } catch (const std::exception&) {
    }
    // A size that cannot be read is treated like an empty file.
    if (!size || *size == 0) {
        throw DownloadError::invalidArtifact(path, "empty file");
    }
    std::optional<platform::files::FileHandle> file;
    try {
        file = platform::files::FileHandle::forReading(at);
    } catch (const std::exception&) {
        // An unreadable file is judged by its size alone.
    }
    if (file) {
        std::string start;
        try {
            start = file->read(HFClient::sniffLength);
        } catch (const std::exception&) {
        }
        if (HFClient::looksLikeHTML(start)) {
            throw DownloadError::invalidArtifact(path, "response body begins with HTML markup");
        }
    }
    // An expected size of 0 or less means unknown and turns this comparison off.
    if (expectedSize >= 1 && expectedSize != *size) {
        throw DownloadError::invalidArtifact(
            path, "size mismatch (expected " + std::to_string(expectedSize) + " bytes, got " +
                      std::to_string(*size) + ")");
    }
}

std::int64_t FileDownloader::fileSize(const fs::path& at) {
    try {
        return platform::files::attributesOfItem(at).size.value_or(0);
    } catch (const std::exception&) {
        // A missing or unreadable file counts as 0 bytes, which runAttempt takes as nothing to
        // resume.
        return 0;
    }
}

void FileDownloader::clearPartialDownload(const fs::path& partialFile) {
    // The data goes first: if only the validator is left over, the next attempt finds size 0 and
    // sends no range.
    removeIgnoringFailure(partialFile);
    removeIgnoringFailure(validatorFileFor(partialFile));
}

std::optional<std::string> FileDownloader::resumeValidator(const HTTPURLResponse& response) {
    // A weak tag promises only equivalent content, not identical bytes, so it cannot be used to
    // join two parts of a file. An answer with a W/ tag falls back to its Last-Modified date, and
    // one with neither gives none, which rules out resuming.
    if (auto entityTag = response.value("ETag"); entityTag && !entityTag->starts_with("W/")) {
        return entityTag;
    }
    return response.value("Last-Modified");
}

}  // namespace sonavex
