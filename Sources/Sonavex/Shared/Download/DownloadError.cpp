/*
 * Builds the exception for each kind of download failure. Every factory composes the full
 * description first, because the base class takes its text at construction, and then fills in the
 * fields that belong to its case. Fields of other cases keep their defaults, so callers should
 * look at errorCase before reading one.
 */
#include "Sonavex/Shared/Download/DownloadError.h"

#include <utility>

#include "Sonavex/Shared/Download/Seconds.h"

namespace sonavex {

DownloadError::DownloadError(Case errorCase, const std::string& description)
    : std::runtime_error(description), case_(errorCase) {}

DownloadError DownloadError::rateLimited(int statusCode, std::string message) {
    // The message is copied into the description before it is moved into its field. The other
    // factories keep this order too, since moving an argument first would leave the description
    // without its text.
    DownloadError error(Case::rateLimited, "Hugging Face rate limit encountered: " + message);
    error.statusCode_ = statusCode;
    error.message_ = std::move(message);
    return error;
}

DownloadError DownloadError::downloadFailed(std::string path, platform::Error underlying) {
    // The underlying error's text becomes part of the description here, while the error itself is
    // kept for callers that need more than text.
    DownloadError error(Case::downloadFailed,
                        "Failed to download " + path + ": " + underlying.localizedDescription());
    error.path_ = std::move(path);
    error.underlying_ = std::move(underlying);
    return error;
}

DownloadError DownloadError::modelNotFound(std::string path) {
    DownloadError error(Case::modelNotFound, "Model file not found: " + path);
    error.path_ = std::move(path);
    return error;
}

DownloadError DownloadError::htmlErrorResponse(std::string path, std::string snippet) {
    DownloadError error(Case::htmlErrorResponse, "HuggingFace returned HTML instead of JSON for " +
                                                     path +
                                                     " (rate limit or server issue): " + snippet);
    error.path_ = std::move(path);
    error.snippet_ = std::move(snippet);
    return error;
}

DownloadError DownloadError::invalidArtifact(std::string path, std::string reason) {
    DownloadError error(Case::invalidArtifact, "Downloaded artifact for " + path + " is invalid (" +
                                                   reason + "); refusing to cache it.");
    error.path_ = std::move(path);
    error.reason_ = std::move(reason);
    return error;
}

DownloadError DownloadError::stalled(std::string path, double window) {
    // The description shows the window as whole seconds, while the field keeps the exact value
    // passed in.
    DownloadError error(Case::stalled,
                        "Download of " + path + " stalled (no meaningful progress for " +
                            std::to_string(wholeSeconds(window)) + "s); cancelled for retry.");
    error.path_ = std::move(path);
    error.window_ = window;
    return error;
}

DownloadError DownloadError::networkDisabled(std::string operation) {
    DownloadError error(Case::networkDisabled, "Sonavex offline mode: " + operation + " blocked");
    error.operation_ = std::move(operation);
    return error;
}

DownloadError DownloadError::modelMissing(std::string repo, std::vector<std::string> missing) {
    std::string names;
    for (std::size_t index = 0; index < missing.size(); ++index) {
        // The separator goes before every name but the first, so "a" and "b" become "a, b". An
        // empty list leaves nothing after the colon in the description.
        names += (index == 0 ? "" : ", ") + missing[index];
    }
    DownloadError error(Case::modelMissing,
                        "Sonavex offline mode: required models missing for " + repo + ": " + names);
    error.repo_ = std::move(repo);
    error.missing_ = std::move(missing);
    return error;
}

DownloadError DownloadError::invalidResponse() {
    // The braces call the private two-argument constructor directly, which works because it is not
    // marked explicit. This case has no fields to fill.
    return {Case::invalidResponse, "Received an invalid response from Hugging Face."};
}

}  // namespace sonavex
