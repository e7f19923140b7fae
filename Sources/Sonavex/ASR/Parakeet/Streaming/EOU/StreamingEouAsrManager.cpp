/*
 * Runs live audio through mel features, the streaming encoder and the transducer decoder, and
 * gathers tokens, timestamps and end-of-utterance marks. Samples collect in one buffer; each full
 * window is decoded from its front, after which the buffer moves on by one shift. Models must be
 * loaded before a window can be decoded. Mutable state is reached inside the executor, and the
 * private helpers take no lock of their own but rely on the caller being there. finish() ends an
 * utterance's text, while reset() starts a new stream on the same models.
 */
#include "Sonavex/ASR/Parakeet/Streaming/EOU/StreamingEouAsrManager.h"

#include <cmath>
#include <stdexcept>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/System/Environment.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrUtils.h"
#include "Sonavex/ModelNames/ModelNamesStreaming.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t sampleRate = 16000;
constexpr double longestInjectedSilenceSeconds = 3600;
constexpr std::string_view fusedFile = "decoder_joint_decision_fused.mlmodelc";

// Multiplies before dividing to keep precision, then truncates: 2560 samples give 160 ms, 100
// samples give 6.
std::int64_t milliseconds(std::int64_t samples) {
    return samples * 1000 / sampleRate;
}

}  // namespace

StreamingEouAsrManager::StreamingEouAsrManager(platform::ml::MLModelConfiguration configuration,
                                               StreamingChunkSize chunkSize, int eouDebounceMs,
                                               bool debugFeatures)
    : chunkSize_(chunkSize),
      eouDebounceMs_(eouDebounceMs),
      configuration_(std::move(configuration)),
      debugFeatures_(debugFeatures) {
    logger_.info("Initialized with chunk size: " + std::to_string(durationMs(chunkSize_)) +
                 "ms, EOU debounce: " + std::to_string(eouDebounceMs_) + "ms");
}

fs::path StreamingEouAsrManager::defaultModelsRoot() {
    return MLModelConfigurationUtils::defaultModelsDirectory() / "parakeet-eou-streaming";
}

platform::ml::MLModelConfiguration StreamingEouAsrManager::configuration() {
    return executor_.isolated([&] { return configuration_; });
}

bool StreamingEouAsrManager::eouDetected() {
    return executor_.isolated([&] { return eouDetected_; });
}

int StreamingEouAsrManager::eouDebounceMs() {
    return executor_.isolated([&] { return eouDebounceMs_; });
}

// The new value is compared at the next window that waits for confirmation; an end already
// confirmed stays so.
void StreamingEouAsrManager::setEouDebounceMs(int milliseconds) {
    executor_.isolated([&] { eouDebounceMs_ = milliseconds; });
}

void StreamingEouAsrManager::setEouCallback(TextCallback callback) {
    executor_.isolated([&] { eouCallback_ = std::move(callback); });
}

void StreamingEouAsrManager::setPartialCallback(TextCallback callback) {
    executor_.isolated([&] { partialCallback_ = std::move(callback); });
}

// Shares its slot with setPartialCallback(): whichever is set last is the one called.
void StreamingEouAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
    setPartialCallback(std::move(callback));
}

// Needs no executor, because the chunk size is constant.
std::string StreamingEouAsrManager::displayName() {
    return "Parakeet EOU 120M (" + std::to_string(durationMs(chunkSize_)) + "ms)";
}

// Returns a copy. Entries match getRawTokenStrings() by index, and finish() empties both lists, so
// read them before it.
std::vector<int> StreamingEouAsrManager::getTokenTimestampsMs() {
    return executor_.isolated([&] { return accumulatedTokenTimestampsMs_; });
}

std::vector<std::string> StreamingEouAsrManager::getRawTokenStrings() {
    return executor_.isolated([&] { return accumulatedRawTokenStrings_; });
}

std::vector<int> StreamingEouAsrManager::getEouTimestampsMs() {
    return executor_.isolated([&] { return accumulatedEouTimestampsMs_; });
}

// --- Loading ---

void StreamingEouAsrManager::loadModels() {
    loadModels(std::nullopt, std::nullopt, {});
}

