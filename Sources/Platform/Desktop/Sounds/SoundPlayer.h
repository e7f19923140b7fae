#pragma once

#include <memory>
#include <string_view>

namespace platform::sounds {

// One sound, read and ready to play. Playing it again while it plays starts it over.
//
// Calls come from one thread at a time and never throw; the sound may be destroyed while it
// plays, which stops it.
class PreparedSound {
  public:
    virtual ~PreparedSound() = default;

    // The gain applied to the sound's samples, from 0 (silent) to 1 (as recorded).
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;

    // Gets ready to play, so that the first play starts without delay.
    virtual void prepareToPlay() = 0;

    // Plays the sound from its start on the default output, stopping a playback of it that is
    // still going. Returns at once; the sound plays on. Nothing is heard when there is no
    // output to play on.
    virtual void play() = 0;
};

// The desktop's player of short sounds, such as the system's alert sounds.
class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;

    // The system sound of that name ("Tink", "Pop", "Funk", ...), read and ready; none when
    // the system has no such sound or its file cannot be read.
    virtual std::unique_ptr<PreparedSound> openSystemSound(std::string_view name) = 0;
};

}  // namespace platform::sounds
