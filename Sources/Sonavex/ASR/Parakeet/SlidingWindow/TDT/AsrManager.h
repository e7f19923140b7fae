#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

    // --- Window continuation ---
    // A streaming caller decodes overlapping windows one after another and keeps its output
    // (token ids with their frames counted from the start of the stream) between them.

    // What one continued window adds to the stream.
    struct ChunkTranscription {
        std::vector<int> tokens;
        // Frames from the window's first sample; the caller adds the window's frame offset.
        std::vector<int> timestamps;
        std::vector<float> confidences;
        std::int64_t encoderSequenceLength = 0;
        // Tokens the caller withdraws from the end of its output before appending `tokens`.
        int droppedPreviousTokens = 0;
    };

    // Decodes one window of up to 15 s that continues `previousTokens` and returns only what
    // is new. With the earlier frames at hand the decoder restarts from a fresh state and
    // decodes the earlier output's last word again, reporting tokens only from 5 frames before
    // it on; the seam is then reconciled word by word and repeated runs of tokens are removed.
    // Without earlier output or frames the window is decoded from `decoderState` as it is.
    // `decoderState` is replaced by the state to carry into the next window.
    ChunkTranscription transcribeChunk(std::vector<float> samples, TdtDecoderState& decoderState,
                                       std::span<const int> previousTokens,
                                       std::optional<std::span<const int>> previousTokenTimestamps,
                                       int globalFrameOffset, bool isLastChunk,
                                       std::optional<Language> language = std::nullopt);

    struct DuplicateRemoval {
        // `current` without its repeated head.
        std::vector<int> deduped;
        // Leading tokens of `current` removed.
        int removedCount = 0;
    };

    // Removes from the head of `current` what repeats the end of `previous`: a sentence-final
    // mark repeated across the seam, then the longest run of at least 2 tokens with which
    // `previous` ends and `current` begins, or else a run of the last 15 earlier tokens found
    // near the start of `current` (with everything before it). Tokens match on their id and,
    // when both have frames, frames at most `frameTolerance` apart.
    DuplicateRemoval removeDuplicateTokenSequence(
        std::span<const int> previous, std::span<const int> current, int maxOverlap,
        std::optional<std::span<const int>> previousTimestamps,
        std::optional<std::span<const int>> currentTimestamps, int frameTolerance,
        const std::unordered_set<int>* punctuationTokens);

    // --- Window seam reconciliation ---
    // Pieces are vocabulary strings, the empty string for an unknown id; a piece that begins
    // with the word-start mark U+2581 or a space begins a word. Frames share one numbering.

    struct WordRecord {
        // The word lowercased, without surrounding punctuation and spaces.
        std::string core;
        // The frame of its first piece.
        int frame = 0;
        bool operator==(const WordRecord&) const = default;
    };

    struct SeamResult {
        // Tokens to remove from the end of the earlier output.
        int droppedPrevious = 0;
        // Tokens to remove from the start of the new window's output.
        int droppedCurrent = 0;
        bool operator==(const SeamResult&) const = default;
    };

    struct WindowSeamArguments {
        std::span<const int> previousTokens;
        std::span<const int> previousTimestamps;
        // Index of the earlier output's last word start (`trailingWordStartIndex`).
        int trailingWordStart = 0;
        std::span<const int> currentTokens;
        std::span<const int> currentTimestamps;
        std::span<const std::string> currentPieces;
        std::span<const std::string> previousPieces;
        // Tokens the new window decoded before its emit threshold, and their frames.
        std::span<const std::string> suppressedPieces{};
        std::span<const int> suppressedTimestamps{};
        int jitterFrames = 0;
        int frameTolerance = 0;
    };

    // Index of the last piece that begins a word; none when there is none or it is the first.
    static std::optional<int> trailingWordStartIndex(std::span<const std::string> pieces);
    // A piece that, without one leading word-start mark and surrounding spaces, is nothing but
    // punctuation.
    static bool isPunctuationPiece(std::string_view piece);
    // Whether a word begins at `index`: a word-start piece that is not punctuation, or a
    // word-start apostrophe or hyphen followed by a continuation piece. False outside the
    // pieces.
    static bool startsWordPiece(std::span<const std::string> pieces, int index);
    // The end (exclusive) of the word that begins at `start`.
    static int wordExtent(std::span<const std::string> pieces, int start);
    // The words among the first `limit` pieces (and timestamps).
    static std::vector<WordRecord> words(std::span<const std::string> pieces,
                                         std::span<const int> timestamps, int limit);
    // The pieces of the first word; empty when no word begins.
    static std::vector<std::string> firstWordPieces(std::span<const std::string> pieces);
    // The pieces joined, word-start marks as spaces and curly apostrophes as straight ones,
    // lowercased, without leading and trailing punctuation and spaces.
    static std::string wordCore(std::span<const std::string> pieces);
    // How many tokens at the end of the earlier output and at the start of the new window's
    // output go at their seam: the end of a word begun before the window, repeats of earlier
    // words, a repeat of the trailing word, or another version of the trailing word that
    // replaces it. Inputs that do not fit together drop nothing.
    static SeamResult reconcileFinalWindowSeam(const WindowSeamArguments& arguments);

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

    // The disk-backed path over a file already open, with the models installed.
    ASRResult transcribeFromDisk(platform::audio::AudioFile file, std::optional<Language> language);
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
    // The prediction network and joint in one, when the bundle has that arrangement.
    std::shared_ptr<platform::ml::MLModel> decoderJointModel_;
    std::shared_ptr<const AsrModels> asrModels_;
    ProgressEmitter progressEmitter_;
    TokenVocabulary vocabulary_;
    std::unordered_set<int> punctuationTokenIds_;
    // One set of options, without output backings, for every preprocessor and encoder pass.
    const platform::ml::MLPredictionOptions predictionOptions_{};
};

}  // namespace sonavex
