#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Desktop/Sounds/SoundPlayer.h"

namespace platform::sounds {

// A sound player for tests. Every system sound opens unless the test has removed it, and each
// play is recorded with the sound's name and its volume at that moment. Safe from any thread;
// its sounds may outlive it.
class SimulatedSoundPlayer final : public SoundPlayer {
  public:
    struct Play {
        std::string name;
        float volume = 0;

        friend bool operator==(const Play&, const Play&) = default;
    };

    SimulatedSoundPlayer();

    std::unique_ptr<PreparedSound> openSystemSound(std::string_view name) override;

    // The sound's file cannot be opened from now on.
    void removeSound(std::string name);

    // Every play, in order.
    std::vector<Play> plays() const;
    // The names asked for, in order, whether they opened or not.
    std::vector<std::string> openRequests() const;
    // How often a sound was made ready to play.
    int preparedCount() const;

  private:
    struct State;
    class Sound;
    std::shared_ptr<State> state_;
};

}  // namespace platform::sounds
