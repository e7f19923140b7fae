#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Cohere/CohereAsrConfig.h"
#include "Sonavex/ASR/Cohere/CohereCachedDecoder.h"
#include "Sonavex/ASR/Cohere/CohereLogMel.h"
#include "Sonavex/ASR/Cohere/CohereText.h"

namespace sonavex {

// The Cohere recognizer: 16 kHz mono samples become normalised log-mel features (3,500
// frames, 35 s, at most per pass), the encoder turns them into hidden states, and the decoder
// generates tokens one at a time with its key-value cache kept outside the model
// (decodeCacheExternal). Long audio runs in windows of 35 s started every 30 s, whose token
// streams are joined where they overlap. The models are loaded by the caller from folders it
// names and passed to every call; the pipeline downloads nothing.
//
// An actor: calls run on it one at a time, but every prediction runs with the actor released,
// so another call may run meanwhile; the calls share only the front end, which never changes.
// Failures are CohereAsrError or the platform's errors.
class CoherePipeline {
  public:
    enum class DecoderVariant { v2, v1 };

    struct LoadedModels {
        std::shared_ptr<platform::ml::MLModel> encoder{};
        std::shared_ptr<platform::ml::MLModel> decoder{};
        CohereText::Vocabulary vocabulary{};
        DecoderVariant decoderVariant = DecoderVariant::v2;
    };

    struct TranscriptionResult {
        std::string text{};
        // Without the prompt and the end token; for long audio the merged stream.
        std::vector<int> tokenIds{};
        // Seconds in encoder predictions, in decoding and in the whole call, on the platform
        // clock (summed over the windows of long audio).
        double encoderSeconds = 0;
        double decoderSeconds = 0;
        double totalSeconds = 0;
    };

    explicit CoherePipeline(CohereMelSpectrogram mel);

    // "cohere_encoder.mlmodelc" of the encoder folder, the variant's decoder of the decoder
    // folder and "vocab.json" of the vocabulary folder, both models on the compute units.
    // Throws CohereAsrError::modelNotFound when the decoder file is missing (before anything
    // loads) or the vocabulary is no object of strings, CohereAsrError::decodingFailed when
    // the decoder has no input "k_cache_0", and the platform's errors.
    static LoadedModels loadModels(const std::filesystem::path& encoderDir,
                                   const std::filesystem::path& decoderDir,
                                   const std::filesystem::path& vocabDir,
                                   DecoderVariant decoderVariant,
                                   platform::ml::MLComputeUnits computeUnits);

    // One pass over the first 35 s; longer audio logs a warning naming its samples and the
    // limit. Audio without a full hop of samples fails with CohereAsrError::invalidInput.
    TranscriptionResult transcribe(std::span<const float> audio, const LoadedModels& models,
                                   CohereAsrConfig::Language language, int maxNewTokens,
                                   float repetitionPenalty, int noRepeatNgram);

    // Any length: up to 35 s as transcribe does, longer audio in windows.
    TranscriptionResult transcribeLong(std::span<const float> audio, const LoadedModels& models,
                                       CohereAsrConfig::Language language, int maxNewTokens,
                                       float repetitionPenalty, int noRepeatNgram);

    // max(1, min(S, ⌈featureLength × encoderFrames / melFrames⌉)).
    static std::int64_t encoderValidFrames(std::int64_t featureLength, std::int64_t encoderSeqLen,
                                           std::int64_t melFrames, std::int64_t encoderFrames);

  private:
    struct WindowResult {
        std::vector<int> tokenIds;
        double encoderSeconds = 0;
        double decoderSeconds = 0;
    };

    WindowResult decodeWindow(std::span<const float> audio, const LoadedModels& models,
                              CohereAsrConfig::Language language,
                              const CohereDecodeSettings& settings);

    platform::concurrency::ActorExecutor executor_;
    const CohereMelSpectrogram melExtractor_;
};

// "v2" or "v1".
std::string_view toString(CoherePipeline::DecoderVariant variant);
std::string_view compiledFileName(CoherePipeline::DecoderVariant variant);
bool usesStaticSelfMask(CoherePipeline::DecoderVariant variant);

}  // namespace sonavex