void StreamingEouAsrManager::loadModels(
    const std::optional<fs::path>& modelsRoot,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const DownloadProgressHandler& progressHandler) {
    // Stored before the hub is called, because the folder load it triggers reads configuration_.
    executor_.isolated([&] {
        if (configuration) {
            configuration_ = *configuration;
        }
    });
    const fs::path root = modelsRoot.value_or(defaultModelsRoot());
    const fs::path folder = root / std::string(folderName(repo(chunkSize_)));
    // The hub gets the folder load as a callback, so that its recovery can cover a failing load as
    // well as the download.
    ModelHub::loadWithRecovery(repo(chunkSize_), root, ModelNames::ParakeetEOU::requiredModels(),
                               std::nullopt, DownloadConfig{}, progressHandler,
                               [&] { loadModels(folder); });
}

void StreamingEouAsrManager::loadModels(const fs::path& folder) {
    executor_.isolated([&] {
        logger_.info("Loading CoreML models from " + folder.string() + "...");
        streamingEncoder_ = platform::ml::MLModel::load(
            folder / std::string(ModelNames::ParakeetEOU::encoderFile), configuration_);
        decoder_ = platform::ml::MLModel::load(
            folder / std::string(ModelNames::ParakeetEOU::decoderFile), configuration_);
        joint_ = platform::ml::MLModel::load(
            folder / std::string(ModelNames::ParakeetEOU::jointFile), configuration_);
        tokenizer_.emplace(folder / std::string(ModelNames::ParakeetEOU::vocab));

        // Stays null unless both the variable and the file are there, and a null fused model makes
        // the decoder use the two separate ones. Those are loaded in either case.
        std::shared_ptr<platform::ml::MLModel> fused;
        if (platform::system::environmentValue("SONVX_EOU_FUSED") == "1") {
            const fs::path fusedPath = folder / std::string(fusedFile);
            if (platform::files::fileExists(fusedPath)) {
                fused = platform::ml::MLModel::load(fusedPath, configuration_);
                logger_.info(
                    "SONVX_EOU_FUSED=1: using fused decoder+joint_decision (1 dispatch per RNNT "
                    "step)");
            } else {
                logger_.warning("SONVX_EOU_FUSED=1 set but " + std::string(fusedFile) +
                                " not found in " + folder.string() +
                                "; using reference decoder+joint path");
            }
        }
        rnntDecoder_.emplace(decoder_, joint_, fused);
        // Besides starting from zeros, this fills caches_, without which no window is accepted.
        resetStates();
        // Audio appended before the load is dropped here, so feed the stream after loading.
        audioBuffer_.clear();
        logger_.info("Models loaded successfully.");
    });
}

void StreamingEouAsrManager::resetStates() {
    caches_ = EouEncoderCaches::initial(chunkSize_);
    decoderState_ = RnntDecoderState::initial();
}

// --- Audio ---

void StreamingEouAsrManager::appendAudio(const platform::audio::PCMBuffer& buffer) {
    // Converted before the actor is taken: only the append needs it.
    std::vector<float> samples;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, samples);
    executor_.isolated(
        [&] { audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end()); });
}

// With less than one window buffered this does nothing, even before the models are loaded.
void StreamingEouAsrManager::processBufferedAudio() {
    executor_.isolated([&] { decodeBufferedWindows(); });
}

// The text does not come from here: use the partial callback, getPartialTranscript() or finish().
std::string StreamingEouAsrManager::process(const platform::audio::PCMBuffer& buffer) {
    appendAudio(buffer);
    processBufferedAudio();
    return "";
}

void StreamingEouAsrManager::injectSilence(double seconds) {
    // The finite test is needed beside the range test, since comparisons with NaN are false and
    // would let it through. It also precedes the cast to an unsigned count, which a negative value
    // must not reach.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > longestInjectedSilenceSeconds) {
        throw std::invalid_argument("Cannot inject " + platform::text::shortestDecimal(seconds) +
                                    " s of silence: the duration must be between 0 and 3600 s");
    }
    // 0.5 s gives 8000 samples; a duration shorter than one sample gives none.
    const auto samples = static_cast<std::size_t>(seconds * sampleRate);
    executor_.isolated([&] { audioBuffer_.resize(audioBuffer_.size() + samples, 0.0f); });
}

void StreamingEouAsrManager::decodeBufferedWindows() {
    const auto window = static_cast<std::size_t>(chunkSamples(chunkSize_));
    const auto shift = static_cast<std::size_t>(shiftSamples(chunkSize_));
    // With a window of 4, a shift of 3 and 9 samples, windows start at samples 0 and 3, and 3
    // samples stay for later.
    while (audioBuffer_.size() >= window) {
        processChunkAndDecode(std::span<const float>(audioBuffer_).first(window));
        // Erased only after decoding, as the window is a view into this buffer. If decoding
        // throws, the samples stay and the next call tries the same window again.
        audioBuffer_.erase(audioBuffer_.begin(),
                           audioBuffer_.begin() +
                               static_cast<std::ptrdiff_t>(std::min(shift, audioBuffer_.size())));
    }
}

