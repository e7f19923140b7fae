#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The types both Kokoro model generations share: the seven stages of the legacy chain, the time
// each stage took and the result of a synthesis with the join of several chunks' results.
namespace sonavex {

// The seven stage models of the legacy chain, in run order.
enum class RovizeRudStage { albert, postAlbert, alignment, prosody, noise, vocoder, tail };

inline constexpr std::array<RovizeRudStage, 7> allRovizeRudStages{
    RovizeRudStage::albert,  RovizeRudStage::postAlbert, RovizeRudStage::alignment,
    RovizeRudStage::prosody, RovizeRudStage::noise,      RovizeRudStage::vocoder,
    RovizeRudStage::tail};

// "albert", "postAlbert", "alignment", "prosody", "noise", "vocoder", "tail".
std::string rawValue(RovizeRudStage stage);
// Exact, case-sensitive match of a raw value; anything else is no stage.
std::optional<RovizeRudStage> rovizeRudStage(std::string_view rawValue);
// The file name of the stage's compiled model bundle, such as "KokoroAlbert.mlmodelc".
std::string bundleName(RovizeRudStage stage);

// Milliseconds each model took; the chain fills the first seven, the v3 pipeline the last three
// (and those of the first seven it runs).
struct RovizeRudStageTimings {
    double albert = 0;
    double postAlbert = 0;
    double alignment = 0;
    double prosody = 0;
    double noise = 0;
    double vocoder = 0;
    double tail = 0;
    double nativeSource = 0;
    double decoder = 0;
    double generator = 0;

    // The ten fields added in field order.
    double totalMs() const;
    bool operator==(const RovizeRudStageTimings&) const = default;
};

// What one synthesis returns.
struct RovizeRudSynthesisResult {
    std::vector<float> samples;  // mono waveform
    int sampleRate = 0;
    int encoderTokens = 0;   // ids fed to the text encoder, the two boundary ids included
    int acousticFrames = 0;  // frames the durations add up to
    RovizeRudStageTimings timings;
    std::vector<std::int32_t> inputIds;
    std::vector<std::int32_t> predictedDurations;  // frames per token
    std::optional<std::string> normalizedText;     // set by the caller after the synthesis
    std::string phonemes;                          // set by the caller after the synthesis
    // Whether the v3 pipeline's bucketed decoder and source generator made the audio.
    bool usedFastVocoder = false;

    // The sample count over the sample rate.
    double durationSeconds() const;

    // A later chunk's result joined after this one: samples, ids and durations appended,
    // counts and timings summed, the fast vocoder flag kept only when both have it; sample rate
    // and text stay this one's. The chunk's samples are released once copied, so a join made
    // chunk by chunk never holds the audio twice.
    void append(RovizeRudSynthesisResult chunk);

    // The chunks' results joined in order as `append` does, into arrays each sized once: the
    // first result's sample rate (24000 for none), no text, and the fast vocoder flag only when
    // every result (and at least one) has it.
    static RovizeRudSynthesisResult concatenating(std::vector<RovizeRudSynthesisResult> results);
};

}  // namespace sonavex
