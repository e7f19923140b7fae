/*
 * Runs speech recognition from samples to text. Both public transcribe calls go through
 * decodeWindow, which computes features, runs the encoder on an input of fixed size and hands the
 * hidden states to the token decoder. The short path decodes once; the long path decodes
 * overlapping windows in order and merges their token ids before making text. The models come from
 * loadModels and are passed by reference, so the caller must keep them alive until the call
 * returns.
 */
#include "Sonavex/ASR/Cohere/CoherePipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/ASR/Cohere/CohereAsrError.h"
#include "Sonavex/ASR/Shared/LongAudioWindows.h"
#include "Sonavex/ASR/Shared/TokenStreamMerge.h"
#include "Sonavex/ModelNames/ModelNamesRecognizers.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::time::secondsSince;

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Config = CohereAsrConfig;

constexpr std::int64_t melFrames = 3500;
// Encoder frames for a full input of 3500 mel frames, about one for every eight.
// encoderValidFrames uses the pair as a ratio, so the two constants must change together.
constexpr std::int64_t encoderFrames = 438;
// 30 s at 16 kHz. Against windows of 35 s this leaves 5 s, or 80000 samples, that neighbouring
// windows both hear and that the merge can match on.
constexpr std::int64_t windowStep = 480000;
constexpr std::size_t mergeWindowTokens = 32;
constexpr std::size_t mergeMinMatch = 4;

const AppLogger& logger() {
    // Built at first use; C++ makes that initialisation safe when several threads arrive at once.
    static const AppLogger shared("CoherePipeline");
    return shared;
}

}  // namespace

std::string_view toString(CoherePipeline::DecoderVariant variant) {
    return variant == CoherePipeline::DecoderVariant::v2 ? "v2" : "v1";
}

std::string_view compiledFileName(CoherePipeline::DecoderVariant variant) {
    return variant == CoherePipeline::DecoderVariant::v2
               ? ModelNames::CohereTranscribe::decoderCacheExternalV2CompiledFile
               : ModelNames::CohereTranscribe::decoderCacheExternalCompiledFile;
}

// Has to agree with the decoder file chosen above: decodeWindow consults only the stored variant
// and does not inspect the model to learn which mask it takes.
bool usesStaticSelfMask(CoherePipeline::DecoderVariant variant) {
    return variant == CoherePipeline::DecoderVariant::v2;
}

CoherePipeline::CoherePipeline(CohereMelSpectrogram mel) : melExtractor_(std::move(mel)) {}

CoherePipeline::LoadedModels CoherePipeline::loadModels(const std::filesystem::path& encoderDir,
                                                        const std::filesystem::path& decoderDir,
                                                        const std::filesystem::path& vocabDir,
                                                        DecoderVariant decoderVariant,
                                                        platform::ml::MLComputeUnits computeUnits) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    const auto encoderPath = encoderDir / ModelNames::CohereTranscribe::encoderCompiledFile;
    const auto decoderPath = decoderDir / compiledFileName(decoderVariant);
    // Checked ahead of the encoder so that a wrong folder or variant fails before any model is
    // loaded.
    if (!platform::files::fileExists(decoderPath)) {
        throw CohereAsrError::modelNotFound("Decoder not found at " + decoderPath.string() +
                                            " (variant: " + std::string(toString(decoderVariant)) +
                                            ").");
    }
    LoadedModels models;
    logger().info("Loading encoder from " + encoderPath.string());
    models.encoder = platform::ml::MLModel::load(encoderPath, configuration);
    logger().info("Loading decoder from " + decoderPath.string());
    models.decoder = platform::ml::MLModel::load(decoderPath, configuration);
    // The decode loop supplies the cache from outside, so a decoder without this input is turned
    // away at loading rather than at its first prediction.
    if (!models.decoder->description().inputDescriptionsByName.contains("k_cache_0")) {
        throw CohereAsrError::decodingFailed("Decoder at " + decoderPath.string() +
                                             " is not cache-external (missing k_cache_0).");
    }
    models.vocabulary = CohereText::loadVocabulary(vocabDir);
    logger().info("Loaded vocabulary with " + std::to_string(models.vocabulary.size()) + " tokens");
    // Kept with the models because later calls derive the kind of self-attention mask from it.
    models.decoderVariant = decoderVariant;
    return models;
}