// Decodes one window in two phases. Everything that can fail in the models works on local copies;
// then the caches, decoder state, tokens and counters are updated, and the callbacks run in
// between. Keep new model calls or output checks above the point where caches_ is assigned.
void StreamingEouAsrManager::processChunkAndDecode(std::span<const float> window) {
    if (!streamingEncoder_ || !caches_ || !rnntDecoder_) {
        throw ASRError::notInitialized();
    }
    const auto features = melProcessor_.computeFlat(window, 0.0f);
    auto audioSignal =
        MLMultiArray::make({1, 128, features.numFrames}, MLMultiArrayDataType::float32);
    // The copy takes its length from the source alone, so the features must hold no more than the
    // 128 × numFrames values of the array.
    std::copy(features.mel.begin(), features.mel.end(), audioSignal->data<float>());
    auto audioLength = int32Input({1}, features.melLength);

    platform::ml::MLFeatureDictionary inputs = {
        {"audio_signal", MLFeatureValue::fromMultiArray(audioSignal)},
        {"audio_length", MLFeatureValue::fromMultiArray(audioLength)},
    };
    caches_->addInputs(inputs);
    const auto output =
        streamingEncoder_->prediction(platform::ml::MLDictionaryFeatureProvider(std::move(inputs)));
    // Copying is cheap, as only pointers are duplicated. Updates replace pointers in the copy, so
    // caches_ keeps the old arrays if a later check or the decoder throws.
    EouEncoderCaches caches = *caches_;
    caches.takeUpdates(*output);
    const auto encoded = multiArrayOutput(*output, "encoded_output");
    if (!encoded) {
        throw ASRError::processingFailed("Missing encoder output");
    }
    RnntDecoderState state = decoderState_;
    // Only the first validOutputLen frames are decoded. The timestamps below count the same number
    // per window, so the two must stay equal.
    const auto result = rnntDecoder_->decodeWithEOU(encoded, 0, validOutputLen(chunkSize_), state);

    // The whole window decoded: only now does the stream move on.
    caches_ = std::move(caches);
    decoderState_ = std::move(state);
    if (debugFeatures_) {
        debugFeatureBuffer_.insert(debugFeatureBuffer_.end(), features.mel.begin(),
                                   features.mel.end());
    }
    const bool emitted = !result.tokenIds.empty();
    accumulatedTokenIds_.insert(accumulatedTokenIds_.end(), result.tokenIds.begin(),
                                result.tokenIds.end());
    if (tokenizer_ && emitted) {
        for (const int token : result.tokenIds) {
            const auto piece = tokenizer_->piece(token);
            // An id without a piece still gets an entry, such as "<id:7>", which keeps the strings
            // aligned with the ids and timestamps.
            accumulatedRawTokenStrings_.push_back(piece ? std::string(*piece)
                                                        : "<id:" + std::to_string(token) + ">");
        }
    }
    if (emitted) {
        const int frameMs = frameDurationMs(chunkSize_);
        // If a window had 2 valid frames, frame 1 of the fourth window would be stream frame 3 × 2
        // + 1 = 7, multiplied by the frame duration. processedChunks_ must therefore still exclude
        // the current window.
        const int baseFrame = processedChunks_ * validOutputLen(chunkSize_);
        for (const int frame : result.tokenFrames) {
            accumulatedTokenTimestampsMs_.push_back((baseFrame + frame) * frameMs);
        }
    }
    // Called only for windows that added tokens, with the whole text since the last finish() or
    // reset().
    if (partialCallback_ && tokenizer_ && emitted) {
        partialCallback_(transcript());
    }
    // Stream time advances by the shift, not the window length, because that is how far the buffer
    // moves.
    totalSamplesProcessed_ += shiftSamples(chunkSize_);
    const std::int64_t now = totalSamplesProcessed_;
    // Any token in the window clears the pending mark, even if the end-of-utterance token came
    // after it there.
    if (emitted) {
        eouFirstDetectedAt_.reset();
    } else if (result.eouDetected || eouFirstDetectedAt_) {
        // The mark keeps the time of the first sighting, so later windows without tokens measure
        // from it. With 1280 ms and a mark at 32000 samples, the end is confirmed once 52480 are
        // reached, as 20480 samples are 1280 ms. A debounce of 0 confirms in the same window.
        const std::int64_t start = eouFirstDetectedAt_.value_or(now);
        eouFirstDetectedAt_ = start;
        // Once set, the flag blocks further confirmations until reset(); finish() does not clear
        // it.
        if (!eouDetected_ && milliseconds(now - start) >= eouDebounceMs_) {
            eouDetected_ = true;
            logger_.info("EOU confirmed at chunk " + std::to_string(processedChunks_) + " (" +
                         std::to_string(milliseconds(now)) + "ms)");
            accumulatedEouTimestampsMs_.push_back(static_cast<int>(milliseconds(now)));
            if (eouCallback_ && tokenizer_) {
                eouCallback_(transcript());
            }
        }
    }
    ++processedChunks_;
}

