#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Parakeet/Streaming/EOU/EouEncoderCaches.h"
#include "Sonavex/ASR/Parakeet/Streaming/EOU/RnntDecoder.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrDetailProviders.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingChunkSize.h"
#include "Sonavex/ASR/Shared/Tokenizer.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/LogMelFeatures.h"

namespace sonavex {

// Transcribes a live stream with the small cache-aware streaming transducer whose vocabulary
// holds an end-of-utterance token. Audio is cut into fixed windows (StreamingChunkSize); each
// runs through the streaming encoder with its caches and the transducer decoder, which keep
// their state from window to window. An utterance counts as finished once the end-of-utterance
// token has been seen and no token has followed for the debounce time; the end-of-utterance
// callback is then called once per stream with the transcript.
//
// The models live in one folder: "streaming_encoder.mlmodelc", "decoder.mlmodelc",
// "joint_decision.mlmodelc", "vocab.json" and, optionally, the fused
// "decoder_joint_decision_fused.mlmodelc", used only when the environment's
// "SONVX_EOU_FUSED" is exactly "1" at load time.
//
// An actor: its calls run one at a time; the callbacks are called from inside them. A window
// that fails changes nothing: caches, decoder state, tokens and counters advance only when the
// whole window decoded.
class StreamingEouAsrManager final : public StreamingAsrManager,
                                     public StreamingAsrTokenTimestampProvider,
                                     public StreamingAsrRawTokenProvider,
                                     public StreamingAsrEouProvider {
  public:
    using TextCallback = std::function<void(const std::string&)>;

    // Logs the chunk size and the debounce.
    explicit StreamingEouAsrManager(platform::ml::MLModelConfiguration configuration = {},
                                    StreamingChunkSize chunkSize = StreamingChunkSize::ms160,
                                    int eouDebounceMs = 1280, bool debugFeatures = false);

    StreamingChunkSize chunkSize() const { return chunkSize_; }
    bool debugFeatures() const { return debugFeatures_; }
    platform::ml::MLModelConfiguration configuration();
    bool eouDetected();
    int eouDebounceMs();
    void setEouDebounceMs(int milliseconds);
    void setEouCallback(TextCallback callback);
    void setPartialCallback(TextCallback callback);

    // The models root when none is given: the engine's models folder followed by
    // "parakeet-eou-streaming", inside which each size has its repository folder.
    static std::filesystem::path defaultModelsRoot();

    // --- The streaming interface ---

    // "Parakeet EOU 120M (" and the window's milliseconds, ")".
    std::string displayName() override;
    // Downloads into the default root when needed, and loads.
    void loadModels() override;
    void appendAudio(const platform::audio::PCMBuffer& buffer) override;
    void processBufferedAudio() override;
    // Decodes every complete window, then the rest padded with silence, and returns the
    // transcript since the last finish or reset, emptying the token lists. Counters, caches,
    // decoder and end-of-utterance state stay.
    std::string finish() override;
    void reset() override;
    void cleanup() override;
    void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;
    std::string getPartialTranscript() override;

    std::vector<int> getTokenTimestampsMs() override;
    std::vector<std::string> getRawTokenStrings() override;
    std::vector<int> getEouTimestampsMs() override;

    // --- Loading ---

    // Through the model hub with its recovery: the size's repository folder under `modelsRoot`
    // (defaultModelsRoot() when none). A given configuration replaces the stored one for this
    // and later loads.
    void loadModels(const std::optional<std::filesystem::path>& modelsRoot,
                    const std::optional<platform::ml::MLModelConfiguration>& configuration,
                    const DownloadProgressHandler& progressHandler);
    // From a model folder, without any download.
    void loadModels(const std::filesystem::path& folder);

    // appendAudio() then processBufferedAudio(); returns the empty text.
    std::string process(const platform::audio::PCMBuffer& buffer);

    // Appends whole samples of silence (seconds × 16,000, truncated); decodes nothing. Throws
    // std::invalid_argument, appending nothing, for a duration that is negative, not finite or
    // longer than an hour.
    void injectSilence(double seconds);

    // Writes {"mel_features": [...], "count": n} of the collected features to the file,
    // readable by its owner alone (0600): they are features of what was said.
    void saveDebugFeatures(const std::filesystem::path& file);

  private:
    void resetStates();
    void decodeBufferedWindows();
    void processChunkAndDecode(std::span<const float> window);
    std::string transcript() const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_{"StreamingEOU"};
    int processedChunks_ = 0;
    std::shared_ptr<platform::ml::MLModel> streamingEncoder_;
    std::shared_ptr<platform::ml::MLModel> decoder_;
    std::shared_ptr<platform::ml::MLModel> joint_;
    std::optional<RnntDecoder> rnntDecoder_;
    RnntDecoderState decoderState_;
    const AudioConverter audioConverter_{};
    std::optional<Tokenizer> tokenizer_;
    AudioMelSpectrogram melProcessor_;
    const StreamingChunkSize chunkSize_;
    std::vector<float> audioBuffer_;
    std::vector<int> accumulatedTokenIds_;
    std::vector<int> accumulatedTokenTimestampsMs_;
    std::vector<std::string> accumulatedRawTokenStrings_;
    std::vector<int> accumulatedEouTimestampsMs_;
    bool eouDetected_ = false;
    TextCallback eouCallback_;
    TextCallback partialCallback_;
    int eouDebounceMs_;
    std::optional<std::int64_t> eouFirstDetectedAt_;
    std::int64_t totalSamplesProcessed_ = 0;
    platform::ml::MLModelConfiguration configuration_;
    const bool debugFeatures_;
    std::vector<float> debugFeatureBuffer_;
    std::optional<EouEncoderCaches> caches_;
};

}  // namespace sonavex
