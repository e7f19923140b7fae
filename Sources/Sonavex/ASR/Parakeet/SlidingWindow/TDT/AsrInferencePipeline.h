#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLPredictionOptions.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtHypothesis.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/InferenceLengthPolicy.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/RecognizerVocabulary.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Language.h"

namespace sonavex {

// The batch recognizer's model pass over the bundle it has installed: one window of 16 kHz
// mono samples through the preprocessor, the encoder (split front ends only) and the greedy
// token-and-duration decoder, with the recovery from an empty decode of audible speech.
//
// Not thread-safe: its owner, the recognizer actor, installs and decodes on its own executor.
// Installing shares the bundle's models and the vocabulary; nothing is copied or derived again.
class AsrInferencePipeline {
  public:
    // What one model pass is told besides its window and decoder state.
    struct Arguments {
        // Leading samples of the window that are real audio; none means the whole window.
        std::optional<std::int64_t> originalLength{};
        // Encoder frames the decoder may consume; none derives them from the audio length.
        std::optional<std::int64_t> actualAudioFrames{};
        // The rest is handed to the decoder unchanged.
        std::int64_t contextFrameAdjustment = 0;
        bool isLastChunk = false;
        std::int64_t globalFrameOffset = 0;
        // Script hint; only the v3 family's joint model can honour it.
        std::optional<Language> language{};
        std::optional<std::int64_t> emitTokensAfterGlobalFrame{};
        std::optional<std::int64_t> initialTimeIndexOverride{};
    };

    struct Result {
        TdtHypothesis hypothesis;
        // The encoder's count of valid frames.
        std::int64_t encoderSequenceLength = 0;
    };

    explicit AsrInferencePipeline(ASRConfig config);

    // Takes the bundle, whose models it runs, and the vocabulary.
    void install(std::shared_ptr<const AsrModels> bundle,
                 std::shared_ptr<const RecognizerVocabulary> vocabulary);
    // Drops the bundle and its models; the vocabulary stays.
    void dropModels();

    const ASRConfig& config() const { return config_; }
    // None without a bundle.
    const std::shared_ptr<const AsrModels>& bundle() const { return bundle_; }
    // The bundle's models; none without a bundle. The encoder is the bundle's only for a split
    // front end.
    std::shared_ptr<platform::ml::MLModel> preprocessor() const;
    std::shared_ptr<platform::ml::MLModel> encoder() const;
    std::shared_ptr<platform::ml::MLModel> decoder() const;
    std::shared_ptr<platform::ml::MLModel> joint() const;
    // The last installed vocabulary; before any bundle, RecognizerVocabulary::beforeAnyBundle.
    const std::shared_ptr<const RecognizerVocabulary>& vocabulary() const { return vocabulary_; }
    // The installed version's decoder layers; 2 without a bundle.
    int decoderLayers() const;
    // The preprocessor, prediction network and joint models are installed, and the encoder
    // too unless the installed bundle's front end is fused.
    bool isComplete() const;

    // Decodes one window (normally padded to 240,000 samples), advancing the caller's decoder
    // state. When a v3-family model decodes nothing at all from at least 2 s of audible audio,
    // the pass is retried under EmptyDecodeRecovery's policies in order and the first credible
    // retry replaces it, decoder state included. ASRError notInitialized without the models,
    // processingFailed for an encoder output that cannot be read.
    Result decode(std::span<const float> samples, TdtDecoderState& decoderState,
                  const Arguments& arguments) const;

  private:
    // One pass under a length policy.
    Result runPass(std::span<const float> samples, InferenceLengthPolicy lengthPolicy,
                   TdtDecoderState& decoderState, const Arguments& arguments) const;
    std::shared_ptr<platform::ml::MLFeatureProvider> encode(
        const std::shared_ptr<platform::ml::MLFeatureProvider>& preprocessorOutput,
        const platform::ml::MLFeatureProvider& preprocessorInput,
        InferenceLengthPolicy lengthPolicy) const;
    // Greedy decoding of the encoder's frames, up to the frame limit, by the decoder the
    // installed version calls for.
    TdtHypothesis decodeFrames(const std::shared_ptr<platform::ml::MLMultiArray>& encoderOutput,
                               std::int64_t encoderSequenceLength, std::int64_t frameLimit,
                               TdtDecoderState& decoderState, const Arguments& arguments) const;

    const ASRConfig config_;
    AppLogger logger_{"ASR"};
    // One set of options, without output backings, for every preprocessor and encoder pass.
    const platform::ml::MLPredictionOptions predictionOptions_{};
    std::shared_ptr<const AsrModels> bundle_;
    std::shared_ptr<const RecognizerVocabulary> vocabulary_ =
        RecognizerVocabulary::beforeAnyBundle();
};

}  // namespace sonavex
