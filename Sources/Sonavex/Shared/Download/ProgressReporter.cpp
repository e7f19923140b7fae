/*
 * Passes progress to an optional handler and scales the bytes of the current file to a share of
 * the whole operation.
 */
#include "Sonavex/Shared/Download/ProgressReporter.h"

#include <algorithm>
#include <utility>

namespace sonavex {

void reportProgress(const DownloadProgressHandler& handler, double fraction, DownloadPhase phase) {
    if (handler) {
        handler(DownloadProgress{fraction, std::move(phase)});
    }
}

LiveBytesCallback ProgressReporter::liveBytesCallback(std::int64_t baseBytes,
                                                      std::int64_t totalBytes, int fileIndex,
                                                      int totalFiles) const {
    if (!handler) {
        return {};
    }
    // Captures copies, so the callback may outlive the reporter. With 300 earlier bytes, 100
    // received, 800 in total and a weight of 0.5, it reports 0.25.
    return [handler = handler, weight = downloadPhaseWeight, baseBytes, totalBytes, fileIndex,
            totalFiles](std::int64_t received, std::int64_t) {
        if (totalBytes < 1) {
            return;
        }
        const double done = static_cast<double>(baseBytes + received);
        const double fraction =
            totalFiles < 1 ? 1.0 : std::min(done / static_cast<double>(totalBytes), 1.0);
        handler({weight * fraction, DownloadPhase::downloading(fileIndex, totalFiles)});
    };
}

}  // namespace sonavex
