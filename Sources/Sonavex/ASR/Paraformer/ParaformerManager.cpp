/*
 * Runs the recognition pipeline from samples to text or timed segments. Both public results come
 * from one private routine that chains preprocessor, encoder, alpha model, integrate-and-fire and
 * decoder, and hands back token ids with the alphas that timed segments need. The valid frame
 * count travels through all the stages, since model inputs are padded to fixed sizes and outputs
 * may be longer than the real data. Model outputs are checked before their values are used, so a
 * mismatch surfaces as an error naming the model rather than as wrong text.
 */
#include "Sonavex/ASR/Paraformer/ParaformerManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/ASR/Paraformer/ParaformerCif.h"
#include "Sonavex/ASR/Paraformer/ParaformerConfig.h"
#include "Sonavex/ASR/Paraformer/ParaformerText.h"
#include "Sonavex/ASR/Paraformer/ParaformerTimestamps.h"
#include "Sonavex/ASR/Shared/FeatureFrames.h"
#include "Sonavex/ASR/Shared/LogitsArgmax.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/FloatElementReader.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Config = ParaformerConfig;

const AppLogger& logger() {
    static const AppLogger shared("ParaformerManager");
    return shared;
}

std::shared_ptr<MLMultiArray> requiredOutput(const platform::ml::MLFeatureProvider& outputs,
                                             const std::string& name, const std::string& model) {
    auto output = multiArrayOutput(outputs, name);
    if (!output) {
        throw ASRError::processingFailed("Paraformer " + model + " produced no `" + name + "`");
    }
    return output;
}

// A zero-filled float32 [1, slots, width] whose first rows are the given ones.
std::shared_ptr<MLMultiArray> paddedRows(std::span<const float> rows, std::int64_t slots,
                                         std::int64_t width) {
    // The rows are copied as one run from the start of the array, so `width` has to equal their
    // length and they must fit in `slots`; the copy itself checks neither. Callers keep to this by
    // capping frames at 512 and tokens at 128.
    auto array = MLMultiArray::make({1, slots, width}, MLMultiArrayDataType::float32);
    std::ranges::copy(rows, array->data<float>());
    return array;
}

}  // namespace

ParaformerManager::ParaformerManager(ParaformerModels models) : models_(std::move(models)) {}

// The models are loaded before the manager is built, so a failed load throws and leaves no
// half-ready manager.
std::unique_ptr<ParaformerManager> ParaformerManager::load(
    ParaformerPrecision precision, const DownloadProgressHandler& progressHandler) {
    return std::make_unique<ParaformerManager>(
        ParaformerModels::downloadAndLoad(precision, progressHandler));
}

std::string ParaformerManager::transcribe(std::span<const float> audio) {
    // Recognition and the conversion to text share one isolated block, so calls on the same
    // manager do not interleave between models.
    return executor_.isolated([&] {
        const auto recognition = recognize(audio);
        return recognition ? paraformerText(recognition->tokenIds, models_.vocabulary)
                           : std::string();
    });
}

// The file is read and resampled before the executor is entered, so a long conversion does not
// hold up other calls. The samples outlive the inner call, which only takes a view of them.
std::string ParaformerManager::transcribe(const std::filesystem::path& audioURL) {
    const auto samples = AudioConverter().resampleAudioFile(audioURL);
    return transcribe(samples);
}

std::vector<TimestampedSegment> ParaformerManager::transcribeWithTimestamps(
    std::span<const float> audio) {
    return executor_.isolated([&] {
        const auto recognition = recognize(audio);
        if (!recognition) {
            return std::vector<TimestampedSegment>{};
        }
        // The alphas cover only the recognized frames, while `audio` is still the full recording,
        // even when the frames were truncated.
        return paraformerTimestampedSegments(recognition->tokenIds, models_.vocabulary,
                                             recognition->alphas, audio);
    });
}

std::vector<TimestampedSegment> ParaformerManager::transcribeWithTimestamps(
    const std::filesystem::path& audioURL) {
    const auto samples = AudioConverter().resampleAudioFile(audioURL);
    return transcribeWithTimestamps(samples);
}

std::optional<ParaformerManager::Recognition> ParaformerManager::recognize(
    std::span<const float> audio) {
    if (audio.empty()) {
        return std::nullopt;
    }
    const auto features =
        FeatureFrames::preprocess(*models_.preprocessor, audio, "Paraformer preprocessor");
    std::int64_t frames = features->shape()[1];
    // Everything below uses the shortened count. Without the cut, 700 frames would give the
    // decoder more encoder rows than its 512 slots hold.
    if (frames > Config::decoderEncFrames) {
        logger().warning("audio too long (" + std::to_string(frames) + " frames); truncating to " +
                         std::to_string(Config::decoderEncFrames));
        frames = Config::decoderEncFrames;
    }
    // After the cut the count is at most 512, so the two largest buckets are not reached from
    // here; 300 frames go into the bucket of 512.
    const auto encoderOutput = runEncoder(*features, frames, Config::pickEncoderBucket(frames));
    Recognition recognition;
    recognition.alphas = runCifAlphas(encoderOutput, frames);
    // These rows are used twice, for building the token embeddings and as the decoder's encoder
    // input, so both see the same valid frames.
    const auto rows = FeatureFrames::readRows(*encoderOutput, frames, Config::encoderDim);
    // The token limit equals the decoder's slots, which guarantees that the embeddings fit its
    // padded input.
    const auto cif = ParaformerCif::integrateAndFireWithFireFrames(
        rows, static_cast<std::size_t>(frames), Config::encoderDim, recognition.alphas,
        Config::decoderMaxTokens);
    // Happens when the alphas add up to less than about 0.55, so that even the tail's 0.45 does
    // not bring the weight to 1. The decoder is then not run.
    if (cif.count() == 0) {
        return std::nullopt;
    }
    recognition.tokenIds =
        runDecoder(rows, frames, cif.embeddings, static_cast<std::int64_t>(cif.count()));
    return recognition;
}

