/*
 * Plays named sounds on a serial queue, so the caller returns at once. play() only posts the name;
 * playNow() opens the players on first use and then looks the name up among them.
 */
#include "Talvoro/Sounds.h"

#include <utility>

namespace talvoro {

Sounds::Sounds(platform::sounds::SoundPlayer& player, std::shared_ptr<platform::time::Clock> clock)
    : player_(player), queue_(queueLabel, std::move(clock)) {}

Sounds::~Sounds() = default;

void Sounds::play(std::string name) {
    queue_.async([this, name = std::move(name)] { playNow(name); });
}

bool Sounds::drain(std::chrono::milliseconds safetyLimit) {
    return queue_.drain(safetyLimit);
}

void Sounds::playNow(const std::string& name) {
    if (!built_) {
        // Set before the loop, so a sound that cannot be opened is not tried again later.
        built_ = true;
        for (const auto& entry : table) {
            auto sound = player_.openSystemSound(entry.name);
            if (!sound) {
                continue;
            }
            sound->setVolume(entry.volume);
            sound->prepareToPlay();
            players_.emplace(std::string(entry.name), std::move(sound));
        }
    }
    const auto found = players_.find(name);
    if (found != players_.end()) {
        found->second->play();
    }
}

}  // namespace talvoro
