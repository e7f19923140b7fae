/*
 * Turns buffered audio into text with a streaming transducer: samples are cut into chunks of a
 * fixed size, each chunk's mel frames pass through the encoder with the caches the previous chunk
 * left, and each encoder frame is decoded greedily into token ids with timings. A model folder has
 * to be loaded first, because its configuration fixes the chunk size and tensor shapes, and the
 * load ends with a fresh stream state. Public calls enter the executor, and the private helpers
 * rely on already being inside it. A chunk works on local copies of the decoder state and writes
 * the fields back at its end. Finishing a stream hands out tokens and timings but keeps the caches
 * and the frame base; reset() restarts those.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronAsrManager.h"

#include <cmath>
#include <limits>
#include <set>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Sonavex/ASR/Parakeet/Streaming/EncoderCacheManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/FloatOutput.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkTensors.h"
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
using platform::ml::MLShape;

// Bounds the non-blank symbols taken from one encoder frame. Without it, a model that kept
// answering with non-blank tokens would hold the inner loop on the same frame forever. At the
// limit, decoding moves on to the next frame with the token and state it has reached.
constexpr int maxSymbolsPerFrame = 10;
// The time one encoder frame covers; token times are frame numbers multiplied by it, so frame 25
// starts at 2.0 s.
constexpr double secondsPerFrame = 0.08;

// Thrown by the folder load when the probe finds only zeros. The three escaped bytes are a UTF-8
// dash; the space after them matters, since a hex escape swallows every hex digit that follows it.
const std::string allZeroEncoderMessage =
    "Nemotron int8 encoder returned all-zero output on a load-time probe \xE2\x80\x94 the ANE "
    "program did not instantiate (see CoreML ANEProgramProcessRequestDirect status=0x12). This "
    "is the iPadOS cold-start failure in issue #739; re-download or update the encoder model.";

}  // namespace

// Touches no model. Until a folder with metadata is loaded, config_ holds its defaults, and
// config() and displayName() describe those rather than the requested chunk size.
StreamingNemotronAsrManager::StreamingNemotronAsrManager(
    std::optional<platform::ml::MLModelConfiguration> configuration,
    std::optional<NemotronChunkSize> requestedChunkSize)
    : requestedChunkSize_(requestedChunkSize),
      mlConfiguration_(configuration.value_or(MLModelConfigurationUtils::defaultConfiguration(
          platform::ml::MLComputeUnits::cpuAndNeuralEngine))) {}

// Gives a snapshot by value, which a later load does not change.
NemotronStreamingConfig StreamingNemotronAsrManager::config() {
    return executor_.isolated([&] { return config_; });
}

platform::ml::MLModelConfiguration StreamingNemotronAsrManager::mlConfiguration() {
    return executor_.isolated([&] { return mlConfiguration_; });
}

// Follows the configuration in use, not requestedChunkSize_, which only picks the repository to
// load.
std::string StreamingNemotronAsrManager::displayName() {
    return executor_.isolated(
        [&] { return "Nemotron 0.6B (" + std::to_string(config_.chunkMs) + "ms)"; });
}

// Replaces the callback inside the executor, so it cannot change while a chunk is being decoded by
// another call. An empty callback turns partial results off, as processChunk tests it before
// calling.
void StreamingNemotronAsrManager::setPartialCallback(PartialTranscriptCallback callback) {
    executor_.isolated([&] { partialCallback_ = std::move(callback); });
}

void StreamingNemotronAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
    setPartialCallback(std::move(callback));
}

// --- Loading ---

void StreamingNemotronAsrManager::loadModels() {
    loadModels(std::nullopt, std::nullopt, {});
}

// Picks the repository and base folder, then gives the hub a loader that runs the folder overload.
// The executor is not held around the hub call, so audio can still be appended in the meantime.
// The loader captures this call's locals by reference and must not outlive it.
void StreamingNemotronAsrManager::loadModels(
    const std::optional<fs::path>& baseFolder,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const DownloadProgressHandler& progressHandler) {
    // Stored before the hub runs, because the folder overload reads mlConfiguration_ instead of
    // taking a configuration. With none given, the stored one stays in force.
    executor_.isolated([&] {
        if (configuration) {
            mlConfiguration_ = *configuration;
        }
    });
    const Repo repository =
        requestedChunkSize_ ? repo(*requestedChunkSize_) : Repo::nemotronStreaming2240;
    const fs::path base = baseFolder.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
    // Only the files the folder overload cannot do without. The metadata and the fused
    // decoder_joint are left out, since that overload tests for each and goes on without it.
    const std::set<std::string> required = {
        std::string(ModelNames::NemotronStreaming::encoderInt8File),
        std::string(ModelNames::NemotronStreaming::decoderFile),
        std::string(ModelNames::NemotronStreaming::jointFile),
        std::string(ModelNames::NemotronStreaming::tokenizer)};
    ModelHub::loadWithRecovery(repository, base, required, std::nullopt, DownloadConfig{},
                               progressHandler,
                               [&] { loadModels(base / std::string(folderName(repository))); });
}

// Loads in order of dependence: the metadata gives the sizes for the mel extractor and the state
// arrays, and the encoder probe needs both the encoder and freshly made caches. All of it runs in
// one isolated call, so no chunk can be decoded halfway through a load.
void StreamingNemotronAsrManager::loadModels(const fs::path& folder) {
    executor_.isolated([&] {
        logger_.info("Loading Nemotron CoreML models from " + folder.string() + "...");
        const fs::path metadata = folder / std::string(ModelNames::NemotronStreaming::metadata);
        // With no metadata file the current config_ stays, which on a first load means its
        // defaults.
        if (platform::files::fileExists(metadata)) {
            config_ = NemotronStreamingConfig::fromMetadata(metadata);
            logger_.info("Loaded config: " + std::to_string(config_.chunkMs) + "ms chunks, " +
                         std::to_string(config_.chunkMelFrames) + " mel frames");
        }
        melExtractor_.emplace(config_.melFeatures);
        const auto load = [&](std::string_view file) {
            return platform::ml::MLModel::load(folder / std::string(file), mlConfiguration_);
        };
        encoder_ = load(ModelNames::NemotronStreaming::encoderInt8File);
        decoder_ = load(ModelNames::NemotronStreaming::decoderFile);
        joint_ = load(ModelNames::NemotronStreaming::jointFile);
        // Optional: when present, processChunk uses it in place of the separate decoder and joint.
        // Those two are loaded regardless, because requireDecodingModels insists on them.
        if (platform::files::fileExists(
                folder / std::string(ModelNames::NemotronStreaming::decoderJointFile))) {
            decoderJoint_ = load(ModelNames::NemotronStreaming::decoderJointFile);
            logger_.info(
                "Loaded fused decoder_joint (B1) \xE2\x80\x94 merged inner-loop path enabled");
        }
        tokenizer_.emplace(folder / std::string(ModelNames::NemotronStreaming::tokenizer));
        // The probe below feeds these caches to the encoder, so they must exist in the shapes of
        // the new configuration.
        resetStates();
        if (!encoderProducesNonZeroOutput()) {
            throw ASRError::encoderInstantiationFailed(allZeroEncoderMessage);
        }
        // Made anew so that the first real chunk does not start from the arrays that were handed
        // to the probe.
        resetStates();
        logger_.info("Nemotron models loaded successfully (" + std::to_string(config_.chunkMs) +
                     "ms chunks).");
    });
}

// Puts the model-side state at the start of a stream: initial encoder caches, zeroed decoder
// state, no mel cache and the blank as last token. Audio, tokens, timings and the frame base are
// left alone; reset() clears those itself before calling this.
void StreamingNemotronAsrManager::resetStates() {
    auto caches =
        EncoderCacheManager::createInitialCaches({.channelShape = config_.cacheChannelShape,
                                                  .timeShape = config_.cacheTimeShape,
                                                  .lenShape = {1}});
    // A new stream's cache length is 1.
    caches.length->data<std::int32_t>()[0] = 1;
    cacheChannel_ = std::move(caches.channel);
    cacheTime_ = std::move(caches.time);
    cacheLen_ = std::move(caches.length);
    // One state row per decoder layer for a single stream: 2 layers of 640 units would give [2, 1,
    // 640].
    const MLShape stateShape = {config_.decoderLayers, 1, config_.decoderHidden};
    hState_ = EncoderCacheManager::createZeroArray(stateShape, MLMultiArrayDataType::float32);
    cState_ = EncoderCacheManager::createZeroArray(stateShape, MLMultiArrayDataType::float32);
    melCache_.reset();
    // The blank stands in as the previous token for the first decoder step, when nothing has been
    // emitted yet.
    lastToken_ = config_.blankIdx;
}

// Runs the encoder once on made-up mel frames and stops at the first non-zero value. The cache
// outputs are ignored, so the probe stores nothing in the stream's fields. The input names and
// lengths are the ones processChunk uses and have to stay in step with it.
bool StreamingNemotronAsrManager::encoderProducesNonZeroOutput() {
    if (!encoder_ || !cacheChannel_ || !cacheTime_ || !cacheLen_) {
        throw ASRError::notInitialized();
    }
    auto mel = MLMultiArray::make({1, config_.melFeatures, config_.totalMelFrames},
                                  MLMultiArrayDataType::float32);
    float* values = mel->data<float>();
    // Fills the input with a repeating ramp from 0.1 (k = 0) to 0.26 (k = 16), back at 0.1 for k =
    // 17. No value is zero, so an all-zero result cannot be put down to an empty input.
    for (std::int64_t k = 0; k < mel->count(); ++k) {
        values[k] = static_cast<float>(k % 17) * 0.01f + 0.1f;
    }
    const auto result = encoder_->prediction(platform::ml::MLDictionaryFeatureProvider({
        {"mel", MLFeatureValue::fromMultiArray(mel)},
        {"mel_length", MLFeatureValue::fromMultiArray(int32Input({1}, config_.totalMelFrames))},
        {"cache_channel", MLFeatureValue::fromMultiArray(cacheChannel_)},
        {"cache_time", MLFeatureValue::fromMultiArray(cacheTime_)},
        {"cache_len", MLFeatureValue::fromMultiArray(cacheLen_)},
    }));
    const auto encoded = multiArrayOutput(*result, "encoded");
    // A missing output is a different failure from zeros: it throws here, while zeros return false
    // and let the caller report the instantiation failure.
    if (!encoded) {
        throw ASRError::processingFailed("Encoder probe produced no `encoded` output");
    }
    const FloatOutput frames(encoded, "encoded");
    // Goes through storageOffset because an array's strides may leave padding in storage, which
    // must not be judged as output. A NaN counts as non-zero here, and an output without elements
    // gives false.
    for (std::int64_t i = 0; i < encoded->count(); ++i) {
        if (frames.at(encoded->storageOffset(i)) != 0.0f) {
            return true;
        }
    }
    return false;
}

// --- Audio ---

void StreamingNemotronAsrManager::requireDecodingModels() const {
    // The fused model is not demanded, being optional. Neither is the tokenizer: chunks decode
    // without it, with empty pieces and no partial callback, and finishLocked checks for it
    // separately.
    if (!melExtractor_ || !encoder_ || !decoder_ || !joint_) {
        throw ASRError::notInitialized();
    }
}

// Converts into a local vector first and enters the executor only to append, so conversion does
// not wait for a chunk being decoded. Nothing is decoded here; that takes processBufferedAudio(),
// process() or finish().
void StreamingNemotronAsrManager::appendAudio(const platform::audio::PCMBuffer& buffer) {
    std::vector<float> samples;
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, samples);
    executor_.isolated(
        [&] { audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end()); });
}

// Converts straight into audioBuffer_, and therefore does so inside the executor. New text reaches
// the caller through the partial callback or getPartialTranscript().
std::string StreamingNemotronAsrManager::process(const platform::audio::PCMBuffer& buffer) {
    executor_.isolated([&] {
        requireDecodingModels();
        StreamingAsrUtils::appendAudio(buffer, audioConverter_, audioBuffer_);
        decodeBufferedChunks();
    });
    return "";
}

// The decoding half for callers that buffer with appendAudio(); with less than one chunk waiting
// it does nothing.
void StreamingNemotronAsrManager::processBufferedAudio() {
    executor_.isolated([&] {
        requireDecodingModels();
        decodeBufferedChunks();
    });
}

// Decodes from the front while a whole chunk is buffered: with chunks of 100 samples, 250 buffered
// samples give two chunks and leave 50. The chunk size must be positive, or the loop would never
// end.
void StreamingNemotronAsrManager::decodeBufferedChunks() {
    const auto chunk = static_cast<std::size_t>(config_.chunkSamples());
    while (audioBuffer_.size() >= chunk) {
        // The span views audioBuffer_ itself, so the samples may be erased only after the call
        // returns. If it throws, the erase is skipped and the next call starts with the same
        // chunk.
        processChunk(std::span<const float>(audioBuffer_).first(chunk));
        audioBuffer_.erase(audioBuffer_.begin(),
                           audioBuffer_.begin() + static_cast<std::ptrdiff_t>(chunk));
    }
}

// Works in three stages: mel and encoder, greedy decoding on local copies, then the write-back to
// the fields. Anything that can fail on model output belongs before the write-back, or a failed
// chunk would leave the stream half advanced.
void StreamingNemotronAsrManager::processChunk(std::span<const float> chunk) {
    requireDecodingModels();
    if (!cacheChannel_ || !cacheTime_ || !cacheLen_ || !hState_ || !cState_) {
        throw ASRError::notInitialized();
    }
    const auto mel = melExtractor_->melSpectrogram(chunk);
    // melCache_ is null on a stream's first chunk. The encoder is told a length of totalMelFrames
    // in either case, so the joined input has to have that many frames.
    const auto melInput = NemotronChunkTensors::prependMelCache(
        *mel, melCache_.get(), config_.totalMelFrames, config_.preEncodeCache);
    const auto encoderOutput = encoder_->prediction(platform::ml::MLDictionaryFeatureProvider({
        {"mel", MLFeatureValue::fromMultiArray(melInput)},
        {"mel_length", MLFeatureValue::fromMultiArray(int32Input({1}, config_.totalMelFrames))},
        {"cache_channel", MLFeatureValue::fromMultiArray(cacheChannel_)},
        {"cache_time", MLFeatureValue::fromMultiArray(cacheTime_)},
        {"cache_len", MLFeatureValue::fromMultiArray(cacheLen_)},
    }));
    const auto encodedArray = multiArrayOutput(*encoderOutput, "encoded");
    if (!encodedArray) {
        throw ASRError::processingFailed("Encoder failed to produce output");
    }
    const FloatOutput encoded(encodedArray, "encoded");
    const auto& shape = encoded.shape();
    // Only the first two dimensions must be non-empty. With F = 0 the decode loop is skipped and
    // the caches still move on.
    if (shape.size() != 3 || shape[0] < 1 || shape[1] < 1) {
        throw ASRError::processingFailed("Encoder output encoded has the shape " +
                                         platform::ml::formatShape(shape) + ", not [1, D, F]");
    }
    const std::int64_t frames = shape[2];

    // The chunk's working state: nothing reaches the recognizer's fields before the whole
    // chunk has decoded.
    std::int32_t token = lastToken_;
    // Copies the pointers, not the arrays. The loop replaces these pointers and never writes into
    // the arrays, so hState_ and cState_ keep the state from before the chunk.
    auto hidden = hState_;
    auto cell = cState_;
    std::vector<int> emitted;
    std::vector<TokenTiming> timings;
    for (std::int64_t t = 0; t < frames; ++t) {
        const auto frame = NemotronChunkTensors::extractEncoderStep(encoded, t);
        for (int symbols = 0; symbols < maxSymbolsPerFrame; ++symbols) {
            platform::ml::MLFeatureDictionary step = {
                {"token", MLFeatureValue::fromMultiArray(int32Input({1, 1}, token))},
                {"token_length", MLFeatureValue::fromMultiArray(int32Input({1}, 1))},
                {"h_in", MLFeatureValue::fromMultiArray(hidden)},
                {"c_in", MLFeatureValue::fromMultiArray(cell)},
            };
            std::shared_ptr<MLMultiArray> logits;
            std::shared_ptr<MLMultiArray> nextHidden;
            std::shared_ptr<MLMultiArray> nextCell;
            // The fused model takes the encoder frame along with the decoder inputs and does in
            // one prediction what the other branch does in two. Both branches must leave logits,
            // nextHidden and nextCell set for the code below.
            if (decoderJoint_) {
                step.emplace("encoder", MLFeatureValue::fromMultiArray(frame));
                const auto fused =
                    decoderJoint_->prediction(platform::ml::MLDictionaryFeatureProvider(step));
                logits = multiArrayOutput(*fused, "logits");
                nextHidden = multiArrayOutput(*fused, "h_out");
                nextCell = multiArrayOutput(*fused, "c_out");
                if (!logits || !nextHidden || !nextCell) {
                    throw ASRError::processingFailed("Fused decoder_joint failed");
                }
            } else {
                const auto prediction =
                    decoder_->prediction(platform::ml::MLDictionaryFeatureProvider(step));
                const auto decoded = multiArrayOutput(*prediction, "decoder_out");
                nextHidden = multiArrayOutput(*prediction, "h_out");
                nextCell = multiArrayOutput(*prediction, "c_out");
                if (!decoded || !nextHidden || !nextCell) {
                    throw ASRError::processingFailed("Decoder failed");
                }
                const FloatOutput decoderOutput(decoded, "decoder_out");
                requireNonEmptyRank(decoderOutput, 3, "decoder_out");
                const auto joint = joint_->prediction(platform::ml::MLDictionaryFeatureProvider({
                    {"encoder", MLFeatureValue::fromMultiArray(frame)},
                    {"decoder", MLFeatureValue::fromMultiArray(
                                    NemotronChunkTensors::sliceDecoderOutput(decoderOutput))},
                }));
                logits = multiArrayOutput(*joint, "logits");
                if (!logits) {
                    throw ASRError::processingFailed("Joint failed");
                }
            }
            const int k = NemotronChunkTensors::tokenOf(FloatOutput(logits, "logits"));
            // A blank ends the frame and drops nextHidden and nextCell: the decoder state advances
            // only with an emitted token, so the next frame starts from the same token and state.
            if (k == config_.blankIdx) {
                break;
            }
            emitted.push_back(k);
            // Counts frames from the last reset, not from the chunk: with a base of 28, frame 3
            // starts at 31 * 0.08 = 2.48 s and ends at 2.56 s. Symbols emitted on one frame share
            // the same times.
            const double start = static_cast<double>(absoluteFrameBase_ + t) * secondsPerFrame;
            // An id without a piece keeps its place in the timings with an empty text. The
            // confidence is a fixed 1.0, as no score is computed here.
            const auto piece = tokenizer_ ? tokenizer_->piece(k) : std::nullopt;
            timings.push_back({.token = piece ? std::string(*piece) : std::string(),
                               .tokenId = k,
                               .startTime = start,
                               .endTime = start + secondsPerFrame,
                               .confidence = 1.0f});
            // Token and state move together; the next step must see the state that belongs to the
            // token it is fed.
            token = k;
            hidden = std::move(nextHidden);
            cell = std::move(nextCell);
        }
    }

    // The whole chunk decoded: the stream moves on.
    if (auto channel = multiArrayOutput(*encoderOutput, "cache_channel_out")) {
        cacheChannel_ = std::move(channel);
    }
    if (auto time = multiArrayOutput(*encoderOutput, "cache_time_out")) {
        cacheTime_ = std::move(time);
    }
    if (auto length = multiArrayOutput(*encoderOutput, "cache_len_out")) {
        cacheLen_ = std::move(length);
    }
    // Taken from this chunk's own mel frames, not from melInput, which already has the previous
    // chunk's frames in front.
    melCache_ = NemotronChunkTensors::extractMelCache(*mel, config_.preEncodeCache);
    accumulatedTokenIds_.insert(accumulatedTokenIds_.end(), emitted.begin(), emitted.end());
    accumulatedTokenTimings_.insert(accumulatedTokenTimings_.end(), timings.begin(), timings.end());
    // Advances by every encoder frame, including those that gave only blanks, so that later times
    // stay aligned with the audio. After 28 frames the next chunk starts at 2.24 s.
    absoluteFrameBase_ += frames;
    lastToken_ = token;
    hState_ = std::move(hidden);
    cState_ = std::move(cell);
    // Runs after the write-back, so the text passed on includes this chunk. A chunk that emitted
    // nothing makes no call.
    if (!emitted.empty() && partialCallback_ && tokenizer_) {
        partialCallback_(transcript());
    }
    ++processedChunks_;
}

// Needs tokenizer_, which the callers test first. Decodes all accumulated ids each time, so a word
// whose pieces fall in two chunks comes out whole.
std::string StreamingNemotronAsrManager::transcript() const {
    return StreamingAsrUtils::decodeTokens(accumulatedTokenIds_, *tokenizer_);
}

// --- The end of a stream ---

std::string StreamingNemotronAsrManager::finishLocked() {
    // Both checks come before any decoding, so a finish without models fails with the buffered
    // audio untouched.
    if (!tokenizer_) {
        throw ASRError::notInitialized();
    }
    requireDecodingModels();
    decodeBufferedChunks();
    // Less than one chunk is left at this point, and the helper runs it through processChunk like
    // any other.
    StreamingAsrUtils::processRemainingAudio(
        audioBuffer_, config_.chunkSamples(),
        [&](std::span<const float> chunk) { processChunk(chunk); });
    std::string text = transcript();
    // The clear() afterwards is needed because a moved-from vector is valid but not guaranteed to
    // be empty.
    lastFinishTokenTimings_ = std::move(accumulatedTokenTimings_);
    accumulatedTokenTimings_.clear();
    accumulatedTokenIds_.clear();
    return text;
}

std::string StreamingNemotronAsrManager::finish() {
    return executor_.isolated([&] { return finishLocked(); });
}

// Finishes and copies the timings in one isolated call, so another finish cannot replace them in
// between.
StreamingNemotronAsrManager::FinishResult StreamingNemotronAsrManager::finishWithTokenTimings() {
    return executor_.isolated([&] {
        std::string text = finishLocked();
        return FinishResult{std::move(text), lastFinishTokenTimings_};
    });
}

// Gives an empty text before loading, where finish() would throw.
std::string StreamingNemotronAsrManager::getPartialTranscript() {
    return executor_.isolated([&] { return tokenizer_ ? transcript() : std::string(); });
}

// Holds the timings since the last finish or reset; finishing moves them out, so this is empty
// right afterwards.
std::vector<TokenTiming> StreamingNemotronAsrManager::getTokenTimings() {
    return executor_.isolated([&] { return accumulatedTokenTimings_; });
}

// Starts a new stream on the same models; the configuration and callback stay. A failure to make
// new state arrays is logged rather than thrown, by which time the audio, tokens and counters are
// already cleared.
void StreamingNemotronAsrManager::reset() {
    executor_.isolated([&] {
        audioBuffer_.clear();
        accumulatedTokenIds_.clear();
        accumulatedTokenTimings_.clear();
        lastFinishTokenTimings_.clear();
        processedChunks_ = 0;
        absoluteFrameBase_ = 0;
        try {
            resetStates();
        } catch (const std::exception& error) {
            logger_.error(std::string("Failed to reset states: ") + error.what());
        }
    });
}

// Calls reset() from inside the executor, so a nested isolated call has to run in place instead of
// waiting. Dropping the models comes after it, since reset() makes new state arrays. Later
// decoding calls throw notInitialized until another load.
void StreamingNemotronAsrManager::cleanup() {
    executor_.isolated([&] {
        reset();
        melExtractor_.reset();
        encoder_.reset();
        decoder_.reset();
        joint_.reset();
        decoderJoint_.reset();
        tokenizer_.reset();
        cacheChannel_.reset();
        cacheTime_.reset();
        cacheLen_.reset();
        melCache_.reset();
        hState_.reset();
        cState_.reset();
        logger_.info("StreamingNemotronAsrManager resources cleaned up");
    });
}

}  // namespace sonavex
