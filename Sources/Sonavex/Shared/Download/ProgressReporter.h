#pragma once

#include <cstdint>

#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Tells the handler, when there is one.
void reportProgress(const DownloadProgressHandler& handler, double fraction, DownloadPhase phase);

// Turns the bytes of the file being fetched into the fraction of a whole operation, when files
// are fetched one after another. Holds no state, so its callbacks need no lock.
struct ProgressReporter {
    // Empty when nobody listens.
    DownloadProgressHandler handler;
    // The share of the whole operation given to fetching files.
    double downloadPhaseWeight = 0;

    // The live callback for file `fileIndex` of `totalFiles`, after `baseBytes` of earlier
    // files; empty when there is no handler.
    LiveBytesCallback liveBytesCallback(std::int64_t baseBytes, std::int64_t totalBytes,
                                        int fileIndex, int totalFiles) const;
};

}  // namespace sonavex
