/*
 * Scripts the four models of a speech recognizer so that values planted in one stage can be
 * recognized in the next. The window's first sample travels from the audio through features,
 * encoder frames and decoder rows to the projection, which uses it with the step and the previous
 * token to choose a token. Each factory copies the script into its closure, so later changes to
 * the caller's script have no effect, while the log is shared through its pointer. The slots one
 * stage writes are the slots the next reads, so they must be changed together.
 */
#include "TestSupport/ScriptedCanaryModels.h"

#include <cmath>
#include <limits>
#include <string>

namespace testsupport::canary {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;

constexpr std::int64_t hiddenSize = 1024;
constexpr std::int64_t frames = 188;

// The empty shape leaves the array's dimensions undeclared, so tests can vary what is passed or
// returned.
MLFeatureDescription any(const char* name, MLMultiArrayDataType type) {
    return MLFeatureDescription::multiArray(name, type, {});
}

// The provider must hold an array under `name`.
std::shared_ptr<MLMultiArray> input(const MLFeatureProvider& provider, const char* name) {
    return provider.featureValue(name)->multiArrayValue();
}

// For a mask of zeros and ones this is the number of positions switched on: ten ones give 10.
double sum(const MLMultiArray& array) {
    double total = 0;
    for (std::int64_t i = 0; i < array.count(); ++i) {
        total += array.value(i);
    }
    return total;
}

MLFeatureDictionary outputs(
    std::initializer_list<std::pair<const char*, std::shared_ptr<MLMultiArray>>> arrays) {
    MLFeatureDictionary dictionary;
    for (const auto& [name, array] : arrays) {
        dictionary.emplace(name, MLFeatureValue::fromMultiArray(array));
    }
    return dictionary;
}

}  // namespace

// The lock lets models log from several threads; entries keep the order in which they were added.
void CanaryLog::add(const char* what, std::vector<double> values) {
    std::lock_guard lock(mutex_);
    entries_.emplace_back(what, std::move(values));
}

// Compares names by content and returns copies in the order of the calls, or an empty list if
// nothing was logged under `what`.
std::vector<std::vector<double>> CanaryLog::of(const char* what) const {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<double>> found;
    for (const auto& [name, values] : entries_) {
        if (name == what) {
            found.push_back(values);
        }
    }
    return found;
}

ProgrammaticModel scriptedCanaryPreprocessor(const CanaryScript& script) {
    // With `processed` off the same array is returned under another name, so a caller looking for
    // "processed" doesn't find it.
    const char* name = script.processed ? "processed" : "features";
    return {
        MLModelDescription::withFeatures(
            {MLFeatureDescription::multiArray("audio_signal", MLMultiArrayDataType::float32,
                                              {1, 240000}),
             MLFeatureDescription::multiArray("audio_length", MLMultiArrayDataType::int32, {1})},
            {any(name, MLMultiArrayDataType::float32),
             any("processed_length", MLMultiArrayDataType::float32)}),
        [script, name](const MLFeatureProvider& provider, platform::ml::MLState*) {
            const auto signal = input(provider, "audio_signal");
            const double length = input(provider, "audio_length")->value(std::int64_t{0});
            if (script.log) {
                script.log->add("preprocessor", {length, signal->value(std::int64_t{0})});
            }
            auto processed = MLMultiArray::make({1, 128, 1501}, MLMultiArrayDataType::float32);
            // Flat elements 0 and 1 are the first two values of the first row. An audio length of
            // 16000 and a first sample of 0.5 are stored as 16000 and 0.5; the encoder picks up
            // element 1.
            processed->setValue(std::int64_t{0}, length);
            processed->setValue(std::int64_t{1}, signal->value(std::int64_t{0}));
            auto processedLength = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
            // An unset length becomes NaN instead of a missing output, which gives callers a
            // length that is not a number to deal with.
            processedLength->setValue(std::int64_t{0},
                                      script.processedLength.value_or(std::nan("")));
            return outputs({{name, processed}, {"processed_length", processedLength}});
        }};
}

