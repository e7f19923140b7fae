#pragma once

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/Desktop/Sounds/SoundPlayer.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/TimerQueue.h"

namespace talvoro {

// The three short system sounds that mark the start, the end and the cancelling of a
// dictation, played on a serial queue of their own, "talvoro.sounds", so the main thread
// never waits for the sound server.
//
// The controller owns one and plays through it only while its sounds setting is on.
class Sounds {
  public:
    struct Entry {
        std::string_view name;
        float volume;
    };
    // The sounds, each with the volume it plays at.
    static constexpr std::array<Entry, 3> table{{
        {"Tink", 0.25f},  // a dictation starts recording
        {"Pop", 0.2f},    // a dictation ends
        {"Funk", 0.15f},  // a dictation is cancelled
    }};
    static constexpr const char* queueLabel = "talvoro.sounds";

    // `player` must outlive this object. The queue's timers would run on `clock`; it has none.
    explicit Sounds(platform::sounds::SoundPlayer& player,
                    std::shared_ptr<platform::time::Clock> clock = platform::time::currentClock());
    // Drops the plays still queued and waits for one in progress.
    ~Sounds();
    Sounds(const Sounds&) = delete;
    Sounds& operator=(const Sounds&) = delete;

    // Hands the play to the queue and returns. There, the first play opens every sound of the
    // table (one that cannot be opened stays silent) at its volume, ready to play; then the
    // named sound plays from its start. A name outside the table plays nothing.
    void play(std::string name);

    // For tests: waits until the queue has run what was handed to it.
    bool drain(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

  private:
    // On the queue.
    void playNow(const std::string& name);

    platform::sounds::SoundPlayer& player_;
    // Touched on the queue only.
    bool built_ = false;
    std::map<std::string, std::unique_ptr<platform::sounds::PreparedSound>, std::less<>> players_;
    // Last, so that its thread ends before the players go.
    platform::time::TimerQueue queue_;
};

}  // namespace talvoro