// Dereferences the tokenizer without a test, so each caller checks it first.
std::string StreamingEouAsrManager::transcript() const {
    return StreamingAsrUtils::decodeTokens(accumulatedTokenIds_, *tokenizer_);
}

// --- The end of a stream ---

std::string StreamingEouAsrManager::finish() {
    return executor_.isolated([&] {
        // Full windows go first, so that what remains is shorter than one window and can be
        // padded.
        decodeBufferedWindows();
        StreamingAsrUtils::processRemainingAudio(
            audioBuffer_, chunkSamples(chunkSize_),
            [&](std::span<const float> window) { processChunkAndDecode(window); });
        // Without a tokenizer the method returns before the lists are cleared.
        if (!tokenizer_) {
            return std::string();
        }
        // The text must be built before the ids it reads are cleared. Later timestamps still count
        // from the start of the stream, since processedChunks_ is kept.
        std::string text = transcript();
        accumulatedTokenIds_.clear();
        accumulatedTokenTimestampsMs_.clear();
        accumulatedRawTokenStrings_.clear();
        accumulatedEouTimestampsMs_.clear();
        return text;
    });
}

std::string StreamingEouAsrManager::getPartialTranscript() {
    return executor_.isolated([&] { return tokenizer_ ? transcript() : std::string(); });
}

void StreamingEouAsrManager::reset() {
    executor_.isolated([&] {
        StreamingAsrUtils::resetSharedState(audioBuffer_, accumulatedTokenIds_, processedChunks_);
        accumulatedTokenTimestampsMs_.clear();
        accumulatedRawTokenStrings_.clear();
        accumulatedEouTimestampsMs_.clear();
        debugFeatureBuffer_.clear();
        eouDetected_ = false;
        eouFirstDetectedAt_.reset();
        totalSamplesProcessed_ = 0;
        // An unloaded manager gets no caches here, so their absence still marks it as not ready.
        if (caches_) {
            try {
                // The new caches are built before the assignment, so a throw leaves the old ones
                // whole.
                caches_ = EouEncoderCaches::initial(chunkSize_);
            } catch (...) {
                // The stream starts again with the caches it had; the next load renews them.
            }
        }
        if (rnntDecoder_) {
            decoderState_ = RnntDecoderState::initial();
        }
    });
}

// Calls reset() from inside the executor, so the executor must accept nested calls. Callbacks,
// debounce and configuration survive; decoding a window then throws until models are loaded again.
void StreamingEouAsrManager::cleanup() {
    executor_.isolated([&] {
        reset();
        streamingEncoder_.reset();
        decoder_.reset();
        joint_.reset();
        rnntDecoder_.reset();
        tokenizer_.reset();
        caches_.reset();
        logger_.info("StreamingEouAsrManager resources cleaned up");
    });
}

// The buffer fills only with debugFeatures on, otherwise the count is 0. Saving does not empty it:
// a later save repeats the earlier features until reset() clears them.
void StreamingEouAsrManager::saveDebugFeatures(const fs::path& file) {
    executor_.isolated([&] {
        platform::json::OrderedValue json;
        json["mel_features"] = debugFeatureBuffer_;
        json["count"] = debugFeatureBuffer_.size();
        // Features of what was said: for the file's owner alone.
        platform::files::writeAtomically(file, json.dump(2),
                                         platform::files::FileProtection::ownerOnly);
        logger_.info("Dumped " + std::to_string(debugFeatureBuffer_.size()) + " features to " +
                     file.string());
    });
}

}  // namespace sonavex
