#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/ContextBiasingConstants.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcDPAlgorithm.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Runs the CTC keyword-spotting model pair over 16 kHz mono samples and gives, for every
// encoder frame, the natural-log probability of every CTC vocabulary entry, blank included;
// then finds vocabulary terms in them. A recording longer than one 15 s window runs as
// windows overlapping by 2 s, one after another, whose frames are joined into one sequence
// (overlapping frames averaged in the probability domain); a shorter one is padded with
// zeros, and the frames that cover only padding are cut off.
//
// A plain value without mutable state: copies share the model objects. Each call builds its
// own inputs; nothing is cached between calls. Failures of the models are thrown (the
// spotter never logs them); spotting over log-probabilities already computed never fails.
class CtcKeywordSpotter {
  public:
    // Samples per second of the input.
    static constexpr int sampleRate = 16000;
    // One window: the model's input is always this long (15 s).
    static constexpr std::int64_t maxModelSamples = 240000;
    // Overlap of consecutive windows (2 s).
    static constexpr std::int64_t chunkOverlapSamples = 32000;

    struct CtcLogProbResult {
        CtcLogProbs logProbs{};
        // Seconds of audio per frame.
        double frameDuration = 0;
        int totalFrames = 0;
        // Samples that carried audio (the rest of a window was padding).
        std::int64_t audioSamplesUsed = 0;
    };

    // One spotted occurrence of a term; frames [startFrame, endFrame), times in seconds.
    struct KeywordDetection {
        CustomVocabularyTerm term{};
        // The per-token score of the occurrence.
        float score = 0;
        // Frames of the log-probabilities searched.
        int totalFrames = 0;
        int startFrame = 0;
        int endFrame = 0;
        double startTime = 0;
        double endTime = 0;

        bool operator==(const KeywordDetection&) const = default;
    };

    struct SpotKeywordsResult {
        // Every occurrence of every term: in term order and, within a term, by start frame.
        std::vector<KeywordDetection> detections{};
        // The log-probabilities the detections were found in, for rescoring.
        CtcLogProbs logProbs{};
        double frameDuration = 0;
        int totalFrames = 0;
    };

    // The best score of a token sequence in a span of frames, with its frames.
    using ConstrainedMatch = CtcDPAlgorithm::Hit;

    CtcKeywordSpotter(CtcModels models, int blankId);

    const CtcModels& models() const { return models_; }
    // The column of the CTC blank in every frame.
    int blankId() const { return blankId_; }
    // Divides the logits before the log-softmax.
    float temperature() const { return temperature_; }
    // Subtracted from the blank's log-probability after the log-softmax.
    float blankBias() const { return blankBias_; }

    // The engine's logger for the spotter (category "CtcKeywordSpotter").
    static const AppLogger& logger();

    // Rows of raw logits to rows of log-probabilities, with the pipeline's log-softmax and
    // blank bias; an empty row stays empty. A blank id outside a row leaves the row's values
    // as the log-softmax made them.
    static CtcLogProbs applyLogSoftmax(const CtcLogProbs& rawLogits, int blankId, float temperature,
                                       float blankBias);

    // --- Spotting ---

    // The log-probabilities of the samples (no model runs for no samples), then every
    // occurrence of every term of the vocabulary in them. With no `minScore` each term is held
    // to ContextBiasingConstants::defaultMinSpotterScore; with one, to `minScore` lowered by
    // one point for each token beyond three. A term shorter than the vocabulary's
    // `minTermLength` characters, or with no tokens (its CTC ids, else its recognizer ids), is
    // not looked for. Throws the pipeline's errors.
    SpotKeywordsResult spotKeywordsWithLogProbs(std::span<const float> audioSamples,
                                                const CustomVocabularyContext& customVocabulary,
                                                std::optional<float> minScore = std::nullopt) const;

    // The same spotting over log-probabilities the caller already has (`frameDuration`
    // seconds per frame). Never fails.
    SpotKeywordsResult spotKeywordsFromLogProbs(CtcLogProbs logProbs, double frameDuration,
                                                const CustomVocabularyContext& customVocabulary,
                                                std::optional<float> minScore = std::nullopt) const;

    // The best per-token score of the tokens within frames [searchStartFrame, searchEndFrame)
    // of the log-probabilities (clamped to the frames there are), with its frames counted in
    // the whole; negative infinity, with the clamped start as both frames, when the tokens
    // have no path there. No threshold is applied.
    ConstrainedMatch ctcWordSpotConstrained(const CtcLogProbs& logProbs,
                                            std::span<const int> keywordTokens,
                                            int searchStartFrame, int searchEndFrame) const;

    // --- The log-probability pipeline, step by step ---

    // Log-probabilities of the whole recording: nothing for no samples, one window up to
    // maxModelSamples samples, overlapping windows beyond.
    CtcLogProbResult computeLogProbs(std::span<const float> audioSamples) const;
    // One window of at most maxModelSamples samples.
    CtcLogProbResult computeWithStagedModels(std::span<const float> audioSamples) const;
    // A recording longer than one window. The first failing window fails the whole call.
    CtcLogProbResult computeLogProbsChunked(std::span<const float> audioSamples) const;

    // The front end's audio array, shaped and typed as its "audio" input asks, holding the
    // first samples (at most one window) and zeros after them; with the count of real samples.
    std::pair<std::shared_ptr<platform::ml::MLMultiArray>, std::int64_t> prepareAudioArray(
        std::span<const float> audioSamples) const;
    static std::shared_ptr<platform::ml::MLFeatureProvider> makeAudioFeatureProvider(
        std::shared_ptr<platform::ml::MLMultiArray> array, std::int64_t length);
    // The encoder's inputs: the mel features as they came, their length (the last dimension
    // when none is given) and the constant "input_1". Throws ASRError::processingFailed when
    // the length is below 1.
    static std::shared_ptr<platform::ml::MLFeatureProvider> makeEncoderInput(
        std::shared_ptr<platform::ml::MLMultiArray> melFeatures,
        std::optional<std::int64_t> melLength);
    // The encoder's CTC output, [1, T, V] or [1, V, 1, T], to T rows of V log-probabilities;
    // no rows when any dimension is 0. Throws ASRError::processingFailed for any other rank.
    CtcLogProbs makeLogProbs(const platform::ml::MLMultiArray& output, float temperature,
                             float blankBias) const;
    // One row of logits to log-probabilities: x / temperature - max - ln(sum exp(. - max)).
    static std::vector<float> logSoftmax(std::span<const float> logits, float temperature);
    // The first frames of a window's rows that cover its `audioSampleCount` samples.
    static CtcLogProbs trimLogProbs(CtcLogProbs logProbs, std::int64_t audioSampleCount);

  private:
    CtcModels models_;
    int blankId_;
    float temperature_ = ContextBiasingConstants::ctcTemperature;
    float blankBias_ = ContextBiasingConstants::blankBias;
};

}  // namespace sonavex
