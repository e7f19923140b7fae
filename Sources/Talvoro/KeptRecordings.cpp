/*
 * Writes recordings as WAV files into one folder and deletes them after a delay, doing the file
 * work on one queue. Saving returns a name at once, and that name is later handed back for
 * removal. Deletions still pending are kept in a map that only queued work changes here.
 */
#include "Talvoro/KeptRecordings.h"

#include <system_error>
#include <utility>

#include "Platform/System/UUID.h"
#include "Talvoro/HistoryStore.h"
#include "TalvoroKit/WavFile.h"

namespace talvoro {

KeptRecordings::KeptRecordings(std::filesystem::path folder,
                               std::shared_ptr<platform::time::Clock> clock)
    : folder_(std::move(folder)), queue_("talvoro.recordings", std::move(clock)) {}

KeptRecordings::~KeptRecordings() = default;

std::string KeptRecordings::save(std::vector<float> samples) {
    std::string name = platform::system::UUID::random().uuidString() + ".wav";
    queue_.async([file = folder_ / name, samples = std::move(samples)] {
        try {
            kit::WavFile::write(samples, file, kSampleRate);
        } catch (...) {
            // A recording that cannot be kept is simply missing.
        }
    });
    // The write may still be waiting or may fail, so a name does not prove that the file exists.
    return name;
}

void KeptRecordings::remove(const std::optional<std::string>& name) {
    if (!name || !HistoryStore::isPlainFileName(*name)) {
        return;
    }
    // The delay is started on the queue, behind the writes already queued.
    queue_.async([this, file = folder_ / *name] {
        // A number rather than the name is the map key, so removing one name twice makes two
        // separate entries.
        const std::uint64_t number = nextDeletion_++;
        deletions_.emplace(number,
                           queue_.schedule(kDeleteDelay, std::nullopt, [this, number, file] {
                               // With an error code, a file that is already gone does not throw,
                               // and the entry is still erased.
                               std::error_code ignored;
                               std::filesystem::remove(file, ignored);
                               deletions_.erase(number);
                           }));
    });
}

bool KeptRecordings::drain(std::chrono::milliseconds safetyLimit) {
    return queue_.drain(safetyLimit);
}

}  // namespace talvoro
