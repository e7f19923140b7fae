/*
 * Merges byte counts from parallel file transfers into one overall fraction. Live callbacks and
 * fileCompleted each take the shared mutex, update the counters and then call emitLocked, which
 * derives the fraction and calls the handler. Because the handler runs under that mutex, it must
 * not call back into the same progress object.
 */
#include "Sonavex/Shared/Download/ConcurrentProgress.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace sonavex {

ConcurrentProgress::ConcurrentProgress(ProgressReporter reporter, std::int64_t totalBytes,
                                       int totalFiles)
    : shared_(new Shared{{}, {}, std::move(reporter), totalBytes, totalFiles}) {}

LiveBytesCallback ConcurrentProgress::liveBytesCallback(int fileIndex) const {
    if (!shared_->reporter.handler) {
        return {};
    }
    return [shared = shared_, fileIndex](std::int64_t received, std::int64_t) {
        shared->noteReceived(fileIndex, received);
    };
}

int ConcurrentProgress::fileCompleted(int fileIndex, std::int64_t size) {
    std::lock_guard lock(shared_->mutex);
    auto& state = shared_->state;
    // The live bytes are dropped under the same lock that adds the final size, so no report counts
    // the file twice. A negative size adds nothing, but the file still counts as completed.
    state.inFlightBytes.erase(fileIndex);
    state.completedBytes += std::max<std::int64_t>(size, 0);
    state.completedFiles += 1;
    shared_->emitLocked(state.completedFiles);
    return state.completedFiles;
}

void ConcurrentProgress::Shared::noteReceived(int fileIndex, std::int64_t received) {
    if (totalBytes <= 0) {
        return;  // no live progress without a total size
    }
    std::lock_guard lock(mutex);
    // Replaces the old value because received is a running total for the file, not an increment.
    state.inFlightBytes[fileIndex] = received;
    emitLocked(state.completedFiles);
}

void ConcurrentProgress::Shared::emitLocked(int phaseFiles) {
    const std::int64_t inFlight =
        std::accumulate(state.inFlightBytes.begin(), state.inFlightBytes.end(), std::int64_t{0},
                        [](std::int64_t sum, const auto& entry) { return sum + entry.second; });
    // With no files to fetch, the download share counts as complete.
    double fraction = 1.0;
    if (totalFiles >= 1) {
        // With 1000 total bytes, 400 completed and 100 in flight, the fraction is 0.5, and a phase
        // weight of 0.5 turns that into 0.25. Without a total size, finished files are counted
        // instead.
        fraction = totalBytes < 1 ? static_cast<double>(phaseFiles) / totalFiles
                                  : static_cast<double>(state.completedBytes + inFlight) /
                                        static_cast<double>(totalBytes);
        fraction = std::min(fraction, 1.0);
    }
    // A transfer that starts again lowers its in-flight count, so the earlier maximum is reported
    // until the new sum passes it.
    state.maxFraction = std::max(state.maxFraction, reporter.downloadPhaseWeight * fraction);
    if (reporter.handler) {
        reporter.handler({state.maxFraction, DownloadPhase::downloading(phaseFiles, totalFiles)});
    }
}

}  // namespace sonavex
