#pragma once

namespace sonavex::CorvinaConstants {

// Output samples per second.
inline constexpr int sampleRate = 24000;
// Audio samples the acoustic model makes per frame.
inline constexpr int samplesPerFrame = 600;
// The largest frame total of one chunk.
inline constexpr int maxFrames = 4000;
// The largest phoneme count of one chunk: the limit text is chunked to.
inline constexpr int maxPhonemeLength = 510;
// Channels of the text model's "d" (prosody) output.
inline constexpr int prosodyChannels = 224;
// Channels of the text model's "asr_tok" (text features) output.
inline constexpr int textChannels = 512;
// The neutral speaking rate.
inline constexpr float defaultSpeed = 1.0f;

}  // namespace sonavex::CorvinaConstants
