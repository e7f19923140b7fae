/*
 * Runs speech recognition as an actor: public calls take turns on one executor, which also accepts
 * nested calls from code already inside it, since transcription, text and result methods call one
 * another. Audio in memory, in a buffer or in a file is converted to samples, checked for models
 * and minimum length, then decoded in one padded window or handed to the chunk processor. Both
 * routes need an installed bundle. The chunked route gives up isolation while it waits, and only
 * the single-window route advances the caller's decoder state. Progress sessions bracket audio
 * longer than one window.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/System/TemporaryFileGuard.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrTokenProcessing.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkProcessor.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ModelPassInputs.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AudioSourceFactory.h"
#include "Sonavex/Shared/MLArrayCache.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex {

namespace {

using platform::time::now;
using platform::time::secondsSince;

using platform::audio::AudioFile;
using platform::audio::AudioFileError;
using platform::audio::AudioFileErrorCode;
using platform::ml::MLMultiArrayDataType;
using TimePoint = platform::time::Clock::TimePoint;

// The size of one model window, 240,000 samples or 15 s at 16 kHz. Comparisons against it are
// strict, so audio of exactly 240,000 samples still fits one window and 240,001 samples take the
// long-audio path. It is signed 64-bit to match the sample counts it is compared with.
constexpr std::int64_t windowSamples = ASRConstants::maxModelSamples;

// Shapes of the arrays every transcription asks the shared cache for: the padded window, its
// length and a two-layer decoder state.
void prewarmSharedArrayCacheInBackground() {
    // Detached, so construction does not wait for the allocations. The task captures nothing of
    // the recognizer and may therefore outlive it.
    platform::concurrency::detachTask([] {
        sharedMLArrayCache().prewarm({
            {{1, ASRConstants::maxModelSamples}, MLMultiArrayDataType::float32},
            {{1}, MLMultiArrayDataType::int32},
            {{2, 1, ASRConstants::decoderHiddenSize}, MLMultiArrayDataType::float32},
        });
    });
}

// The cache is shared, so emptying it also affects other recognizers in the process, which then
// have to fill it again.
void clearSharedArrayCacheInBackground() {
    platform::concurrency::detachTask([] { sharedMLArrayCache().clear(); });
}

// Translates only the invalid-header failure into an ASRError; other open failures reach the
// caller as the AudioFileError they were, so callers have to expect both types.
AudioFile openAudioFile(const std::filesystem::path& url) {
    try {
        return AudioFile::open(url);
    } catch (const AudioFileError& error) {
        // A header without a usable rate, channel count or length describes no audio at all.
        if (error.errorCode() == AudioFileErrorCode::invalidHeader) {
            throw ASRError::fileAccessFailed(url, error);
        }
        throw;
    }
}

// The file's length once converted to the rate. A length that no sample count can hold means
// the header describes no audio this recognizer could read.
std::int64_t estimatedSampleCount(const AudioFile& file, int sampleRate) {
    // Rounds up so that a partial last sample counts. A 32 kHz file of 480,001 frames at a target
    // of 16 kHz gives 0.5 × 480,001 = 240,000.5, hence 240,001.
    const double estimate =
        std::ceil(static_cast<double>(sampleRate) / file.processingFormat().sampleRate() *
                  static_cast<double>(file.length()));
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too;
    // a zero rate with zero length would produce one. The upper bound is strict because the
    // largest int64 rounds up to 2^63 as a double, and converting that value back would overflow.
    if (!(estimate >= 0 &&
          estimate < static_cast<double>(std::numeric_limits<std::int64_t>::max()))) {
        throw ASRError::fileAccessFailed(
            file.path(),
            AudioFileError(AudioFileErrorCode::invalidHeader,
                           "The audio file's length cannot be estimated: " + file.path().string(),
                           file.path()));
    }
    return static_cast<std::int64_t>(estimate);
}

}  // namespace

// --- Creation and lifecycle ---

std::shared_ptr<AsrManager> AsrManager::make(ASRConfig config, std::optional<AsrModels> models) {
    // The constructor is private, which rules out make_shared. Shared ownership has to exist
    // before a long transcription, because the progress handler takes a weak reference to the
    // recognizer.
    return std::shared_ptr<AsrManager>(new AsrManager(std::move(config), std::move(models)));
}

// The pipeline is built from the member config_, not from the parameter, which has been moved from
// by then. This relies on config_ being declared before pipeline_ in the class.
AsrManager::AsrManager(ASRConfig config, std::optional<AsrModels> models)
    : config_(std::move(config)), pipeline_(config_) {
    if (models) {
        // Derived before the bundle is moved in the next statement; afterwards the vocabulary in
        // `models` could no longer be read.
        auto vocabulary = RecognizerVocabulary::of(models->vocabulary);
        pipeline_.install(std::make_shared<const AsrModels>(std::move(*models)),
                          std::move(vocabulary));
    }
    prewarmSharedArrayCacheInBackground();
    // Opened at once, so that the first long transcription reuses this session and a reader
    // of the stream sees its 0.0 exactly once.
    progressEmitter_.ensureSession();
}

void AsrManager::loadModels(const AsrModels& models) {
    executor_.isolated([&] {
        logger_.info("Loading AsrManager with provided models");
        // Copies the caller's bundle into a new shared object, so clones and callers still holding
        // the previous one keep it unchanged.
        pipeline_.install(std::make_shared<const AsrModels>(models),
                          RecognizerVocabulary::of(models.vocabulary));
        logger_.info("AsrManager loaded successfully with provided models");
    });
}

// Needs no isolation, as it touches no member of the recognizer, and so does not wait for a
// running transcription.
void AsrManager::reset() {
    clearSharedArrayCacheInBackground();
}

void AsrManager::cleanup() {
    executor_.isolated([&] {
        // Releases only this recognizer's reference. Worker clones and callers of asrModels hold
        // their own, so the bundle lives on until the last of them lets go.
        pipeline_.dropModels();
        clearSharedArrayCacheInBackground();
        logger_.info("AsrManager resources cleaned up");
    });
}

std::shared_ptr<AsrManager> AsrManager::makeWorkerClone() {
    return executor_.isolated([&]() -> std::shared_ptr<AsrManager> {
        if (!pipeline_.bundle()) {
            return nullptr;
        }
        // Created without models and then given the shared pointers: passing the bundle through
        // make would copy it and derive the vocabulary again. Nobody else holds the clone yet, so
        // its pipeline is set without entering its executor.
        auto clone = make(config_);
        clone->pipeline_.install(pipeline_.bundle(), pipeline_.vocabulary());
        return clone;
    });
}

// --- State ---

std::shared_ptr<const AsrModels> AsrManager::asrModels() {
    return executor_.isolated([&] { return pipeline_.bundle(); });
}

std::shared_ptr<platform::ml::MLModel> AsrManager::preprocessorModel() {
    return executor_.isolated([&] { return pipeline_.preprocessor(); });
}

std::shared_ptr<platform::ml::MLModel> AsrManager::encoderModel() {
    return executor_.isolated([&] { return pipeline_.encoder(); });
}

std::shared_ptr<platform::ml::MLModel> AsrManager::decoderModel() {
    return executor_.isolated([&] { return pipeline_.decoder(); });
}

std::shared_ptr<platform::ml::MLModel> AsrManager::jointModel() {
    return executor_.isolated([&] { return pipeline_.joint(); });
}

std::shared_ptr<const RecognizerVocabulary> AsrManager::vocabulary() {
    return executor_.isolated([&] { return pipeline_.vocabulary(); });
}

std::unordered_set<int> AsrManager::punctuationTokenIds() {
    return executor_.isolated([&] { return pipeline_.vocabulary()->punctuationTokenIds; });
}

int AsrManager::decoderLayerCount() {
    return executor_.isolated([&] { return pipeline_.decoderLayers(); });
}

std::optional<AsrModelVersion> AsrManager::modelVersion() {
    return executor_.isolated([&]() -> std::optional<AsrModelVersion> {
        if (!pipeline_.bundle()) {
            return std::nullopt;
        }
        return pipeline_.bundle()->version;
    });
}

bool AsrManager::melChunkContext() {
    return executor_.isolated([&] {
        // The override wins even when it is false. Without one, a v3-family bundle gives false,
        // while another version or no bundle gives true.
        if (config_.melChunkContextOverride) {
            return *config_.melChunkContextOverride;
        }
        return !pipeline_.bundle() || !isV3Family(pipeline_.bundle()->version);
    });
}

bool AsrManager::isAvailable() {
    return executor_.isolated([&] { return pipeline_.isComplete(); });
}

// Bypasses the executor, so a caller can obtain the stream while a transcription is occupying the
// recognizer.
ProgressEmitter::Stream AsrManager::transcriptionProgressStream() {
    return progressEmitter_.ensureSession();
}

// --- Text ---

std::string AsrManager::convertTokensToText(std::span<const int> tokenIds) {
    return executor_.isolated([&] {
        const TokenVocabulary& vocabulary = pipeline_.vocabulary()->pieces;
        std::string joined;
        for (const int id : tokenIds) {
            // Ids without a piece in the vocabulary are skipped silently, so the text can cover
            // fewer tokens than were passed in.
            if (const auto piece = token_text::pieceOf(vocabulary, id)) {
                joined += token_text::withWordMarksAsSpaces(*piece);
            }
        }
        // Removes the leading space left by a word mark on the first piece. Newlines at either end
        // survive.
        return platform::text::trimmingSpacesAndTabs(joined);
    });
}

std::vector<TokenTiming> AsrManager::createTokenTimings(std::span<const int> tokenIds,
                                                        std::span<const int> timestamps,
                                                        std::span<const float> confidences,
                                                        std::span<const int> tokenDurations) {
    return executor_.isolated([&] {
        return AsrTokenProcessing::createTokenTimings(pipeline_.vocabulary()->pieces, tokenIds,
                                                      timestamps, confidences, tokenDurations);
    });
}

float AsrManager::calculateConfidence(int tokenCount, bool isEmpty,
                                      std::span<const float> tokenConfidences) {
    return executor_.isolated([&] {
        return AsrTokenProcessing::calculateConfidence(logger_, tokenCount, isEmpty,
                                                       tokenConfidences);
    });
}

ASRResult AsrManager::makeResult(std::span<const int> tokenIds, std::span<const int> timestamps,
                                 std::span<const float> confidences, std::span<const int> durations,
                                 double audioSeconds, TimePoint startTime) {
    return executor_.isolated([&] {
        ASRResult result;
        result.text = convertTokensToText(tokenIds);
        result.tokenTimings = AsrTokenProcessing::createTokenTimings(
            pipeline_.vocabulary()->pieces, tokenIds, timestamps, confidences, durations);
        // Emptiness is judged more strictly than the trimming of the text itself: a text of only
        // newlines is kept in the result but counts as empty for the confidence.
        result.confidence = AsrTokenProcessing::calculateConfidence(
            logger_, static_cast<int>(tokenIds.size()),
            platform::text::trimmingWhitespaceAndNewlines(result.text).empty(), confidences);
        result.duration = audioSeconds;
        // Read last, so the time includes building the text, timings and confidence.
        result.processingTime = secondsSince(startTime);
        return result;
    });
}

// --- Model pass and window continuation ---

AsrManager::InferenceResult AsrManager::executeMLInferenceWithTimings(
    std::span<const float> samples, TdtDecoderState& decoderState,
    const InferenceArguments& arguments) {
    return executor_.isolated([&] { return pipeline_.decode(samples, decoderState, arguments); });
}

AsrManager::ChunkTranscription AsrManager::transcribeChunk(
    std::span<const float> samples, TdtDecoderState& decoderState,
    std::span<const int> previousTokens,
    std::optional<std::span<const int>> previousTokenTimestamps, int globalFrameOffset,
    bool isLastChunk, std::optional<Language> language) {
    // The recognizer remembers nothing between windows. Earlier tokens, their timestamps, the
    // frame offset and the decoder state all come from the caller, so several streams can take
    // turns on one recognizer.
    return executor_.isolated([&] {
        return transcribeContinuedWindow(pipeline_,
                                         {
                                             .samples = samples,
                                             .previousTokens = previousTokens,
                                             .previousTokenTimestamps = previousTokenTimestamps,
                                             .globalFrameOffset = globalFrameOffset,
                                             .isLastChunk = isLastChunk,
                                             .language = language,
                                         },
                                         decoderState, logger_);
    });
}

// --- Transcription ---

ASRResult AsrManager::transcribe(std::vector<float> samples, TdtDecoderState& decoderState,
                                 std::optional<Language> language) {
    return executor_.isolated([&] {
        // Measured before the samples are moved away inside the lambda. That move is also why
        // withProgressSession must run its callback no more than once.
        const bool isLongAudio = static_cast<std::int64_t>(samples.size()) > windowSamples;
        return withProgressSession(isLongAudio, [&] {
            return transcribeWithState(std::move(samples), decoderState, language);
        });
    });
}

ASRResult AsrManager::transcribe(const platform::audio::PCMBuffer& buffer,
                                 TdtDecoderState& decoderState, std::optional<Language> language) {
    return executor_.isolated(
        [&] { return transcribe(audioConverter_.resampleBuffer(buffer), decoderState, language); });
}

ASRResult AsrManager::transcribe(const std::filesystem::path& url, TdtDecoderState& decoderState,
                                 std::optional<Language> language) {
    return executor_.isolated([&] {
        AudioFile file = openAudioFile(url);
        // The estimate is made from the header alone, before any conversion, and only when
        // streaming is enabled. A file exactly at the threshold is still converted in memory.
        if (config_.streamingEnabled &&
            estimatedSampleCount(file, config_.sampleRate) > config_.streamingThreshold) {
            // Checked here because transcribeFromDisk expects installed models; failing early also
            // avoids writing a whole temporary file for nothing. The in-memory route makes the
            // same check later, in transcribeWithState.
            if (!pipeline_.isComplete()) {
                throw ASRError::notInitialized();
            }
            return transcribeFromDisk(std::move(file), language);
        }
        return transcribe(audioConverter_.resampleAudioFile(file), decoderState, language);
    });
}

// The decoder state is accepted but left untouched, as this route always goes to the chunk
// processor. Models are checked before the file is opened, so with both missing the caller gets
// notInitialized.
ASRResult AsrManager::transcribeDiskBacked(const std::filesystem::path& url, TdtDecoderState&,
                                           std::optional<Language> language) {
    return executor_.isolated([&] {
        if (!pipeline_.isComplete()) {
            throw ASRError::notInitialized();
        }
        return transcribeFromDisk(openAudioFile(url), language);
    });
}

ASRResult AsrManager::transcribeFromDisk(AudioFile file, std::optional<Language> language) {
    // Taken before the conversion, so the reported processing time includes it. For audio
    // converted in memory the clock starts only after conversion, in transcribeWithState.
    const TimePoint startTime = now();
    const auto prepared =
        AudioSourceFactory().makeDiskBackedSource(std::move(file), config_.sampleRate);
    // The temporary sample file goes however the transcription ends.
    const platform::system::TemporaryFileGuard temporaryFile(prepared.source.fileURL());
    const std::int64_t count = prepared.source.sampleCount();
    // Tests the converted sample count, not the header's estimate. The guard above removes the
    // temporary file when this throws.
    if (count < minimumSampleCount()) {
        throw ASRError::invalidAudioData();
    }
    // The length decides only whether a progress session brackets the work; a file shorter than
    // one window is still processed by the chunk processor.
    return withProgressSession(count > windowSamples, [&] {
        return transcribeChunked(prepared.source, startTime, language);
    });
}

// Opens no progress session of its own; transcribe wraps this call in one when the audio is long.
ASRResult AsrManager::transcribeWithState(std::vector<float> samples, TdtDecoderState& decoderState,
                                          std::optional<Language> language) {
    return executor_.isolated([&] {
        if (!pipeline_.isComplete()) {
            throw ASRError::notInitialized();
        }
        const auto count = static_cast<std::int64_t>(samples.size());
        if (count < minimumSampleCount()) {
            throw ASRError::invalidAudioData();
        }
        const TimePoint startTime = now();
        if (count > windowSamples) {
            // Takes over the samples and stays on this frame until transcribeChunked returns,
            // which keeps the reference passed to the chunk processor valid.
            const ArrayAudioSampleSource source(std::move(samples));
            return transcribeChunked(source, startTime, language);
        }
        return transcribeSingleWindow(std::move(samples), decoderState, language, startTime);
    });
}

ASRResult AsrManager::transcribeSingleWindow(std::vector<float> samples,
                                             TdtDecoderState& decoderState,
                                             std::optional<Language> language,
                                             TimePoint startTime) {
    // Counted before alignment and padding so that the result reports the real duration: 24,000
    // samples at 16 kHz give 1.5 s, although the model sees a 15 s window.
    const auto audioSamples = static_cast<double>(samples.size());
    auto window = ModelPassInputs::frameAlignedAudio(std::move(samples), true);
    // Alignment comes first, so frameAlignedLength does not count these zeros. The pass receives
    // that length and can tell audio from padding, while the window always has the full model
    // size.
    window.samples.resize(windowSamples, 0.0f);
    // With no frame count given, the pipeline derives the decoder's limit from the audio length.
    // The window is marked as last because nothing follows it, and its frames start at offset 0.
    const auto inference = pipeline_.decode(window.samples, decoderState,
                                            {
                                                .originalLength = window.frameAlignedLength,
                                                .actualAudioFrames = std::nullopt,
                                                .contextFrameAdjustment = 0,
                                                .isLastChunk = true,
                                                .globalFrameOffset = 0,
                                                .language = language,
                                            });
    const TdtHypothesis& hypothesis = inference.hypothesis;
    return makeResult(hypothesis.ySequence, hypothesis.timestamps, hypothesis.tokenConfidences,
                      hypothesis.tokenDurations, audioSamples / config_.sampleRate, startTime);
}

ASRResult AsrManager::transcribeChunked(const AudioSampleSource& source, TimePoint startTime,
                                        std::optional<Language> language) {
    // Reports the fractions on the open session while this recognizer lives.
    const auto progressHandler = [recognizer = weak_from_this()](double fraction) {
        // The weak reference keeps the handler from extending the recognizer's life; a fraction
        // arriving after its end is dropped.
        if (const auto alive = recognizer.lock()) {
            alive->progressEmitter_.report(fraction);
        }
    };
    // Keeping isolation here would block the first worker, which is this recognizer, while this
    // call waits for it. In the meantime other calls can enter, including loadModels and cleanup,
    // so nothing read from the pipeline before this point may be assumed unchanged after it.
    return executor_.suspendIsolation([&] {
        return ChunkProcessor::over(source).process(*this, startTime, progressHandler, language);
    });
}

ASRResult AsrManager::withProgressSession(bool isLongAudio,
                                          const std::function<ASRResult()>& transcription) {
    if (!isLongAudio) {
        return transcription();
    }
    // Reuses a session that is already open, such as the one from the constructor, so a reader who
    // subscribed before the transcription receives its progress.
    progressEmitter_.ensureSession();
    try {
        auto result = transcription();
        progressEmitter_.finishSession();
        return result;
    } catch (...) {
        // Ends the stream with the same error the caller receives from the rethrow, so a reader of
        // the stream is not left waiting.
        progressEmitter_.failSession(std::current_exception());
        throw;
    }
}

// The 0.3 s minimum expressed in samples at the configured rate, 4,800 at 16 kHz.
int AsrManager::minimumSampleCount() const {
    return ASRConstants::minimumRequiredSamples(config_.sampleRate);
}

}  // namespace sonavex
