#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/Time/Clock.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrInferencePipeline.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/RecognizerVocabulary.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/WindowContinuation.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/AudioSampleSource.h"
#include "Sonavex/Shared/Language.h"
#include "Sonavex/Shared/ProgressEmitter.h"

namespace sonavex {

// The batch speech recognizer: it holds one loaded Parakeet transducer bundle (preprocessor,
// encoder, prediction network and joint decision model) with its vocabulary, and turns 16 kHz
// mono audio into text with token timings and a confidence. The model pass is its
// AsrInferencePipeline's, audio longer than one window goes to the ChunkProcessor, and
// streaming callers continue their output window by window (WindowContinuation).
//
// An actor: its calls run one at a time. While it waits on child work that calls back into
// it (the worker pool of long-audio transcription, whose first worker is this recognizer),
// it lets those calls in. Worker clones share its loaded models and vocabulary and have their
// own executor. Always held through a shared pointer, so that progress reporting can refer to
// it weakly.
class AsrManager : public std::enable_shared_from_this<AsrManager> {
  public:
    using InferenceArguments = AsrInferencePipeline::Arguments;
    using InferenceResult = AsrInferencePipeline::Result;
    using ChunkTranscription = sonavex::ChunkTranscription;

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
    // The installed vocabulary with its id sets, shared: it is replaced, never changed, by the
    // next load.
    std::shared_ptr<const RecognizerVocabulary> vocabulary();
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

    // Installs the bundle's models and vocabulary, with the vocabulary's sentence-final
    // punctuation, splice-safe and case-variant ids.
    void loadModels(const AsrModels& models);
    // Empties the shared array cache in the background; models and vocabulary stay.
    void reset();
    // Drops the bundle and its models (the vocabulary stays) and empties the shared array
    // cache in the background.
    void cleanup();
    // A recognizer with this configuration sharing this bundle's loaded models and its
    // vocabulary; null without a bundle.
    std::shared_ptr<AsrManager> makeWorkerClone();

    // --- Text ---

    // The pieces of the known ids joined, word-start marks as spaces, trimmed of spaces and
    // tabs.
    std::string convertTokensToText(std::span<const int> tokenIds);
    // AsrTokenProcessing's timings of decoded tokens, through the installed vocabulary.
    std::vector<TokenTiming> createTokenTimings(std::span<const int> tokenIds,
                                                std::span<const int> timestamps,
                                                std::span<const float> confidences,
                                                std::span<const int> tokenDurations = {});
    // AsrTokenProcessing's confidence of a decode, warning in this recognizer's log.
    float calculateConfidence(int tokenCount, bool isEmpty,
                              std::span<const float> tokenConfidences);
    // The result of decoded tokens: their text, timings and confidence, `audioSeconds` of
    // audio and the time since `startTime`.
    ASRResult makeResult(std::span<const int> tokenIds, std::span<const int> timestamps,
                         std::span<const float> confidences, std::span<const int> durations,
                         double audioSeconds, platform::time::Clock::TimePoint startTime);

    // --- Model pass ---

    // AsrInferencePipeline::decode on this recognizer's executor: one window, normally padded
    // to 240,000 samples, with the recovery from an empty decode.
    InferenceResult executeMLInferenceWithTimings(std::span<const float> samples,
                                                  TdtDecoderState& decoderState,
                                                  const InferenceArguments& arguments);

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

    // --- Window continuation ---

    // transcribeContinuedWindow on this recognizer's executor: decodes one window of up to
    // 15 s that continues `previousTokens` (frames counted from the start of the stream) and
    // returns only what is new; `decoderState` is replaced by the state to carry into the next
    // window. The samples are read during the call only.
    ChunkTranscription transcribeChunk(std::span<const float> samples,
                                       TdtDecoderState& decoderState,
                                       std::span<const int> previousTokens,
                                       std::optional<std::span<const int>> previousTokenTimestamps,
                                       int globalFrameOffset, bool isLastChunk,
                                       std::optional<Language> language = std::nullopt);

  private:
    AsrManager(ASRConfig config, std::optional<AsrModels> models);

    // The disk-backed path over a file already open, with the models installed.
    ASRResult transcribeFromDisk(platform::audio::AudioFile file, std::optional<Language> language);
    ASRResult transcribeSingleWindow(std::vector<float> samples, TdtDecoderState& decoderState,
                                     std::optional<Language> language,
                                     platform::time::Clock::TimePoint startTime);
    // The long-audio path: the chunk processor over the source, with this recognizer as its
    // first worker. Releases the recognizer's isolation while it runs, so that the workers'
    // passes on this recognizer can run.
    ASRResult transcribeChunked(const AudioSampleSource& source,
                                platform::time::Clock::TimePoint startTime,
                                std::optional<Language> language);
    // Brackets a transcription of more than one window with a progress session that ends
    // with its result or its error.
    ASRResult withProgressSession(bool isLongAudio,
                                  const std::function<ASRResult()>& transcription);
    int minimumSampleCount() const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_{"ASR"};
    const ASRConfig config_;
    const AudioConverter audioConverter_{16000.0};
    AsrInferencePipeline pipeline_;
    ProgressEmitter progressEmitter_;
};

}  // namespace sonavex
