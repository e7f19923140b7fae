/*
 * Builds an encoder and a decoder for tests, each pairing a declared tensor contract with a
 * function that answers predictions. The encoder puts the feature length in the first value it
 * returns, and the decoder logs the first value of the encoder states it is fed, so a test can
 * follow one pass into the next. The decoder function keeps no history of its own: each step
 * copies the given caches, writes the token into them and reads the past back, so history survives
 * only if the caller feeds the returned caches into the next step.
 */
#include "TestSupport/ScriptedCohereModels.h"

#include <cstring>
#include <string>

namespace testsupport::cohere {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;

// The third dimension is the position axis, so a step's position must stay below 108, the same
// width as the full attention mask.
const MLShape cacheShape{1, 8, 108, 128};

std::string cacheName(char kind, int layer) {
    return std::string(1, kind) + "_cache_" + std::to_string(layer);
}

// Counts exact matches only. The value −10000 is representable in both float16 and float32, so the
// comparison holds for either mask type, while another large negative number would count as
// unmasked.
std::int64_t maskedCount(const MLMultiArray& mask) {
    std::int64_t masked = 0;
    for (std::int64_t i = 0; i < mask.count(); ++i) {
        masked += mask.value(i) == -10000.0 ? 1 : 0;
    }
    return masked;
}

}  // namespace

ProgrammaticModel scriptedCohereEncoder(EncoderOptions options) {
    const char* outputName = options.output ? "hidden_states" : "encoder_output";
    return {
        MLModelDescription::withFeatures(
            {MLFeatureDescription::multiArray("input_features", MLMultiArrayDataType::float32,
                                              {1, 128, 3500}),
             MLFeatureDescription::multiArray("feature_length", MLMultiArrayDataType::int32, {1})},
            {MLFeatureDescription::multiArray(outputName, MLMultiArrayDataType::float32, {})}),
        [options, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
            if (options.onEncode) {
                options.onEncode();
            }
            const double length = input.featureValue("feature_length")->multiArrayValue()->value(0);
            // An override replaces the whole shape, so sequenceLength then has no effect.
            auto hidden =
                MLMultiArray::make(options.shape.value_or(MLShape{1, options.sequenceLength, 1280}),
                                   MLMultiArrayDataType::float32);
            // An override such as [1, 0, 1280] has no element 0 to write to.
            if (hidden->count() > 0) {
                hidden->setValue(std::int64_t{0}, length);
            }
            return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(hidden)}};
        }};
}

