#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Errors/Error.h"

namespace sonavex {

// Why a model download failed. `what()` is the description shown to people.
class DownloadError : public std::runtime_error {
  public:
    enum class Case {
        rateLimited,
        downloadFailed,
        modelNotFound,
        htmlErrorResponse,
        invalidArtifact,
        stalled,
        networkDisabled,
        modelMissing,
        invalidResponse,
    };

    // The status code is not part of the description; callers put what should be shown into
    // the message.
    static DownloadError rateLimited(int statusCode, std::string message);
    static DownloadError downloadFailed(std::string path, platform::Error underlying);
    static DownloadError modelNotFound(std::string path);
    static DownloadError htmlErrorResponse(std::string path, std::string snippet);
    static DownloadError invalidArtifact(std::string path, std::string reason);
    static DownloadError stalled(std::string path, double window);
    static DownloadError networkDisabled(std::string operation);
    static DownloadError modelMissing(std::string repo, std::vector<std::string> missing);
    static DownloadError invalidResponse();

    Case errorCase() const { return case_; }
    // rateLimited.
    int statusCode() const { return statusCode_; }
    // rateLimited.
    const std::string& message() const { return message_; }
    // downloadFailed, modelNotFound, htmlErrorResponse, invalidArtifact, stalled.
    const std::string& path() const { return path_; }
    // downloadFailed; an empty platform error for the other cases.
    const platform::Error& underlying() const { return underlying_; }
    // htmlErrorResponse.
    const std::string& snippet() const { return snippet_; }
    // invalidArtifact.
    const std::string& reason() const { return reason_; }
    // stalled, in seconds.
    double window() const { return window_; }
    // networkDisabled.
    const std::string& operation() const { return operation_; }
    // modelMissing.
    const std::string& repo() const { return repo_; }
    const std::vector<std::string>& missing() const { return missing_; }

  private:
    DownloadError(Case errorCase, const std::string& description);

    Case case_;
    int statusCode_ = 0;
    std::string message_;
    std::string path_;
    platform::Error underlying_{"", 0};
    std::string snippet_;
    std::string reason_;
    double window_ = 0;
    std::string operation_;
    std::string repo_;
    std::vector<std::string> missing_;
};

}  // namespace sonavex
