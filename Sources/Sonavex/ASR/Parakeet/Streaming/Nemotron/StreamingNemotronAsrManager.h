#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkSize.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronStreamingConfig.h"
#include "Sonavex/ASR/Parakeet/Streaming/NemotronMelExtractor.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrManager.h"
#include "Sonavex/ASR/Shared/Tokenizer.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The recognizer of the English cache-aware streaming transducer (2,240, 1,120 or 560 ms
// chunks). Audio is buffered and cut into chunks of config().chunkSamples(); each chunk's mel
// frames, with the previous chunk's last frames in front, go through the encoder with its
// caches, and the encoder frames are decoded greedily by the prediction and joint networks
// (or the fused "decoder_joint" when the folder has one). The running transcript, the token
// timings and the encoder and decoder state carry from chunk to chunk until reset().
//
// The model folder: "encoder/encoder_int8.mlmodelc", "decoder.mlmodelc", "joint.mlmodelc",
// "tokenizer.json", and optionally "metadata.json" and "decoder_joint.mlmodelc".
//
// An actor: its calls run one at a time; the partial callback is called from inside them. A
// chunk that fails changes nothing: caches, mel cache, decoder state, tokens and timings
// advance only when the whole chunk decoded, and the chunk stays buffered.
class StreamingNemotronAsrManager final : public StreamingAsrManager {
  public:
    struct FinishResult {
        std::string text;
        std::vector<TokenTiming> timings;
    };

    // Without a configuration: CPU and Neural Engine, low-precision GPU accumulation allowed.
    // Without a chunk size, the 2,240 ms model.
    explicit StreamingNemotronAsrManager(
        std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt,
        std::optional<NemotronChunkSize> requestedChunkSize = std::nullopt);

    NemotronStreamingConfig config();
    platform::ml::MLModelConfiguration mlConfiguration();

    // "Nemotron 0.6B (" and the configuration's chunk milliseconds, "ms)".
    std::string displayName() override;
    void loadModels() override;
    // Through the model hub: the requested size's repository folder under `baseFolder` (the
    // engine's models folder when none). A given configuration replaces the stored one.
    void loadModels(const std::optional<std::filesystem::path>& baseFolder,
                    const std::optional<platform::ml::MLModelConfiguration>& configuration,
                    const DownloadProgressHandler& progressHandler);
    // From a complete model folder; ends with a probe of the encoder, which fails the load
    // with ASRError encoderInstantiationFailed when the encoder gives only zeros.
    void loadModels(const std::filesystem::path& folder);

    // Buffers the converted samples; needs no models.
    void appendAudio(const platform::audio::PCMBuffer& buffer) override;
    // Needs the models before converting anything; buffers and decodes every complete chunk;
    // returns the empty text.
    std::string process(const platform::audio::PCMBuffer& buffer);
    void processBufferedAudio() override;
    // Decodes every complete chunk, then the rest padded with silence, and returns the
    // transcript since the last finish or reset; the tokens and timings move to the result.
    // The decoding state stays: a later stream's times continue unless reset() comes first.
    std::string finish() override;
    FinishResult finishWithTokenTimings();
    std::string getPartialTranscript() override;
    std::vector<TokenTiming> getTokenTimings();
    void reset() override;
    void cleanup() override;
    void setPartialCallback(PartialTranscriptCallback callback);
    void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;

  private:
    void resetStates();
    bool encoderProducesNonZeroOutput();
    void requireDecodingModels() const;
    void decodeBufferedChunks();
    void processChunk(std::span<const float> chunk);
    std::string finishLocked();
    std::string transcript() const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_{"NemotronStreaming"};
    std::optional<NemotronMelExtractor> melExtractor_;
    std::shared_ptr<platform::ml::MLModel> encoder_;
    std::shared_ptr<platform::ml::MLModel> decoder_;
    std::shared_ptr<platform::ml::MLModel> joint_;
    std::shared_ptr<platform::ml::MLModel> decoderJoint_;
    const AudioConverter audioConverter_{};
    std::optional<Tokenizer> tokenizer_;
    NemotronStreamingConfig config_;
    std::vector<float> audioBuffer_;
    std::vector<int> accumulatedTokenIds_;
    std::vector<TokenTiming> accumulatedTokenTimings_;
    std::int64_t absoluteFrameBase_ = 0;
    std::vector<TokenTiming> lastFinishTokenTimings_;
    std::shared_ptr<platform::ml::MLMultiArray> cacheChannel_;
    std::shared_ptr<platform::ml::MLMultiArray> cacheTime_;
    std::shared_ptr<platform::ml::MLMultiArray> cacheLen_;
    std::shared_ptr<platform::ml::MLMultiArray> melCache_;
    std::shared_ptr<platform::ml::MLMultiArray> hState_;
    std::shared_ptr<platform::ml::MLMultiArray> cState_;
    std::int32_t lastToken_ = 1024;
    PartialTranscriptCallback partialCallback_;
    const std::optional<NemotronChunkSize> requestedChunkSize_;
    int processedChunks_ = 0;
    platform::ml::MLModelConfiguration mlConfiguration_;
};

}  // namespace sonavex
