// The recognizer actor itself: creation, installing and dropping a model bundle, the views
// of its state, the preprocessor input of every model pass and the text of token ids.

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"

#include <string_view>

#include "Platform/Concurrency/Task.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrTokenProcessing.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/MLArrayCache.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Shapes of the arrays every transcription asks the shared cache for: the padded window, its
// length and a two-layer decoder state.
void prewarmSharedArrayCacheInBackground() {
    platform::concurrency::detachTask([] {
        sharedMLArrayCache().prewarm({
            {{1, ASRConstants::maxModelSamples}, MLMultiArrayDataType::float32},
            {{1}, MLMultiArrayDataType::int32},
            {{2, 1, ASRConstants::decoderHiddenSize}, MLMultiArrayDataType::float32},
        });
    });
}

void clearSharedArrayCacheInBackground() {
    platform::concurrency::detachTask([] { sharedMLArrayCache().clear(); });
}

// Line breaks stay: only spaces (general category Zs) and tabs are trimmed.
std::string trimmingSpacesAndTabs(std::string_view text) {
    return platform::text::utf8(platform::text::trimmingScalars(
        platform::text::unicodeScalars(text), platform::text::isSpaceOrTab));
}

}  // namespace

std::shared_ptr<AsrManager> AsrManager::make(ASRConfig config, std::optional<AsrModels> models) {
    return std::shared_ptr<AsrManager>(new AsrManager(std::move(config), std::move(models)));
}

AsrManager::AsrManager(ASRConfig config, std::optional<AsrModels> models)
    : config_(std::move(config)),
      punctuationTokenIds_(ASRConstants::punctuationTokens.begin(),
                           ASRConstants::punctuationTokens.end()) {
    if (models) {
        install(*models);
    }
    prewarmSharedArrayCacheInBackground();
    // Opened at once, so that the first long transcription reuses this session and a reader
    // of the stream sees its 0.0 exactly once.
    progressEmitter_.ensureSession();
}

void AsrManager::install(const AsrModels& models) {
    asrModels_ = std::make_shared<const AsrModels>(models);
    preprocessorModel_ = models.preprocessor;
    encoderModel_ = models.usesSplitFrontend() ? models.encoder : nullptr;
    decoderModel_ = models.decoder;
    jointModel_ = models.joint;
    decoderJointModel_ = models.decoderJoint;
    vocabulary_ = models.vocabulary;
    punctuationTokenIds_ = ASRConstants::punctuationTokenIds(vocabulary_);
}

void AsrManager::loadModels(const AsrModels& models) {
    executor_.isolated([&] {
        logger_.info("Loading AsrManager with provided models");
        install(models);
        logger_.info("AsrManager loaded successfully with provided models");
    });
}

void AsrManager::reset() {
    clearSharedArrayCacheInBackground();
}

void AsrManager::cleanup() {
    executor_.isolated([&] {
        asrModels_.reset();
        preprocessorModel_.reset();
        encoderModel_.reset();
        decoderModel_.reset();
        jointModel_.reset();
        decoderJointModel_.reset();
        clearSharedArrayCacheInBackground();
        logger_.info("AsrManager resources cleaned up");
    });
}

std::shared_ptr<AsrManager> AsrManager::makeWorkerClone() {
    return executor_.isolated([&]() -> std::shared_ptr<AsrManager> {
        if (!asrModels_) {
            return nullptr;
        }
        return make(config_, *asrModels_);
    });
}

std::shared_ptr<const AsrModels> AsrManager::asrModels() {
    return executor_.isolated([&] { return asrModels_; });
}

std::shared_ptr<platform::ml::MLModel> AsrManager::preprocessorModel() {
    return executor_.isolated([&] { return preprocessorModel_; });
}

std::shared_ptr<platform::ml::MLModel> AsrManager::encoderModel() {
    return executor_.isolated([&] { return encoderModel_; });
}

std::shared_ptr<platform::ml::MLModel> AsrManager::decoderModel() {
    return executor_.isolated([&] { return decoderModel_; });
}

