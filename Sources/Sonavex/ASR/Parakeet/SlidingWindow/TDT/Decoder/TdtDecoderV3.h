#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtHypothesis.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtModelInference.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Language.h"

namespace sonavex {

// The greedy token-and-duration transducer decoder. At each step the joint model looks at one
// encoder frame and the prediction network's output for the last token and picks a token, its
// probability and how many frames to move on; blanks only move time, other tokens are emitted
// and advance the prediction network. The recurrent state is carried from call to call, so a
// stream is decoded window by window; the last window gets a few extra steps to flush tokens.
// A decoder value is made for each decoding call; decoding is bound to no thread and checks
// for cancellation at every step.
struct TdtDecoderV3 {
    // What one decoding call works on.
    struct Arguments {
        // Float32, [1, H, T] or [1, T, H] with H the configuration's encoder hidden size.
        std::shared_ptr<platform::ml::MLMultiArray> encoderOutput{};
        // Encoder frames that are valid.
        int encoderSequenceLength = 0;
        // Encoder frames that hold real audio; decoding uses the smaller of the two counts.
        int actualAudioFrames = 0;
        // The prediction network and the joint decision model.
        std::shared_ptr<const platform::ml::MLModel> decoderModel{};
        std::shared_ptr<const platform::ml::MLModel> jointModel{};
        // The two in one model (TdtFusedDecoderJoint.h); when given, the two above are not
        // used. Every rule of decoding is the same with either arrangement.
        std::shared_ptr<const platform::ml::MLModel> decoderJointModel{};
        // Added to the carried time jump to find the first frame.
        int contextFrameAdjustment = 0;
        // The window ends the stream: flush with the tail steps and carry no time jump.
        bool isLastChunk = false;
        // Window frame 0 in the stream's frame numbering.
        int globalFrameOffset = 0;
        // When given, the top-K outputs are read, the script filter applies, and for French
        // the English blocklist.
        std::optional<Language> language{};
        // Needed by the script filter and the blocklist; null when none is given.
        const TokenVocabulary* vocabulary = nullptr;
        // Tokens after which the cached prediction-network output is not carried; null gives
        // the default set {7883, 7956, 8020}.
        const std::unordered_set<int>* punctuationTokenIds = nullptr;
        // Tokens whose global frame is below it are suppressed instead of emitted.
        std::optional<int> emitTokensAfterGlobalFrame{};
        // First frame to decode, overriding the carried time jump.
        std::optional<int> initialTimeIndexOverride{};
    };

    explicit TdtDecoderV3(ASRConfig config);

    // Decodes one window, advancing `decoderState` in place. Errors of the models, the
    // encoder view, the model outputs and the duration mapping end the call and pass on, as
    // does cancellation; the state may then already have been advanced.
    TdtHypothesis decodeWithTimings(const Arguments& arguments, TdtDecoderState& decoderState);

    // The script filter: when the label's piece is not written in the language's script,
    // takes the best top-K candidate that is, with its softmax probability as the score.
    static void tokenLanguageFilter(int& label, float& score, std::span<const int> topKIds,
                                    std::span<const float> topKLogits,
                                    std::optional<Language> language,
                                    const TokenVocabulary* vocabulary, int blankId);

    // For French: replaces a token of `englishBlocklistIds` by the best top-K candidate that is
    // neither blank nor blocklisted and is written in Latin script (or is only word marks).
    static void applyEnglishBlocklist(int& label, float& score, std::span<const int> topKIds,
                                      std::span<const float> topKLogits,
                                      const TokenVocabulary* vocabulary, int blankId);

    // Pieces of the v3 family's vocabulary that are English words the model tends to put in
    // French speech.
    static const std::unordered_set<int>& englishBlocklistIds();

    // The named output's array; ASRError processingFailed with `errorMessage` when it is
    // absent or no array.
    static std::shared_ptr<platform::ml::MLMultiArray> extractFeatureValue(
        const platform::ml::MLFeatureProvider& output, const std::string& key,
        std::string_view errorMessage);

    // Category "TDT"; decoding itself logs nothing.
    AppLogger logger;
    ASRConfig config;
    TdtModelInference modelInference;
};

}  // namespace sonavex
