#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

// The rules with which long LuxTTS input is spoken span by span and the pauses of generated
// audio are judged: how many tokens a span may hold, where to cut the ids into balanced spans,
// how many pauses each span may contain, where speech starts and stops, how a span's audio
// becomes the next span's prompt, and how spans are joined. Pure functions; none fails.
namespace sonavex::LuxTtsContinuation {

using TokenIdSet = std::unordered_set<std::int64_t>;

// Half-open runs of speech in window units (window k covers samples k·w ..< (k + 1)·w), in
// increasing order, not overlapping.
struct SpeechRun {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const SpeechRun&) const = default;
};

struct SpeechRuns {
    std::vector<SpeechRun> runs;
    // Samples per window.
    std::int64_t windowSize = 1;
    bool operator==(const SpeechRuns&) const = default;
};

// The most text tokens of one span: min(255 − Q, 102), and with S ≥ 1, Q ≥ 1 and speed > 0
// also ⌊speed × 468 ÷ (S ÷ Q)⌋ (in double): the frames one span may plan for at the prompt's
// frames per token. At least 1.
std::int64_t maxSpanTokens(std::int64_t promptFrames, std::int64_t promptTokenCount, double speed);

// The ids cut into ⌈b ÷ a⌉ spans of at most a = maxTokens ids (a maximum below 1 works as 1):
// each end is the one nearest the even share of what is left (halves rounded away from zero)
// that follows a boundary id, within max(a, 4) ÷ 4 of it and within the ends that leave the
// rest room; the smaller end on a tie; none such: the even share clamped into that room. No
// spans for no ids; never an empty span or one longer than a.
std::vector<std::vector<std::int64_t>> chunks(std::span<const std::int64_t> tokenIds,
                                              std::int64_t maxTokens,
                                              const TokenIdSet& boundaryTokenIds);

// The pause ids left once trailing boundary ids (spaces, final punctuation) are dropped.
std::int64_t expectedPauseCount(std::span<const std::int64_t> ids, const TokenIdSet& pauseTokenIds,
                                const TokenIdSet& boundaryTokenIds);

// Where the text may pause without a pause token, as fractions i ÷ n of its n user-perceived
// characters: "..." (once, the walk going on after it), "…", the straight double quote, "(",
// ")", "[", "]", "«" and "»".
std::vector<double> textPausePositions(std::string_view text);

// How many of the positions fall in each span: position p goes to the first span holding
// token ⌊p × total⌋, else to the last; positions below 0 or not a number to the first. All 0
// when the spans hold no tokens.
std::vector<std::int64_t> spanPauseAllowances(std::span<const std::int64_t> spanLengths,
                                              std::span<const double> positions);

// Pads with zeros or cuts the samples to max(frames, 0) × 256, exactly `frames` mel frames.
void fitPromptLength(std::vector<float>& samples, std::int64_t frames);

// Whether the last id other than a non-pause boundary id (a space) is a pause id.
bool endsWithPausePunctuation(std::span<const std::int64_t> ids, const TokenIdSet& pauseTokenIds,
                              const TokenIdSet& boundaryTokenIds);

// Runs of speech over 10 ms windows (one sample below 100 Hz): a full window is speech when the
// mean of its squares exceeds the peak's square 45 dB down; runs shorter than 50 ms are
// dropped. The partial window at the end is never measured. No runs for no samples, a rate not
// above 0 (window 1), fewer samples than a window, or silence.
SpeechRuns speechRuns(std::span<const float> samples, int sampleRate);

// Gaps of at least 80 ms between neighbouring runs; leading and trailing silence never count.
std::int64_t innerPauseCount(const SpeechRuns& speech, int sampleRate);

// Appends the slice to the output, blending the last n = min(slice, output, crossfade) samples
// of the output into the slice's first n (weights k ÷ (n − 1) in float; n = 1 takes the mean),
// so the output grows by the slice's length less n. An empty output takes the slice whole.
void appendWithCrossfade(std::span<const float> slice, std::vector<float>& output,
                         std::int64_t crossfadeSamples);

}  // namespace sonavex::LuxTtsContinuation
