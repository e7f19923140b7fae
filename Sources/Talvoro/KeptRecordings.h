#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Time/Clock.h"
#include "Platform/Time/TimerQueue.h"

namespace talvoro {

// The dictations' kept recordings: WAV files in the Recordings folder, named by a new random
// identifier, readable by the user alone (see WavFile). Writing and deleting run on one serial
// queue of their own, "talvoro.recordings", so nobody waits for the disk and a deletion can never
// overtake the write it undoes: a long recording still being written when its dictation is
// cancelled is deleted after the write, never left behind.
//
// Called from one thread (the main thread). Failures to write or delete are ignored; a history
// entry may then name a file that does not exist.
class KeptRecordings {
  public:
    static constexpr std::chrono::seconds kDeleteDelay{1};
    static constexpr std::int64_t kSampleRate = 16000;

    // Keeps its files in `folder`; the queue's delays run on `clock`.
    KeptRecordings(std::filesystem::path folder,
                   std::shared_ptr<platform::time::Clock> clock = platform::time::currentClock());
    // Drops what has not run yet and waits for a write or deletion in progress.
    ~KeptRecordings();
    KeptRecordings(const KeptRecordings&) = delete;
    KeptRecordings& operator=(const KeptRecordings&) = delete;

    // Names a new recording of the 16 kHz samples and queues its write; answers the file name
    // at once, before the file exists.
    std::string save(std::vector<float> samples);
    // Deletes the named file kDeleteDelay after every write queued before this call has run;
    // nothing for no name, or for a name that is not a plain file name.
    void remove(const std::optional<std::string>& name);

    const std::filesystem::path& folder() const { return folder_; }

    // For tests: waits until the queue has nothing to do at the clock's current time.
    bool drain(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

  private:
    const std::filesystem::path folder_;
    // Touched on the queue only: the deletions waiting for their time.
    std::map<std::uint64_t, platform::time::Timer> deletions_;
    std::uint64_t nextDeletion_ = 0;
    // Last, so that its thread ends before the state it touches.
    platform::time::TimerQueue queue_;
};

}  // namespace talvoro
