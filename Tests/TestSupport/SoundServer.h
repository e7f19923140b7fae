#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/TemporaryDirectory.h"

namespace testsupport {

// A private PulseAudio daemon for one test process: its runtime folder and home are a
// temporary folder (this process's XDG_RUNTIME_DIR and HOME point there from then on, and
// PULSE_SERVER is cleared, so libpulse and the command-line tools find it), it never exits
// when idle, and its only device is a 48 kHz stereo null sink "testsink" whose monitor is
// the default source: what is played into the sink is recorded back from the monitor.
class SoundServer {
  public:
    SoundServer();
    // Stops the daemon and any player this object started.
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts the daemon (again, after stop()); false with failure() set when it cannot.
    bool start();
    // Asks the daemon to exit and waits until it has.
    void stop();
    bool isRunning() const { return running_; }
    // Why the daemon could not start.
    const std::string& failure() const { return failure_; }

    // Runs a PulseAudio tool (pactl, pacat, ...) to its end; its exit status, -1 when it
    // could not run. Its standard output goes to `output` when given.
    int run(const std::vector<std::string>& command, std::string* output = nullptr) const;
    // Starts playing the audio file into the sink, in the background.
    bool startPlaying(const std::filesystem::path& file);
    // Waits for the player to finish; true when it played the whole file.
    bool finishPlaying();

    const std::filesystem::path& folder() const { return folder_.path(); }

  private:
    TemporaryDirectory folder_;
    bool running_ = false;
    std::string failure_;
    std::optional<pid_t> daemon_;
    std::optional<pid_t> player_;
};

}  // namespace testsupport
