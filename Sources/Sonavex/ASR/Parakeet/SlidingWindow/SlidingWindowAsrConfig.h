#pragma once

#include <cstdint>
#include <optional>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/TdtConfig.h"
#include "Sonavex/Shared/Language.h"

namespace sonavex {

// How the sliding-window recognizer cuts a live stream into overlapping windows for the batch
// recognizer, and when it confirms a window's text. Durations are seconds. A default-constructed
// value is the default preset: an 11 s chunk with 2 s of context on each side, which fills the
// batch model's whole 15 s input.
struct SlidingWindowAsrConfig {
    // Length of every window's centre chunk; consecutive windows advance by this much.
    double chunkSeconds = 11.0;
    // Carried for callers; no computation of the recognizer reads it.
    double hypothesisChunkSeconds = 2.0;
    // Audio before the centre chunk that is decoded with it.
    double leftContextSeconds = 2.0;
    // Audio after the centre chunk that must have arrived before the window is decoded.
    double rightContextSeconds = 2.0;
    // Audio received (since the start or the last reset) below which no window confirms.
    double minContextForConfirmation = 10.0;
    // Lowest window confidence (0 to 1) that confirms a window.
    double confirmationThreshold = 0.85;
    // Decoder settings; none means the TdtConfig defaults.
    std::optional<TdtConfig> tdtConfig{};
    // Language hint handed to the decoding of every window.
    std::optional<Language> language{};

    // The preset for live captions: the default geometry, a 1 s hypothesis chunk and a
    // confirmation threshold of 0.80. Built once.
    static const SlidingWindowAsrConfig& streaming();
    // A chunk of `chunkDuration` seconds with the default context, a hypothesis chunk of half
    // the chunk but at most 1 s, and the given threshold.
    static SlidingWindowAsrConfig custom(double chunkDuration, double confirmationThreshold);

    // Samples at 16 kHz in `seconds`, truncated toward zero. Durations that no 64-bit count
    // holds are clamped to its range and NaN counts as 0; validate() refuses them all.
    static std::int64_t samples(double seconds);

    // samples(left) + samples(chunk) + samples(right), clamped to the 64-bit range; 240000
    // for the presets.
    std::int64_t windowSamples() const;

    // The batch recognizer's configuration: the ASRConfig defaults with this record's decoder
    // settings. The language is not part of it; it travels with every window.
    ASRConfig asrConfig() const;

    // Throws SlidingWindowAsrError invalidConfiguration for a window the scheduling cannot
    // work with: a chunk, left or right duration that is not finite or counts more samples
    // than 64 bits hold, a negative context, a chunk of less than one sample, or a window
    // beyond the batch model's 240000 samples (exactly 240000 passes).
    void validate() const;

    SlidingWindowAsrConfig applying(const std::optional<TdtConfig>& newTdtConfig) const;
    SlidingWindowAsrConfig applying(std::optional<Language> newLanguage) const;

    bool operator==(const SlidingWindowAsrConfig&) const = default;
};

}  // namespace sonavex
