#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "Sonavex/Shared/Download/ProgressReporter.h"

namespace sonavex {

// Progress of several files fetched at once: adds the bytes of every file in flight to those
// of the finished files, and never lets the reported fraction go backwards. Copies share one
// set of counters, and so do the live callbacks, which may outlive the copy that made them.
class ConcurrentProgress {
  public:
    struct Counters {
        // File index to the bytes received so far of that file.
        std::map<int, std::int64_t> inFlightBytes;
        // Sum of the sizes of finished files.
        std::int64_t completedBytes = 0;
        int completedFiles = 0;
        // The largest fraction reported so far.
        double maxFraction = 0;
    };

    // `totalBytes` is 0 or less when the listing gave no sizes.
    ConcurrentProgress(ProgressReporter reporter, std::int64_t totalBytes, int totalFiles);

    // The live callback for the file with that index; empty when the reporter has no handler.
    LiveBytesCallback liveBytesCallback(int fileIndex) const;

    // Records a finished file (fetched now or found already present) with its size in bytes;
    // returns the new number of completed files.
    int fileCompleted(int fileIndex, std::int64_t size);

  private:
    struct Shared {
        std::mutex mutex;
        Counters state;
        const ProgressReporter reporter;
        const std::int64_t totalBytes;
        const int totalFiles;

        // Computes and reports one value. The handler is called with the lock held, so values
        // reach it in the order they were computed.
        void emitLocked(int phaseFiles);
        void noteReceived(int fileIndex, std::int64_t received);
    };

    std::shared_ptr<Shared> shared_;
};

}  // namespace sonavex
