#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLPredictionOptions.h"
#include "Platform/Time/Clock.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtHypothesis.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/InferenceLengthPolicy.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/AudioSampleSource.h"
#include "Sonavex/Shared/Language.h"
#include "Sonavex/Shared/ProgressEmitter.h"

namespace sonavex {

// The batch speech recognizer: it holds one loaded Parakeet transducer bundle (preprocessor,
// encoder, prediction network and joint decision model) with its vocabulary, and turns 16 kHz
// mono audio into text with token timings and a confidence.
//
// An actor: its calls run one at a time. While it waits on child work that calls back into
// it (the worker pool of long-audio transcription, whose first worker is this recognizer),
// it lets those calls in. Worker clones share its loaded models and have their own executor.
// Always held through a shared pointer, so that progress reporting can refer to it weakly.
class AsrManager : public std::enable_shared_from_this<AsrManager> {
  public:
    using InferenceLengthPolicy = sonavex::InferenceLengthPolicy;
    using FeatureList =
        std::vector<std::pair<std::string, std::shared_ptr<platform::ml::MLMultiArray>>>;

    // What one model pass is told besides its window and decoder state.
    struct InferenceArguments {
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

    struct InferenceResult {
        TdtHypothesis hypothesis;
        // The encoder's count of valid frames.
        std::int64_t encoderSequenceLength = 0;
    };

    struct FrameAlignedAudio {
        std::vector<float> samples;
        std::int64_t frameAlignedLength = 0;
    };

    // A recognizer with the configuration and, when given, the bundle installed, and with a
    // progress session open. In the background it prewarms the shared array cache with the
    // window, length and decoder-state shapes.
    static std::shared_ptr<AsrManager> make(ASRConfig config = {},
                                            std::optional<AsrModels> models = std::nullopt);

    AsrManager(const AsrManager&) = delete;
    AsrManager& operator=(const AsrManager&) = delete;

    // --- State ---

    // Fixed for the life of the recognizer.
    const ASRConfig& config() const { return config_; }
    int parallelChunkConcurrency() const { return config_.parallelChunkConcurrency; }
    bool dualDecodeArbitration() const { return config_.dualDecodeArbitration; }
    bool seamGapRepair() const { return config_.seamGapRepair; }
    double seamGapRepairMinGapSeconds() const { return config_.seamGapRepairMinGapSeconds; }

    std::shared_ptr<const AsrModels> asrModels();
    std::shared_ptr<platform::ml::MLModel> preprocessorModel();
    std::shared_ptr<platform::ml::MLModel> encoderModel();
    std::shared_ptr<platform::ml::MLModel> decoderModel();
    std::shared_ptr<platform::ml::MLModel> jointModel();
    TokenVocabulary vocabulary();
    std::unordered_set<int> punctuationTokenIds();

    // The installed version's decoder layers; 2 without a bundle.
    int decoderLayerCount();
    std::optional<AsrModelVersion> modelVersion();
    // Whether long-audio chunks carry mel context: the configuration's override, else true
    // except for an installed v3-family bundle.
    bool melChunkContext();
    // The preprocessor, prediction network and joint models are installed, and the encoder
    // too unless the installed bundle's front end is fused.
    bool isAvailable();

    // The open progress stream of long transcriptions, opened now when none is.
    ProgressEmitter::Stream transcriptionProgressStream();

    // --- Lifecycle ---

    // Installs the bundle's models, vocabulary and the vocabulary's sentence-final
    // punctuation ids.
    void loadModels(const AsrModels& models);
    // Empties the shared array cache in the background; models and vocabulary stay.
    void reset();
    // Drops the bundle and its models (the vocabulary stays) and empties the shared array
    // cache in the background.
    void cleanup();
    // A recognizer with this configuration sharing this bundle's loaded models; null without
    // a bundle.
    std::shared_ptr<AsrManager> makeWorkerClone();

    // --- Model input and text ---

    // "audio_signal" [1, n] float32, on loan from the shared array cache (the caller hands it
    // back), and "audio_length" [1] int32: the actual length, else n.
    std::shared_ptr<platform::ml::MLFeatureProvider> preparePreprocessorInput(
        std::span<const float> samples, std::optional<std::int64_t> actualLength = std::nullopt);
    // A provider over the arrays; a later pair of one name replaces an earlier one.
    static std::shared_ptr<platform::ml::MLFeatureProvider> createFeatureProvider(
        const FeatureList& features);
    // The pieces of the known ids joined, word-start marks as spaces, trimmed of spaces and
    // tabs.
    std::string convertTokensToText(std::span<const int> tokenIds);

    // --- Inference pipeline ---

    // Decodes one window (normally padded to 240,000 samples), advancing the caller's decoder
    // state. When a v3-family model decodes nothing at all from at least 2 s of audible audio,
    // the pass is retried under the recovery policies in order and the first credible retry
    // replaces it, decoder state included.
    InferenceResult executeMLInferenceWithTimings(std::span<const float> samples,
                                                  TdtDecoderState& decoderState,
                                                  const InferenceArguments& arguments);