std::shared_ptr<MLMultiArray> ParaformerManager::runEncoder(const MLMultiArray& features,
                                                            std::int64_t validFrames,
                                                            std::int64_t bucket) const {
    // The input is padded to the bucket's length, so the true length goes along separately as
    // `speech_lengths`.
    const auto outputs = models_.encoder->prediction(MLDictionaryFeatureProvider(
        {{"speech", MLFeatureValue::fromMultiArray(
                        FeatureFrames::speechInput(features, validFrames, bucket))},
         {"speech_lengths", MLFeatureValue::fromMultiArray(int32Input({1}, validFrames))}}));
    auto encoderOutput = requiredOutput(*outputs, "enc_out", "encoder");
    // Only the valid rows are demanded, since anything after them stems from padding and is not
    // read later.
    FeatureFrames::requireRows(*encoderOutput, "Paraformer encoder `enc_out`", validFrames,
                               Config::encoderDim);
    return encoderOutput;
}

std::vector<float> ParaformerManager::runCifAlphas(
    const std::shared_ptr<MLMultiArray>& encoderOutput, std::int64_t validFrames) const {
    // The model gets the encoder's array as it is, padding rows included; only the first
    // validFrames weights are read back.
    const auto outputs = models_.cifAlphas->prediction(
        MLDictionaryFeatureProvider({{"enc_out", MLFeatureValue::fromMultiArray(encoderOutput)}}));
    const auto alphas = requiredOutput(*outputs, "alphas", "CifAlphas");
    const auto& shape = alphas->shape();
    // The rank is tested first because the other two conditions index the shape. More alphas than
    // frames are accepted.
    if (shape.size() != 2 || shape[0] < 1 || shape[1] < validFrames) {
        throw ASRError::processingFailed("Paraformer CifAlphas `alphas` has the shape " +
                                         platform::ml::formatShape(shape) + ", fewer than " +
                                         std::to_string(validFrames) + " alphas");
    }
    const FloatElementReader read(*alphas);
    std::vector<float> weights(static_cast<std::size_t>(validFrames));
    for (std::int64_t i = 0; i < validFrames; ++i) {
        // The offset goes through the stride because an output array need not be densely packed.
        const float weight = read(i * alphas->strides()[1]);
        // Integrate-and-fire depends on this check. A NaN would stay in its running weight and,
        // not being below the threshold, fire at every later step; an infinite weight would fire
        // until the token limit; a negative one would subtract rows from an embedding.
        if (!std::isfinite(weight) || weight < 0.0f) {
            throw ASRError::processingFailed(
                "Paraformer CifAlphas `alphas` holds " + std::to_string(weight) + " at frame " +
                std::to_string(i) + ", not a finite weight of at least 0");
        }
        weights[static_cast<std::size_t>(i)] = weight;
    }
    return weights;
}

std::vector<int> ParaformerManager::runDecoder(std::span<const float> encoderRows,
                                               std::int64_t validFrames,
                                               std::span<const float> embeddings,
                                               std::int64_t tokenCount) const {
    // Both row inputs have fixed sizes with zeros behind the real data, so `elen` and `tn` tell
    // the model how many rows of each count.
    const auto outputs = models_.decoder->prediction(MLDictionaryFeatureProvider(
        {{"enc", MLFeatureValue::fromMultiArray(
                     paddedRows(encoderRows, Config::decoderEncFrames, Config::encoderDim))},
         {"elen", MLFeatureValue::fromMultiArray(int32Input({1}, validFrames))},
         {"ac", MLFeatureValue::fromMultiArray(
                    paddedRows(embeddings, Config::decoderMaxTokens, Config::encoderDim))},
         {"tn", MLFeatureValue::fromMultiArray(int32Input({1}, tokenCount))}}));
    const auto logits = requiredOutput(*outputs, "logits", "decoder");
    // The number of scores per row is left open, with at least one required. This and the type
    // check come before the argmax, which reads the scores.
    FeatureFrames::requireRows(*logits, "Paraformer decoder `logits`", tokenCount, 1);
    FeatureFrames::requireFloatScores(*logits, "Paraformer decoder `logits`");
    // Takes the best id for each real token, leaving out the padded slots, so the result has
    // tokenCount ids in firing order.
    return LogitsArgmax::argmaxPerFrame(*logits, static_cast<int>(tokenCount));
}

}  // namespace sonavex
