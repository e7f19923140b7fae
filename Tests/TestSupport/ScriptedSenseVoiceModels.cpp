/*
 * Builds an encoder model whose output marks one chosen token per position. A prediction takes the
 * bucket size from the speech array, records the call if a log is given, then asks the token
 * callback about one position after another and writes 1.0 at the token it names. A custom output
 * shape skips that step.
 */
#include "TestSupport/ScriptedSenseVoiceModels.h"

namespace testsupport::sensevoice {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;

// Positions placed ahead of the speech frames: a bucket of 100 frames gives 104 output positions.
constexpr std::int64_t queries = 4;

std::int32_t scalarInput(const MLFeatureProvider& input, const std::string& name) {
    return static_cast<std::int32_t>(input.featureValue(name)->multiArrayValue()->value(0));
}

}  // namespace

ProgrammaticModel scriptedSenseVoiceEncoder(EncoderOptions options) {
    const auto i32 = MLMultiArrayDataType::int32;
    const auto speech = features::bucketedSpeechInput();
    // The same name serves the description and the returned dictionary, so the two agree even when
    // the expected name is withheld.
    const char* outputName = options.output ? "ctc_logits" : "logits";
    return {MLModelDescription::withFeatures(
                {speech, MLFeatureDescription::multiArray("speech_lengths", i32, {1}),
                 MLFeatureDescription::multiArray("language", i32, {1}),
                 MLFeatureDescription::multiArray("textnorm", i32, {1})},
                {MLFeatureDescription::multiArray(outputName, options.outputType, {})}),
            [options, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto frames = input.featureValue("speech")->multiArrayValue();
                // The padded length of the array passed in, which is independent of the
                // speech_lengths value.
                const std::int64_t bucket = frames->shape()[1];
                const EncoderCall call{bucket, scalarInput(input, "speech_lengths"),
                                       scalarInput(input, "language"),
                                       scalarInput(input, "textnorm")};
                if (options.log) {
                    options.log->record(call);
                }
                const MLShape shape =
                    options.shape.value_or(MLShape{1, bucket + queries, options.vocabularySize});
                auto logits = features::outputArray(shape, options.outputType, options.padded);
                // With a custom shape the indices below might not fit, so the array stays as it
                // was created.
                if (!options.shape) {
                    for (std::int64_t p = 0; p < bucket + queries; ++p) {
                        // The first four positions have no frame behind them and report 0;
                        // position 4 reports the first value of frame 0.
                        const PositionView view{
                            p, call.language, call.textNorm, call.speechLength,
                            p < queries
                                ? 0.0f
                                : static_cast<float>(frames->value(MLShape{0, p - queries, 0}))};
                        const int token = options.token ? options.token(view) : 0;
                        // A token outside the vocabulary, such as -1, leaves the whole row
                        // unmarked. Without a callback, token 0 is marked.
                        if (token >= 0 && token < options.vocabularySize) {
                            logits->setValue(MLShape{0, p, token}, 1.0);
                        }
                    }
                }
                return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(logits)}};
            }};
}

}  // namespace testsupport::sensevoice