ProgrammaticModel scriptedCanaryEncoder(const CanaryScript& script) {
    std::vector<MLFeatureDescription> outputNames{
        any(script.encoder ? "encoder" : "hidden", script.outputType)};
    // This condition must match the one in the closure below, so that the output is declared
    // exactly when it is returned.
    if (script.encoderLength) {
        outputNames.push_back(any("encoder_length", MLMultiArrayDataType::float32));
    }
    return {
        MLModelDescription::withFeatures(
            {any("features", MLMultiArrayDataType::float32),
             MLFeatureDescription::multiArray("features_length", MLMultiArrayDataType::int32, {1})},
            std::move(outputNames)),
        [script](const MLFeatureProvider& provider, platform::ml::MLState*) {
            const auto features = input(provider, "features");
            // Element 1 is where the preprocessor put the window's first sample.
            const double window = features->value(std::int64_t{1});
            if (script.log) {
                script.log->add("encoder",
                                {input(provider, "features_length")->value(std::int64_t{0})});
            }
            const MLShape shape = script.encoderShape.value_or(MLShape{1, hiddenSize, frames});
            std::shared_ptr<MLMultiArray> encoded;
            if (script.transposedEncoder) {
                // Frame-first memory behind a hidden-first shape.
                const auto storage = MLMultiArray::make({1, shape[2], shape[1]}, script.outputType);
                // The strides place hidden value h of frame t at h + t * shape[1], so with 1024
                // hidden values, value 1 of frame 2 is at 2049. A caller that ignores strides
                // would read the wrong elements. The array only wraps the memory, and the
                // deleter's captured `storage` keeps that memory alive. This branch needs a shape
                // of three dimensions.
                encoded =
                    MLMultiArray::wrapping(storage->dataPointer(), shape, script.outputType,
                                           {shape[1] * shape[2], 1, shape[1]}, [storage](void*) {});
            } else {
                encoded = MLMultiArray::make(shape, script.outputType);
            }
            // An overriding shape of another rank has no such indices, so its values are not set.
            if (shape.size() == 3) {
                for (std::int64_t t = 0; t < shape[2]; ++t) {
                    encoded->setValue(MLShape{0, 0, t}, window);
                    // Hidden value 1 carries the frame index, provided the overriding shape has
                    // room for it.
                    if (shape[1] > 1) {
                        encoded->setValue(MLShape{0, 1, t}, static_cast<double>(t));
                    }
                }
            }
            MLFeatureDictionary dictionary{
                {script.encoder ? "encoder" : "hidden", MLFeatureValue::fromMultiArray(encoded)}};
            if (script.encoderLength) {
                auto length = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
                length->setValue(std::int64_t{0}, *script.encoderLength);
                dictionary.emplace("encoder_length", MLFeatureValue::fromMultiArray(length));
            }
            return dictionary;
        }};
}

