#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "Platform/ML/MLModel.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSpeakerReprojection.h"

// Pocket voices cloned from a recording: the recording at 24 kHz mono, padded or cut to exactly
// 10 s, goes through the Mimi encoder ("audio" float32 [1, 1, 240000] to "conditioning" [1, F, D]
// of any numeric element type); the frames that carry real audio become the voice's prompt,
// re-projected into the pack's speaker space when a projection is given. Voice files hold the
// prompt as raw little-endian float32, 1,024 values (4,096 bytes) per frame, 1 to 125 frames,
// up to 3 trailing bytes ignored.
//
// Stateless and synchronous: the caller (the model store) runs one prediction of the encoder at
// a time. Failures are PocketTTSError::processingFailed, or the model runtime's and the file
// system's errors unchanged; nothing is written when cloning fails.
namespace sonavex::PocketTtsVoiceCloner {

inline constexpr std::int64_t sampleRate = 24000;
inline constexpr std::int64_t frameSize = 1920;
inline constexpr std::int64_t encoderInputSamples = 240000;
inline constexpr std::int64_t maxVoiceFrames = 125;
inline constexpr double minDurationSeconds = 1.0;
inline constexpr double maxDurationSeconds = 10.0;

// The audio file (any format the platform reads) cloned as the sample form does. A file that
// cannot be read, or that holds no samples, fails with "Failed to load audio file: " followed by
// the failure's description.
PocketTtsVoiceData cloneVoice(const std::filesystem::path& audioFile,
                              const platform::ml::MLModel& encoder,
                              const std::optional<SpeakerProjection>& projection);

// Mono samples at 24 kHz: at least 1 s, only the first 10 s used. The voice holds
// min(⌈used ÷ 1920⌉, F) frames of the encoder's output. An output that is not [batch, F, 1024]
// with F ≥ 1, or that holds a value that is not finite, fails naming what was found.
PocketTtsVoiceData cloneVoice(std::span<const float> samples, const platform::ml::MLModel& encoder,
                              const std::optional<SpeakerProjection>& projection);

// Writes the prompt, frame after frame, replacing the file whole. A voice cloned from someone's
// recording speaks as they do: the file is readable by its owner alone (0600).
void saveVoice(const PocketTtsVoiceData& voice, const std::filesystem::path& file);

// A voice file read back: its frames as the prompt, no cache snapshot.
PocketTtsVoiceData loadVoice(const std::filesystem::path& file);

}  // namespace sonavex::PocketTtsVoiceCloner