ProgrammaticModel scriptedCohereDecoder(DecoderOptions options) {
    // With no cache type, the feature carries a name and a kind but no shape or element type,
    // which lets a test present a model that does not say what its caches hold.
    const auto cacheFeature = [&](const std::string& name) {
        if (!options.cacheType) {
            MLFeatureDescription feature;
            feature.name = name;
            feature.type = MLFeatureType::multiArray;
            return feature;
        }
        return MLFeatureDescription::multiArray(name, *options.cacheType, cacheShape);
    };
    const auto any = [](const std::string& name, MLMultiArrayDataType type) {
        return MLFeatureDescription::multiArray(name, type, {});
    };
    // Only the cache inputs lose their type when none is set; the masks and the updated caches are
    // then declared as float16.
    const auto type = options.cacheType.value_or(MLMultiArrayDataType::float16);
    auto attention = MLFeatureDescription::multiArray("attention_mask", type, {1, 1, 1, 108});
    // The flexible mask defaults to a single position, and only its last dimension may vary, from
    // 1 to 108.
    if (!options.staticMask) {
        attention.multiArrayConstraint->shape = {1, 1, 1, 1};
        attention.multiArrayConstraint->shapeConstraint.type =
            platform::ml::MLShapeConstraintType::range;
        attention.multiArrayConstraint->shapeConstraint.sizeRangeForDimension = {
            {1, 1}, {1, 1}, {1, 1}, {1, 108}};
    }
    std::vector<MLFeatureDescription> inputs = {
        MLFeatureDescription::multiArray("input_id", MLMultiArrayDataType::int32, {1, 1}),
        MLFeatureDescription::multiArray("position_id", MLMultiArrayDataType::int32, {1, 1}),
        any("encoder_hidden_states", MLMultiArrayDataType::float32),
        any("cross_attention_mask", type), attention};
    std::vector<MLFeatureDescription> declared;
    declared.push_back(any(options.logits ? "logits" : "scores", MLMultiArrayDataType::float32));
    for (int layer = 0; layer < 8; ++layer) {
        for (const char kind : {'k', 'v'}) {
            inputs.push_back(cacheFeature(cacheName(kind, layer)));
            // Only the key cache of the chosen layer is dropped; its value cache stays. The
            // prediction function repeats this test so that what it returns matches what is
            // declared here.
            if (!(kind == 'k' && options.missingCacheLayer == layer)) {
                declared.push_back(any(cacheName(kind, layer) + "_out", type));
            }
        }
    }
    return {
        MLModelDescription::withFeatures(std::move(inputs), std::move(declared)),
        [options, type](const MLFeatureProvider& input, platform::ml::MLState*) {
            const auto scalar = [&](const char* name) {
                return static_cast<std::int64_t>(
                    input.featureValue(name)->multiArrayValue()->value(std::int64_t{0}));
            };
            const std::int64_t token = scalar("input_id");
            const std::int64_t position = scalar("position_id");
            if (options.onStep) {
                options.onStep(position);
            }
            MLFeatureDictionary outputs;
            // The cache type set here is provisional: each cache visited below overwrites it with
            // the type actually given, so the last one visited decides what is logged.
            DecoderStep step{token, position, {}, {}, 0, 0, type, 0};
            for (int layer = 0; layer < 8; ++layer) {
                for (const char kind : {'k', 'v'}) {
                    if (kind == 'k' && options.missingCacheLayer == layer) {
                        continue;
                    }
                    const auto given =
                        input.featureValue(cacheName(kind, layer))->multiArrayValue();
                    step.cacheType = given->dataType();
                    auto updated = MLMultiArray::make(options.cacheOutputShape.value_or(cacheShape),
                                                      given->dataType());
                    // A raw byte copy is valid only when both arrays have the same layout. The
                    // element type already agrees, because the new array is made with the type of
                    // the given one.
                    if (given->isContiguous() && given->shape() == updated->shape()) {
                        std::memcpy(updated->dataPointer(), given->dataPointer(),
                                    updated->storageByteCount());
                    }
                    // Token 7 at position 3 lands in element (0, 0, 3, 0) of every returned cache.
                    // The ids pass through the cache type, and float16 holds whole numbers exactly
                    // only up to 2048, so scripted ids should stay within that. A custom output
                    // shape may lack these elements, so nothing is written to it.
                    if (!options.cacheOutputShape) {
                        updated->setValue(MLShape{0, 0, position, 0}, static_cast<double>(token));
                        updated->setValue(MLShape{0, 0, position, 1}, 1.0);
                    }
                    if (kind == 'k' && layer == 0) {
                        // Runs after the write above, so the current token comes last. The history
                        // stays empty with a custom output shape, and also when layer 0 is the
                        // missing one, since its key cache is skipped before this point.
                        for (std::int64_t p = 0; p <= position && !options.cacheOutputShape; ++p) {
                            step.history.push_back(
                                static_cast<int>(updated->value(MLShape{0, 0, p, 0})));
                        }
                    }
                    outputs.emplace(cacheName(kind, layer) + "_out",
                                    MLFeatureValue::fromMultiArray(updated));
                }
            }
            const auto selfMask = input.featureValue("attention_mask")->multiArrayValue();
            step.selfMaskShape = selfMask->shape();
            step.selfMasked = maskedCount(*selfMask);
            step.crossMasked =
                maskedCount(*input.featureValue("cross_attention_mask")->multiArrayValue());
            step.hiddenFirst = static_cast<float>(input.featureValue("encoder_hidden_states")
                                                      ->multiArrayValue()
                                                      ->value(std::int64_t{0}));
            std::vector<float> scores(static_cast<std::size_t>(options.vocabularySize), 0.0f);
            // The script's vector replaces the default one whole, so its length, not
            // vocabularySize, sets the size of the logits.
            if (options.scores) {
                scores = options.scores(position, step.history);
            } else if (20 + position < options.vocabularySize) {
                // Position 3 favours id 23. With the default vocabulary of 64, position 43 is the
                // last to get a 1 (id 63); later steps score 0 everywhere.
                scores[static_cast<std::size_t>(20 + position)] = 1.0f;
            }
            auto logits = MLMultiArray::make({static_cast<std::int64_t>(scores.size())},
                                             MLMultiArrayDataType::float32);
            std::copy(scores.begin(), scores.end(), logits->data<float>());
            outputs.emplace(options.logits ? "logits" : "scores",
                            MLFeatureValue::fromMultiArray(logits));
            // Recorded last because the step is moved away here, after the script has read its
            // history. A step whose script throws therefore leaves no entry.
            if (options.log) {
                options.log->record(std::move(step));
            }
            return outputs;
        }};
}

}  // namespace testsupport::cohere
