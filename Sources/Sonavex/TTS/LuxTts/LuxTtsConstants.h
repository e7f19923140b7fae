#pragma once

#include <array>
#include <cstdint>

// The fixed numbers of the LuxTTS synthesizer: rates, tensor slots, the decoder's schedule, the
// prompt and span limits and the pause detection, read by the store, the mel front end, the
// pass, the continuation planner and the manager alike.
namespace sonavex::LuxTtsConstants {

// Rate of the prompt audio and of the mel analysis.
inline constexpr int melSampleRate = 24000;
// Rate of every result.
inline constexpr int outputSampleRate = 48000;
// Mel analysis window and transform length.
inline constexpr int nFFT = 1024;
// Mel hop at 24 kHz.
inline constexpr int hopLength = 256;
inline constexpr int nMels = 100;
// Floor before the logarithm; its logarithm also pads the vocoder's input.
inline constexpr float logMelFloor = 1e-7f;
// Scale of the prompt log-mel in "speech_condition"; its inverse rescales generated frames.
inline constexpr float featScale = 0.1f;
// Token slots of the text encoder.
inline constexpr int maxTokens = 256;
// Frame slots of the decoder.
inline constexpr int maxFrames = 1024;
inline constexpr int featDim = 100;
inline constexpr int numSteps = 4;
// Shift of the decoder's time schedule.
inline constexpr double tShift = 0.5;
// The decoder's "guidance_scale" input.
inline constexpr float guidanceScale = 3.0f;
inline constexpr float defaultSpeed = 1.0f;
// Prompt level below which the prompt is raised to it.
inline constexpr float targetRms = 0.1f;
// Prompt length that conditions the model, in seconds and in samples at 24 kHz.
inline constexpr double maxPromptSeconds = 5.0;
inline constexpr int maxPromptSamples = 120000;
// Vocoder frame buckets, smallest first.
inline constexpr std::array<int, 2> vocoderBuckets{282, 555};
// Output samples per frame.
inline constexpr int hop48k = 512;
inline constexpr std::uint64_t defaultSeed = 42;
// Most text tokens of one pass or span.
inline constexpr int continuationSpanTokens = 102;
// Fewest span tokens accepted.
inline constexpr int minimumSpanTokens = 8;
// Highest prompt frames per token accepted for continuation.
inline constexpr double maxPromptFramesPerToken = 12.0;
// Default redraws per span.
inline constexpr int spuriousPauseRetries = 3;
// Speech threshold below the peak power, in decibels.
inline constexpr float pauseFloorDb = -45.0f;
// Shortest gap counted as a pause, in seconds.
inline constexpr double pauseMinimumSeconds = 0.08;
// Seed distance between spans.
inline constexpr std::uint64_t continuationSeedStride = 64;
// Generated frames one span may plan for.
inline constexpr int continuationSpanFrameBudget = 468;
// Crossfade and trim margin between spans, in seconds (1440 samples at 48 kHz).
inline constexpr double continuationCrossfadeSeconds = 0.03;

}  // namespace sonavex::LuxTtsConstants
