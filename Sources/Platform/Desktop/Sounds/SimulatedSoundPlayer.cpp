/*
 * Records what is asked of it and makes no sound. Opening, preparing and playing each add to one
 * record that the player and its sounds share, and the getters return copies of it. Each access
 * takes the record's mutex, so a test can read while another thread plays. Sounds hold the record
 * through a shared_ptr, which keeps it alive when the player goes first.
 */
#include "Platform/Desktop/Sounds/SimulatedSoundPlayer.h"

#include <mutex>
#include <utility>

namespace platform::sounds {

struct SimulatedSoundPlayer::State {
    mutable std::mutex mutex;
    std::set<std::string, std::less<>> removed;
    std::vector<Play> plays;
    std::vector<std::string> openRequests;
    // Counts calls, not sounds: preparing one sound twice adds 2.
    int prepared = 0;
};

class SimulatedSoundPlayer::Sound final : public PreparedSound {
  public:
    Sound(std::shared_ptr<State> state, std::string name)
        : state_(std::move(state)), name_(std::move(name)) {}

    // Needs no lock, as the volume belongs to this sound and not to the shared record. Plays
    // already recorded keep the volume they were made with.
    void setVolume(float volume) override { volume_ = volume; }
    float volume() const override { return volume_; }
    void prepareToPlay() override {
        const std::lock_guard lock(state_->mutex);
        ++state_->prepared;
    }
    void play() override {
        const std::lock_guard lock(state_->mutex);
        state_->plays.push_back({name_, volume_});
    }

  private:
    std::shared_ptr<State> state_;
    std::string name_;
    float volume_ = 1;
};

SimulatedSoundPlayer::SimulatedSoundPlayer() : state_(std::make_shared<State>()) {}

std::unique_ptr<PreparedSound> SimulatedSoundPlayer::openSystemSound(std::string_view name) {
    const std::lock_guard lock(state_->mutex);
    // Noted before the check below, so that refused names are listed too.
    state_->openRequests.emplace_back(name);
    if (name.empty() || state_->removed.contains(name)) {
        return nullptr;
    }
    return std::make_unique<Sound>(state_, std::string(name));
}

void SimulatedSoundPlayer::removeSound(std::string name) {
    const std::lock_guard lock(state_->mutex);
    // Affects later opens only; a sound that is already open still plays and is recorded.
    state_->removed.insert(std::move(name));
}

std::vector<SimulatedSoundPlayer::Play> SimulatedSoundPlayer::plays() const {
    const std::lock_guard lock(state_->mutex);
    return state_->plays;
}

std::vector<std::string> SimulatedSoundPlayer::openRequests() const {
    const std::lock_guard lock(state_->mutex);
    return state_->openRequests;
}

int SimulatedSoundPlayer::preparedCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->prepared;
}

}  // namespace platform::sounds