std::shared_ptr<platform::ml::MLModel> AsrManager::jointModel() {
    return executor_.isolated([&] { return jointModel_; });
}

TokenVocabulary AsrManager::vocabulary() {
    return executor_.isolated([&] { return vocabulary_; });
}

std::unordered_set<int> AsrManager::punctuationTokenIds() {
    return executor_.isolated([&] { return punctuationTokenIds_; });
}

int AsrManager::decoderLayerCount() {
    return executor_.isolated([&] { return asrModels_ ? decoderLayers(asrModels_->version) : 2; });
}

std::optional<AsrModelVersion> AsrManager::modelVersion() {
    return executor_.isolated([&]() -> std::optional<AsrModelVersion> {
        if (!asrModels_) {
            return std::nullopt;
        }
        return asrModels_->version;
    });
}

bool AsrManager::melChunkContext() {
    return executor_.isolated([&] {
        if (config_.melChunkContextOverride) {
            return *config_.melChunkContextOverride;
        }
        return !asrModels_ || !isV3Family(asrModels_->version);
    });
}

bool AsrManager::isAvailable() {
    return executor_.isolated([&] { return modelsAreInstalled(); });
}

bool AsrManager::modelsAreInstalled() const {
    const bool needsEncoder = asrModels_ && !hasFusedEncoder(asrModels_->version);
    const bool hasDecoder = decoderJointModel_ || (decoderModel_ && jointModel_);
    return hasDecoder && preprocessorModel_ && (!needsEncoder || encoderModel_);
}

ProgressEmitter::Stream AsrManager::transcriptionProgressStream() {
    return progressEmitter_.ensureSession();
}

std::shared_ptr<platform::ml::MLFeatureProvider> AsrManager::preparePreprocessorInput(
    std::span<const float> samples, std::optional<std::int64_t> actualLength) {
    const auto count = static_cast<std::int64_t>(samples.size());
    auto audio = sharedMLArrayCache().getArray({1, count}, MLMultiArrayDataType::float32);
    float* row = audio->data<float>();
    const std::int64_t stride = audio->strides().back();
    for (std::int64_t i = 0; i < count; ++i) {
        row[i * stride] = samples[static_cast<std::size_t>(i)];
    }
    auto length = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    length->setValue(0, static_cast<double>(actualLength.value_or(count)));
    return createFeatureProvider({{"audio_signal", std::move(audio)}, {"audio_length", length}});
}

std::shared_ptr<platform::ml::MLFeatureProvider> AsrManager::createFeatureProvider(
    const FeatureList& features) {
    platform::ml::MLFeatureDictionary dictionary;
    for (const auto& [name, array] : features) {
        dictionary.insert_or_assign(name, platform::ml::MLFeatureValue::fromMultiArray(array));
    }
    return std::make_shared<platform::ml::MLDictionaryFeatureProvider>(std::move(dictionary));
}

std::string AsrManager::convertTokensToText(std::span<const int> tokenIds) {
    return executor_.isolated([&] {
        std::string joined;
        for (const int id : tokenIds) {
            if (const auto piece = token_text::pieceOf(vocabulary_, id)) {
                joined += token_text::withWordMarksAsSpaces(*piece);
            }
        }
        return trimmingSpacesAndTabs(joined);
    });
}

std::vector<TokenTiming> AsrManager::createTokenTimings(std::span<const int> tokenIds,
                                                        std::span<const int> timestamps,
                                                        std::span<const float> confidences,
                                                        std::span<const int> tokenDurations) {
    return executor_.isolated([&] {
        return AsrTokenProcessing::createTokenTimings(vocabulary_, tokenIds, timestamps,
                                                      confidences, tokenDurations);
    });
}

float AsrManager::calculateConfidence(int tokenCount, bool isEmpty,
                                      std::span<const float> tokenConfidences) {
    return executor_.isolated([&] {
        return AsrTokenProcessing::calculateConfidence(logger_, tokenCount, isEmpty,
                                                       tokenConfidences);
    });
}

}  // namespace sonavex
