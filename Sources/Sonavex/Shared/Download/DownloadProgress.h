#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace sonavex {

// What a model load is doing at the moment.
struct DownloadPhase {
    enum class Case { downloading, compiling, listing };

    static DownloadPhase downloading(int completedFiles, int totalFiles) {
        return {Case::downloading, completedFiles, totalFiles, {}};
    }
    static DownloadPhase compiling(std::string modelName) {
        return {Case::compiling, 0, 0, std::move(modelName)};
    }
    static DownloadPhase listing() { return {Case::listing, 0, 0, {}}; }

    Case phaseCase = Case::listing;
    // downloading: how many of how many files are done.
    int completedFiles = 0;
    int totalFiles = 0;
    // compiling: the model being compiled or loaded.
    std::string modelName;

    bool operator==(const DownloadPhase&) const = default;
};

// Progress of a whole model load.
struct DownloadProgress {
    // 0 to 1.
    double fractionCompleted = 0;
    DownloadPhase phase;

    bool operator==(const DownloadProgress&) const = default;
};

// Receives progress values; may be called from any thread.
using DownloadProgressHandler = std::function<void(const DownloadProgress&)>;

// Told as data of one file arrives: the bytes of the file received so far (including a
// resumed part) and the file's expected length (-1 when unknown). Empty when nobody listens.
using LiveBytesCallback = std::function<void(std::int64_t received, std::int64_t expected)>;

}  // namespace sonavex