    // The order in which an empty decode is retried.
    static const std::vector<InferenceLengthPolicy>& emptyDecodeRecoveryPolicies();
    // At least 2 s of actual audio whose level (RMS) reaches 0.003.
    static bool shouldRecoverEmptyDecode(std::span<const float> samples, std::int64_t actualLength);
    // More than one token with a mean confidence of at least 0.7.
    static bool recoveryIsCredible(const TdtHypothesis& hypothesis);
    // Pads the samples with zeros to whole encoder frames when allowed and the padded window
    // still fits 240,000 samples.
    static FrameAlignedAudio frameAlignedAudio(std::vector<float> samples, bool allowAlignment);
    // The encoder input with "mel_length" declaring every frame of "mel" valid; the provider
    // itself when it has no such pair of features.
    static std::shared_ptr<platform::ml::MLFeatureProvider> declaringFullMelLength(
        std::shared_ptr<platform::ml::MLFeatureProvider> encoderInput);

    // --- Transcription ---
    // Audio shorter than 0.3 s is ASRError invalidAudioData, missing models notInitialized.
    // Up to one window (240,000 samples) is decoded in one pass that advances the caller's
    // decoder state; longer audio goes to the long-audio path, which leaves the state alone
    // and reports its progress on the progress stream.

    // 16 kHz mono samples.
    ASRResult transcribe(std::vector<float> samples, TdtDecoderState& decoderState,
                         std::optional<Language> language = std::nullopt);
    // A buffer in any format, converted to 16 kHz mono first.
    ASRResult transcribe(const platform::audio::PCMBuffer& buffer, TdtDecoderState& decoderState,
                         std::optional<Language> language = std::nullopt);
    // An audio file. One longer than the streaming threshold is converted into a
    // memory-mapped temporary file instead of memory. A file whose header cannot describe its
    // audio is ASRError fileAccessFailed.
    ASRResult transcribe(const std::filesystem::path& url, TdtDecoderState& decoderState,
                         std::optional<Language> language = std::nullopt);
    // An audio file through a memory-mapped temporary file, always on the long-audio path.
    ASRResult transcribeDiskBacked(const std::filesystem::path& url, TdtDecoderState& decoderState,
                                   std::optional<Language> language = std::nullopt);
    // The decision between one window and the long-audio path.
    ASRResult transcribeWithState(std::vector<float> samples, TdtDecoderState& decoderState,
                                  std::optional<Language> language = std::nullopt);

  private:
    AsrManager(ASRConfig config, std::optional<AsrModels> models);

    void install(const AsrModels& models);
    bool modelsAreInstalled() const;

    InferenceResult runInference(std::span<const float> samples, InferenceLengthPolicy lengthPolicy,
                                 TdtDecoderState& decoderState,
                                 const InferenceArguments& arguments);
    std::shared_ptr<platform::ml::MLFeatureProvider> encode(
        const std::shared_ptr<platform::ml::MLFeatureProvider>& preprocessorOutput,
        const platform::ml::MLFeatureProvider& preprocessorInput,
        InferenceLengthPolicy lengthPolicy);
    std::shared_ptr<platform::ml::MLFeatureProvider> prepareEncoderInput(
        const platform::ml::MLModel& encoder,
        const std::shared_ptr<platform::ml::MLFeatureProvider>& preprocessorOutput,
        const platform::ml::MLFeatureProvider& originalInput);
    // Greedy decoding of the encoder's frames, up to the frame limit, by the decoder the
    // installed version calls for.
    TdtHypothesis decode(const std::shared_ptr<platform::ml::MLMultiArray>& encoderOutput,
                         std::int64_t encoderSequenceLength, std::int64_t frameLimit,
                         TdtDecoderState& decoderState, const InferenceArguments& arguments);

    ASRResult transcribeSingleWindow(std::vector<float> samples, TdtDecoderState& decoderState,
                                     std::optional<Language> language,
                                     platform::time::Clock::TimePoint startTime);
    // The long-audio path: the chunk processor over the source, with this recognizer as its
    // first worker, reporting the fraction of the recording done to `progressHandler`.
    // Called with the recognizer's isolation released, so that the workers' passes on this
    // recognizer can run.
    ASRResult transcribeChunked(const AudioSampleSource& source,
                                platform::time::Clock::TimePoint startTime,
                                const std::function<void(double)>& progressHandler,
                                std::optional<Language> language);
    // Brackets a transcription of more than one window with a progress session that ends
    // with its result or its error.
    ASRResult withProgressSession(bool isLongAudio,
                                  const std::function<ASRResult()>& transcription);
    // Reports the long-audio path's fractions on the open session while this recognizer lives.
    std::function<void(double)> progressHandler();
    platform::audio::AudioFile openAudioFile(const std::filesystem::path& url) const;
    int minimumSampleCount() const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_{"ASR"};
    const ASRConfig config_;
    const AudioConverter audioConverter_{16000.0};
    std::shared_ptr<platform::ml::MLModel> preprocessorModel_;
    std::shared_ptr<platform::ml::MLModel> encoderModel_;
    std::shared_ptr<platform::ml::MLModel> decoderModel_;
    std::shared_ptr<platform::ml::MLModel> jointModel_;
    std::shared_ptr<const AsrModels> asrModels_;
    ProgressEmitter progressEmitter_;
    TokenVocabulary vocabulary_;
    std::unordered_set<int> punctuationTokenIds_;
    // One set of options, without output backings, for every preprocessor and encoder pass.
    const platform::ml::MLPredictionOptions predictionOptions_{};
};

}  // namespace sonavex