std::int64_t CoherePipeline::encoderValidFrames(std::int64_t featureLength,
                                                std::int64_t encoderSeqLen,
                                                std::int64_t melFrameCount,
                                                std::int64_t encoderFrameCount) {
    // Rounding up counts an encoder frame that is only partly covered by audio: 1000 mel frames
    // give 1000 × 438 / 3500 = 125.14, hence 126.
    const double scaled =
        std::ceil(static_cast<double>(featureLength) * static_cast<double>(encoderFrameCount) /
                  static_cast<double>(melFrameCount));
    const double bounded = std::min(static_cast<double>(encoderSeqLen), scaled);
    // The bound is applied before the conversion, so the value cast is no larger than the
    // encoder's length. The minimum of 1 leaves the decoder at least one frame to attend to.
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(bounded));
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribe(
    std::span<const float> audio, const LoadedModels& models, CohereAsrConfig::Language language,
    int maxNewTokens, float repetitionPenalty, int noRepeatNgram) {
    return executor_.isolated([&] {
        const auto start = platform::time::currentClock()->now();
        // Only the warning happens here. The whole audio still goes through the front end, so the
        // per-band mean and deviation also reflect the frames that are cut afterwards.
        if (static_cast<std::int64_t>(audio.size()) > Config::maxSamples) {
            logger().warning("Audio of " + std::to_string(audio.size()) +
                             " samples is longer than one pass of " +
                             std::to_string(Config::maxSamples) +
                             " samples (35 s); only the first " +
                             std::to_string(Config::maxSamples) + " are transcribed");
        }
        // The features of all the audio are cut to the encoder's 3500 frames.
        auto window =
            decodeWindow(audio, models, language, {maxNewTokens, repetitionPenalty, noRepeatNgram});
        TranscriptionResult result;
        result.text = CohereText::convertTokensToText(window.tokenIds, models.vocabulary);
        result.tokenIds = std::move(window.tokenIds);
        result.encoderSeconds = window.encoderSeconds;
        result.decoderSeconds = window.decoderSeconds;
        result.totalSeconds = secondsSince(start);
        return result;
    });
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribeLong(
    std::span<const float> audio, const LoadedModels& models, CohereAsrConfig::Language language,
    int maxNewTokens, float repetitionPenalty, int noRepeatNgram) {
    const auto count = static_cast<std::int64_t>(audio.size());
    // Handed over before executor_ is entered, because transcribe enters it itself.
    if (count <= Config::maxSamples) {
        return transcribe(audio, models, language, maxNewTokens, repetitionPenalty, noRepeatNgram);
    }
    return executor_.isolated([&] {
        const auto start = platform::time::currentClock()->now();
        TranscriptionResult result;
        // Windows must be decoded in order of their start, since each merge joins the new ids to
        // the end of the stream built so far.
        for (const auto& piece : longAudioWindows(count, Config::maxSamples, windowStep)) {
            auto window =
                decodeWindow(audio.subspan(static_cast<std::size_t>(piece.start),
                                           static_cast<std::size_t>(piece.length)),
                             models, language, {maxNewTokens, repetitionPenalty, noRepeatNgram});
            // The first window has nothing to join and becomes the stream. Later ones are merged
            // through their overlap, so that speech heard by two windows is not simply written
            // twice.
            result.tokenIds = piece.start == 0
                                  ? std::move(window.tokenIds)
                                  : mergeTokenStreams(result.tokenIds, window.tokenIds,
                                                      mergeWindowTokens, mergeMinMatch);
            result.encoderSeconds += window.encoderSeconds;
            result.decoderSeconds += window.decoderSeconds;
        }
        // Text is made once, from the merged ids, so the overlap is settled between tokens and not
        // between strings.
        result.text = CohereText::convertTokensToText(result.tokenIds, models.vocabulary);
        result.totalSeconds = secondsSince(start);
        return result;
    });
}

CoherePipeline::WindowResult CoherePipeline::decodeWindow(std::span<const float> audio,
                                                          const LoadedModels& models,
                                                          CohereAsrConfig::Language language,
                                                          const CohereDecodeSettings& settings) {
    const auto features = melExtractor_.compute(audio);
    const auto padded =
        CohereMelSpectrogram::padOrTruncate(features.mel, features.validFrames, melFrames);
    // Also covers a front end without bands, for which padOrTruncate reports 0; past this point
    // mel.front() exists.
    if (padded.featureLength < 1) {
        throw CohereAsrError::invalidInput("Audio too short to extract mel features");
    }
    // Too few bands are refused, while extra ones pass and are ignored by the copy below.
    if (static_cast<int>(padded.mel.size()) < Config::numMelBins ||
        static_cast<std::int64_t>(padded.mel.front().size()) < melFrames) {
        throw CohereAsrError::invalidInput(
            "Mel features have " + std::to_string(padded.mel.size()) + " bands of " +
            std::to_string(padded.mel.front().size()) + " frames; the encoder takes 128 of 3500");
    }

    // The encoder's fixed input: the first 128 bands of 3500 frames.
    auto input =
        MLMultiArray::make({1, Config::numMelBins, melFrames}, MLMultiArrayDataType::float32);
    float* values = input->data<float>();
    // The array is filled band after band: frame t of a band is at band × 3500 + t. The copy takes
    // 3500 values from each row without checking, which the test above makes possible.
    for (std::size_t band = 0; band < static_cast<std::size_t>(Config::numMelBins); ++band) {
        std::copy_n(padded.mel[band].begin(), melFrames,
                    values + static_cast<std::int64_t>(band) * melFrames);
    }
    // The input has a fixed size, so the encoder is told separately how many of its frames are
    // real and how many are padding.
    auto length = int32Input({1}, padded.featureLength);

    WindowResult window;
    const auto clock = platform::time::currentClock();
    const auto encoderStart = clock->now();
    const platform::ml::MLDictionaryFeatureProvider encoderInputs(
        {{"input_features", MLFeatureValue::fromMultiArray(input)},
         {"feature_length", MLFeatureValue::fromMultiArray(length)}});
    // The actor is released during the prediction, so another call may run in between. What this
    // step works on is local or belongs to the caller, and no member is left half changed.
    const auto encoded =
        executor_.suspendIsolation([&] { return models.encoder->prediction(encoderInputs); });
    window.encoderSeconds = secondsSince(encoderStart);
    const auto hidden = multiArrayOutput(*encoded, "hidden_states");
    if (!hidden) {
        throw CohereAsrError::encodingFailed("Encoder output missing 'hidden_states'");
    }
    // The second dimension is read as the number of encoder frames below, so the rank and that
    // size are checked before use.
    if (hidden->shape().size() != 3 || hidden->shape()[0] < 1 || hidden->shape()[1] < 1) {
        throw CohereAsrError::encodingFailed("Encoder output 'hidden_states' has the shape " +
                                             platform::ml::formatShape(hidden->shape()));
    }
    // The ratio comes from the two constants; the actual length of the output serves only as the
    // upper bound.
    const auto valid =
        encoderValidFrames(padded.featureLength, hidden->shape()[1], melFrames, encoderFrames);

    const auto decoderStart = clock->now();
    // The executor is passed along because the decoder runs its own predictions and has to release
    // the actor around them as well.
    window.tokenIds = decodeCacheExternal(hidden, valid, language, settings, *models.decoder,
                                          usesStaticSelfMask(models.decoderVariant), executor_);
    window.decoderSeconds = secondsSince(decoderStart);
    return window;
}

}  // namespace sonavex