ProgrammaticModel scriptedCanaryDecoder(const CanaryScript& script) {
    auto ids = MLFeatureDescription::multiArray("input_ids", MLMultiArrayDataType::int32,
                                                {1, script.sequenceLength.value_or(0)});
    // The zero used above is just a placeholder; clearing the shape leaves "input_ids" declared
    // without one.
    if (!script.sequenceLength) {
        ids.multiArrayConstraint->shape.clear();
    }
    return {MLModelDescription::withFeatures(
                {ids, any("decoder_mask", MLMultiArrayDataType::float32),
                 MLFeatureDescription::multiArray(
                     "encoder_embeddings", MLMultiArrayDataType::float32, {1, frames, hiddenSize}),
                 MLFeatureDescription::multiArray("encoder_mask", MLMultiArrayDataType::float32,
                                                  {1, frames})},
                {any(script.decoder ? "decoder" : "states", script.outputType)}),
            [script](const MLFeatureProvider& provider, platform::ml::MLState*) {
                const auto tokens = input(provider, "input_ids");
                // The length comes from the tokens actually passed, so the model works whether or
                // not a length was declared.
                const std::int64_t length = tokens->shape()[1];
                const double decoderMask = sum(*input(provider, "decoder_mask"));
                const double encoderMask = sum(*input(provider, "encoder_mask"));
                const auto context = input(provider, "encoder_embeddings");
                if (script.log) {
                    // Frame 5's hidden value 1 is logged because the encoder stored the frame
                    // index there. It reads 5 when the encoder's frames arrive in order and
                    // frame-first, and something else if the two axes were mixed up.
                    script.log->add("decoder", {static_cast<double>(length), decoderMask,
                                                encoderMask, context->value(MLShape{0, 5, 1})});
                }
                auto states =
                    MLMultiArray::make(script.decoderShape.value_or(MLShape{1, length, hiddenSize}),
                                       script.outputType);
                // Rows are filled only in the default shape, as an overriding one may lack these
                // indices. Slots 0, 1 and 4 of a row are what the projection reads; the mask sums
                // in 2 and 3 let a test check the masks.
                if (!script.decoderShape) {
                    for (std::int64_t i = 0; i < length; ++i) {
                        states->setValue(MLShape{0, i, 0}, tokens->value(MLShape{0, i}));
                        states->setValue(MLShape{0, i, 1}, static_cast<double>(i));
                        states->setValue(MLShape{0, i, 2}, decoderMask);
                        states->setValue(MLShape{0, i, 3}, encoderMask);
                        states->setValue(MLShape{0, i, 4}, context->value(MLShape{0, 0, 0}));
                    }
                }
                return MLFeatureDictionary{{script.decoder ? "decoder" : "states",
                                            MLFeatureValue::fromMultiArray(states)}};
            }};
}

ProgrammaticModel scriptedCanaryProjection(const CanaryScript& script, std::int64_t promptLength) {
    return {MLModelDescription::withFeatures(
                {MLFeatureDescription::multiArray("hidden", MLMultiArrayDataType::float32,
                                                  {1, hiddenSize})},
                {any(script.logits ? "logits" : "scores", script.outputType)}),
            [script, promptLength](const MLFeatureProvider& provider, platform::ml::MLState*) {
                const auto hidden = input(provider, "hidden");
                const auto previous = static_cast<std::int64_t>(hidden->value(std::int64_t{0}));
                // Slot 1 holds the row's position. With a prompt of 10 tokens, the last prompt row
                // is position 9 and gives step 9 + 1 - 10 = 0, and the next row gives step 1. Rows
                // earlier in the prompt give negative steps.
                const auto step =
                    static_cast<std::int64_t>(hidden->value(std::int64_t{1})) + 1 - promptLength;
                const auto window = static_cast<float>(hidden->value(std::int64_t{4}));
                auto logits = MLMultiArray::make(
                    script.logitsShape.value_or(MLShape{1, script.vocabularySize}),
                    script.outputType);
                // This case comes first, so it overrides the token choice and also fills a custom
                // shape.
                if (script.nanLogits) {
                    for (std::int64_t i = 0; i < logits->count(); ++i) {
                        logits->setValue(i, std::numeric_limits<double>::quiet_NaN());
                    }
                } else if (!script.logitsShape) {
                    // Without a token function every step picks token 3.
                    const int token = script.token ? script.token(window, step, previous) : 3;
                    // A token outside the vocabulary, such as -1, raises no score, so a script can
                    // produce a step without a winner.
                    if (token >= 0 && token < script.vocabularySize) {
                        logits->setValue(token, 1.0);
                    }
                }
                return MLFeatureDictionary{
                    {script.logits ? "logits" : "scores", MLFeatureValue::fromMultiArray(logits)}};
            }};
}

}  // namespace testsupport::canary
