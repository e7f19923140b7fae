#pragma once

#include <array>

namespace sonavex::StyleTTS2Constants {

// Rate of the output samples and of the resampled reference recording.
inline constexpr int sampleRate = 24000;
// Samples per acoustic frame (declared for completeness; no operation reads it).
inline constexpr int hopSamples = 300;
// Samples dropped from the end of every synthesized waveform.
inline constexpr int tailTrimSamples = 50;
// Token axis of the default BERT and sampler models; id counts up to it use them.
inline constexpr int defaultBertTokens = 57;
// Token axes of the bucket models, smallest first.
inline constexpr std::array<int, 3> bucketTokenSizes = {64, 128, 256};
// The longest phoneme chunk a text is cut into: the largest bucket minus one.
inline constexpr int maxPhonemeChunkChars = bucketTokenSizes.back() - 1;

// Reference mel front end.
inline constexpr int melNFFT = 2048;
inline constexpr int melWinLength = 1200;
inline constexpr int melHopLength = 300;
inline constexpr int melNMels = 80;
// The filter bank is laid out for 16 kHz, not the audio's 24 kHz.
inline constexpr int melFilterSampleRate = 16000;
// Normalisation of the log mel: (log(mel + epsilon) - mean) / std.
inline constexpr float melLogMean = -4.0f;
inline constexpr float melLogStd = 4.0f;
inline constexpr float melLogEpsilon = 1e-5f;

// Karras noise schedule of the style diffusion.
inline constexpr double sigmaMin = 0.0001;
inline constexpr double sigmaMax = 3.0;
inline constexpr double rhoSchedule = 9.0;
inline constexpr int diffusionSteps = 5;

// Weights of the sampled style against the reference style: decoder half, prosody half.
inline constexpr float defaultAlpha = 0.3f;
inline constexpr float defaultBeta = 0.7f;
// Whether the features are shifted one frame later before the decoder.
inline constexpr bool applyHifiganAsrShift = true;
// Length of a style vector and where it splits into its decoder and prosody halves.
inline constexpr int styleDim = 256;
inline constexpr int refSplit = 128;

}  // namespace sonavex::StyleTTS2Constants
