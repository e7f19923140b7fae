#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "Platform/Desktop/Sounds/SoundPlayer.h"

namespace platform::sounds {

// Plays short sounds through the sound server with PulseAudio's client library (which also
// serves PipeWire's pulse server), on a client event loop of its own.
//
// A sound is read whole when it is opened (any format the platform's audio files read, at the
// file's rate and channels) and played as a playback stream of its own on the default output,
// with the media role "event". The volume scales the samples as they are written, so the
// user's volume for the application in the mixer stays theirs. The player connects to the
// server when a sound is first made ready or played; without a server a play is silent, and a
// server that comes (back) later is connected to at the next play.
class PulseAudioSoundPlayer final : public SoundPlayer {
  public:
    PulseAudioSoundPlayer();
    // Sounds may outlive the player: they keep the connection.
    ~PulseAudioSoundPlayer() override;
    PulseAudioSoundPlayer(const PulseAudioSoundPlayer&) = delete;
    PulseAudioSoundPlayer& operator=(const PulseAudioSoundPlayer&) = delete;

    // The system sound's file as SystemSoundFiles maps it.
    std::unique_ptr<PreparedSound> openSystemSound(std::string_view name) override;
    // A sound read from the file; none when it cannot be read or holds no audio.
    std::unique_ptr<PreparedSound> openFile(const std::filesystem::path& file);

  private:
    struct Connection;
    class Sound;
    std::shared_ptr<Connection> connection_;
};

}  // namespace platform::sounds
