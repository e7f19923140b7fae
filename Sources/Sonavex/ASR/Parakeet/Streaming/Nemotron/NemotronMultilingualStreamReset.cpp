/*
 * Puts a stream's decoding back to its starting values and can then prime the decoder with a
 * language tag. Both functions work in place on the stream inside the shared decode state. The
 * reset has to come first: it makes the zero decoder state that the priming run takes as input,
 * and calling it afterwards would wipe the primed state and last token. What the stream has
 * already emitted is not touched by the reset.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamReset.h"

#include <string>
#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Sonavex/ASR/Parakeet/Streaming/EncoderCacheManager.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Blank and tag ids are checked to fit 32 bits before a configuration is taken
// (validateForStreaming), and the default configuration's do.
std::int32_t toInt32(std::int64_t value) {
    return static_cast<std::int32_t>(value);
}

// Decided from the model's description, so no state has to be made to find out.
bool declaresState(const platform::ml::MLModel& model) {
    return !model.description().stateDescriptionsByName.empty();
}

}  // namespace

void resetStreamingState(NemotronMultilingualDecodeState& decoding) {
    const auto& config = decoding.config;
    auto& stream = decoding.stream;
    auto caches =
        EncoderCacheManager::createInitialCaches({.channelShape = config.cacheChannelShape,
                                                  .timeShape = config.cacheTimeShape,
                                                  .lenShape = {1}});
    stream.cacheChannel = std::move(caches.channel);
    stream.cacheTime = std::move(caches.time);
    stream.cacheLen = std::move(caches.length);
    const auto& encoder = decoding.context.models.encoder;
    // Without an encoder, or with one that declares no state, encoderState keeps what it held.
    if (encoder && declaresState(*encoder)) {
        stream.encoderState = encoder->makeState();
    }
    // Written after the move above, so that it lands in the new array and not in the one being
    // replaced.
    stream.cacheLen->data<std::int32_t>()[0] = 1;
    // These hold work done on earlier audio, which would not match the fresh caches.
    stream.melCache.reset();
    stream.prefetchedEncoded.reset();
    stream.prefetchedEncoderProj.reset();
    // With the default configuration this is {2, 1, 640}, or 1,280 floats in each of the two
    // arrays.
    const platform::ml::MLShape stateShape = {config.decoderLayers, 1, config.decoderHidden};
    stream.hState = EncoderCacheManager::createZeroArray(stateShape, MLMultiArrayDataType::float32);
    stream.cState = EncoderCacheManager::createZeroArray(stateShape, MLMultiArrayDataType::float32);
    stream.lastToken = toInt32(config.blankIdx);
}

void applyForcedPrefixIfNeeded(NemotronMultilingualDecodeState& decoding, const AppLogger& logger) {
    auto& stream = decoding.stream;
    const auto& decoder = decoding.context.models.decoder;
    // Each condition is a quiet return: without a forced prefix the stream simply starts from the
    // blank.
    if (!decoding.useForcedPrefix || !decoding.languageCode || !decoding.tokenizer || !decoder ||
        !stream.hState || !stream.cState) {
        return;
    }
    const std::string code = *decoding.languageCode;
    const auto tag = decoding.tokenizer->langTagTokenId(code);
    if (!tag) {
        logger.info("Forced prefix: no lang-tag token for " + code + "; skipping seed");
        return;
    }
    auto token = MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32);
    token->data<std::int32_t>()[0] = toInt32(*tag);
    const auto tokenLength = int32Input({1}, 1);
    const auto output = decoder->prediction(platform::ml::MLDictionaryFeatureProvider({
        {"token", MLFeatureValue::fromMultiArray(token)},
        {"token_length", MLFeatureValue::fromMultiArray(tokenLength)},
        {"h_in", MLFeatureValue::fromMultiArray(stream.hState)},
        {"c_in", MLFeatureValue::fromMultiArray(stream.cState)},
    }));
    auto hidden = multiArrayOutput(*output, "h_out");
    auto cell = multiArrayOutput(*output, "c_out");
    // Both outputs are checked before either is stored, so hState and cState stay a pair from the
    // same decoder run.
    if (!hidden || !cell) {
        logger.warning("Forced prefix: decoder did not return h_out/c_out; skipping");
        return;
    }
    stream.hState = std::move(hidden);
    stream.cState = std::move(cell);
    stream.lastToken = toInt32(*tag);
    // A language that is already set wins over the forced one.
    if (!stream.emitted.firstDetectedLanguage) {
        stream.emitted.firstDetectedLanguage = code;
    }
    logger.info("Forced prefix: seeded decoder with lang-tag token id " + std::to_string(*tag) +
                " for " + code);
}

}  // namespace sonavex
