#include "TestSupport/ScriptedMultilingualModels.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <stdexcept>

#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/OmittedOutputs.h"
#include "TestSupport/ScriptedStreamingModels.h"

namespace testsupport::multilingual {

namespace {

using parakeet::floatArray;
using parakeet::inputArray;
using parakeet::intArray;
using parakeet::predictionWidth;
using parakeet::scalarInt32;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;

// Encoder features, as the frame encoding of the header describes them.
enum Feature { frameIndex = 0, frameCount = 1, loudness = 2, depth = 3, prompt = 4 };
// Must match the number of Feature entries: the encoder writes this many values per frame, the
// batched joint copies this many, and queryOf ignores a frame input with fewer elements.
constexpr int encodedFeatures = 5;

MLFeatureValue arrayValue(std::shared_ptr<MLMultiArray> array) {
    return MLFeatureValue::fromMultiArray(std::move(array));
}

// The loudest mel value of each encoder frame's own 8 columns, behind the carried ones.
// A [1, bands, columns] array's values, band by band.
std::vector<float> floatsOf(const MLMultiArray& mel) {
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(mel.count()));
    // Bands form the outer loop, so the values of one band stay adjacent: with 121 columns, band 2
    // of column 5 lands at 2 × 121 + 5 = 247. Only index 0 of the first dimension is read.
    for (std::int64_t band = 0; band < mel.shape()[1]; ++band) {
        for (std::int64_t column = 0; column < mel.shape()[2]; ++column) {
            values.push_back(static_cast<float>(mel.value(MLShape{0, band, column})));
        }
    }
    return values;
}

// Finds the peak over all bands for each encoder frame. With 121 columns and 14 frames, 121 - 8 ×
// 14 = 9 columns are carried, so frame 0 covers columns 9 to 16 and frame 13 covers columns 113 to
// 120.
std::vector<float> frameLoudness(const MLMultiArray& mel, int frames) {
    const std::int64_t bands = mel.shape()[1];
    const std::int64_t columns = mel.shape()[2];
    const std::int64_t carried = std::max<std::int64_t>(0, columns - 8 * frames);
    // Starts far below zero so that a frame whose mel values are all negative still reports its
    // own peak. A frame that gets no columns keeps this value.
    std::vector<float> loudest(static_cast<std::size_t>(frames), -1e30f);
    for (int t = 0; t < frames; ++t) {
        // The upper bound is clamped because a mel with fewer than 8 × frames columns has nothing
        // carried and runs out before the last frame does.
        for (std::int64_t c = carried + 8 * t; c < std::min(columns, carried + 8 * t + 8); ++c) {
            for (std::int64_t band = 0; band < bands; ++band) {
                loudest[static_cast<std::size_t>(t)] =
                    std::max(loudest[static_cast<std::size_t>(t)],
                             static_cast<float>(mel.value(MLShape{0, band, c})));
            }
        }
    }
    return loudest;
}

// What a decode model's frame input and state say, in the header's encoding.
JointQuery queryOf(const MLMultiArray* frame, int lastToken, int predictionSteps, int callIndex) {
    JointQuery query{.frame = -1,
                     .lastToken = lastToken,
                     .predictionSteps = predictionSteps,
                     .callIndex = callIndex};
    // The bare prediction network passes no frame and keeps frame at -1, as does an input of fewer
    // than five elements. Flat indices reach the features in both declared layouts, [1,
    // encoderDim, 1] and [1, 1, 640], because only one dimension is longer than 1.
    if (frame && frame->count() >= encodedFeatures) {
        query.frame = static_cast<int>(frame->value(frameIndex));
        query.validFrames = static_cast<int>(frame->value(frameCount));
        query.level = static_cast<float>(frame->value(loudness));
        query.window = static_cast<int>(frame->value(depth));
        query.prompt = static_cast<int>(frame->value(prompt));
    }
    return query;
}

// Resolved once, when a model is built, so the handlers can call the script without testing it.
// The fallback holds the blank id by value and does not depend on the geometry outliving the call.
JointScript scriptOrBlank(const DecodeModelOptions& options, int blank) {
    if (options.script) {
        return options.script;
    }
    return [blank](const JointQuery&) { return JointAnswer{.token = blank}; };
}

// The handlers call this before anything else, so a model set to fail throws without counting the
// call or logging it.
void failWhenAsked(bool fails) {
    if (fails) {
        throw std::runtime_error("scripted model failure");
    }
}

MLShape stateShape(const MultilingualGeometry& geometry) {
    return {geometry.decoderLayers, 1, predictionWidth};
}

// Shared by the bare decoder and the fused steps, so both take the same token and state inputs.
// Their handlers read "token" and "h_in"; the other two are there for the contract.
std::vector<MLFeatureDescription> stepInputs(const MultilingualGeometry& geometry) {
    return {intArray("token", {1, 1}), intArray("token_length", {1}),
            floatArray("h_in", stateShape(geometry)), floatArray("c_in", stateShape(geometry))};
}

// "h_out" is "h_in" plus one everywhere, "c_out" holds the token fed.
MLFeatureDictionary advancedState(const MLFeatureProvider& input, int token) {
    // The new state goes into fresh arrays and the fed one is left as it was. A caller that drops
    // a step and feeds its old state again therefore sees the same step count, while one that
    // feeds "h_out" back sees 1, 2, 3 from a zeroed state.
    const auto hiddenIn = inputArray(input, "h_in");
    auto hiddenOut = MLMultiArray::make(hiddenIn->shape(), MLMultiArrayDataType::float32);
    auto cellOut = MLMultiArray::make(hiddenIn->shape(), MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < hiddenOut->count(); ++i) {
        hiddenOut->setValue(i, hiddenIn->value(i) + 1);
        cellOut->setValue(i, token);
    }
    return {{"h_out", arrayValue(hiddenOut)}, {"c_out", arrayValue(cellOut)}};
}

// The query of a fused step: the token fed and the state's steps after it.
JointQuery stepQuery(const MLFeatureProvider& input, const std::string& frameInput, int callIndex) {
    // The plus one counts the step being run, so a zeroed state gives predictionSteps 1. The
    // separate decoder writes the same number into its projection, which is what makes fused and
    // split paths ask the script identical questions.
    return queryOf(inputArray(input, frameInput).get(),
                   static_cast<int>(inputArray(input, "token")->value(0)),
                   static_cast<int>(inputArray(input, "h_in")->value(0)) + 1, callIndex);
}

std::shared_ptr<MLMultiArray> logitsFor(int token, int classes, MLShape shape,
                                        MLMultiArrayDataType type = MLMultiArrayDataType::float32) {
    auto logits = MLMultiArray::make(std::move(shape), type);
    // An answer outside the classes, such as -1, sets no peak at all. The flat index is the class
    // index because the class dimension is the only one longer than 1 in the shapes passed here.
    if (token >= 0 && token < classes) {
        logits->setValue(token, 1.0);
    }
    return logits;
}

// Does nothing without a log. The joints and fused steps call it before they run the script, so a
// query is logged even when the script throws.
void record(const DecodeModelOptions& options, const std::string& model, const JointQuery& query) {
    if (options.log) {
        options.log->record({.model = model, .query = query});
    }
}

// A fused prediction and joint step over `frameInput`, answering the script's token as
// "logits" or, for the arg-max network, as "token_id".
ProgrammaticModel scriptedFusedStep(const MultilingualGeometry& geometry,
                                    DecodeModelOptions options, const std::string& model,
                                    MLFeatureDescription frameInput, bool argmax) {
    // The blank is the last class: blank 16 gives 17 classes, with ids 0 to 16.
    const int classes = geometry.blank + 1;
    auto inputs = stepInputs(geometry);
    // Copied rather than moved, because the handler's capture below still reads the name of
    // frameInput.
    inputs.push_back(frameInput);
    std::vector<MLFeatureDescription> outputs = {
        argmax ? intArray("token_id", {1, 1, 1}) : floatArray("logits", {1, 1, 1, classes}),
        floatArray("h_out", stateShape(geometry)), floatArray("c_out", stateShape(geometry))};
    // The handler outlives this call, so it captures copies and not the geometry reference. The
    // counter is shared and atomic, so copies of the handler and concurrent calls draw distinct
    // indices, starting at 0.
    return {
        MLModelDescription::withFeatures(
            std::move(inputs), declaredExcept(std::move(outputs), options.omittedOutputs)),
        [options, model, classes, argmax, script = scriptOrBlank(options, geometry.blank),
         frameName = frameInput.name,
         calls = std::make_shared<std::atomic<int>>(0)](const MLFeatureProvider& input, MLState*) {
            failWhenAsked(options.fails);
            const JointQuery query = stepQuery(input, frameName, calls->fetch_add(1));
            record(options, model, query);
            const int token = script(query).token;
            // The state advances with the token that was fed, not with the script's answer; the
            // answer reaches the state only when the caller feeds it in a later step.
            MLFeatureDictionary result = advancedState(input, query.lastToken);
            // The id goes out exactly as the script gave it, whereas the logits branch drops an id
            // outside the classes.
            if (argmax) {
                result.emplace("token_id", arrayValue(scalarInt32(token, {1, 1, 1})));
            } else {
                result.emplace("logits", arrayValue(logitsFor(token, classes, {1, 1, 1, classes})));
            }
            // The same set of names filters the declaration above and this answer, so the model
            // never returns an output that it was told to leave undeclared.
            return answeredExcept(std::move(result), options.omittedOutputs);
        }};
}

// Joins with a separator before each element but the first: {1, 2, 4, 8} gives "[1, 2, 4, 8]" and
// an empty vector gives "[]".
std::string jsonArray(const std::vector<std::int64_t>& values) {
    std::string json = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        json += (i > 0 ? ", " : "") + std::to_string(values[i]);
    }
    return json + "]";
}

}  // namespace

// Fields not named here keep their defaults, so the mel sizes, the 14 encoder frames and the 2
// decoder layers are the same as in the small geometry.
MultilingualGeometry realGeometry() {
    return {.encoderDim = 1024,
            .cacheChannelShape = {1, 24, 56, 1024},
            .cacheTimeShape = {1, 24, 1024, 8},
            .blank = 13087};
}

ProgrammaticModel scriptedMultilingualEncoder(const MultilingualGeometry& geometry,
                                              EncoderOptions options) {
    const MLShape encodedShape = {1, geometry.encoderDim, geometry.encoderFrames};
    std::vector<MLFeatureDescription> inputs = {
        floatArray("mel", {1, geometry.melFeatures, geometry.totalMelFrames}),
        intArray("mel_length", {1}), intArray("cache_len", {1}), intArray("prompt_id", {1})};
    std::vector<MLFeatureDescription> outputs = {floatArray("encoded", encodedShape),
                                                 intArray("cache_len_out", {1})};
    std::vector<MLFeatureDescription> states;
    // The two caches are declared either as model state or as input and output pairs, never both.
    // "cache_len" stays an input and "cache_len_out" an output in both forms, so the caller
    // carries the depth itself.
    if (options.stateful) {
        states = {MLFeatureDescription::state("cache_channel", MLMultiArrayDataType::float32,
                                              geometry.cacheChannelShape),
                  MLFeatureDescription::state("cache_time", MLMultiArrayDataType::float32,
                                              geometry.cacheTimeShape)};
    } else {
        inputs.push_back(floatArray("cache_channel", geometry.cacheChannelShape));
        inputs.push_back(floatArray("cache_time", geometry.cacheTimeShape));
        outputs.push_back(floatArray("cache_channel_out", geometry.cacheChannelShape));
        outputs.push_back(floatArray("cache_time_out", geometry.cacheTimeShape));
    }
    if (options.projected) {
        outputs.push_back(floatArray("encoder_proj", {1, geometry.encoderFrames, predictionWidth}));
    }
    return {
        MLModelDescription::withFeatures(std::move(inputs),
                                         declaredExcept(std::move(outputs), options.omittedOutputs),
                                         std::move(states)),
        [geometry, options, encodedShape, failedOnce = std::make_shared<std::atomic<bool>>(false)](
            const MLFeatureProvider& input, MLState* state) {
            failWhenAsked(options.fails);
            // Runs before the gate and before the one-shot failure, so it also fires for a
            // prediction that is then held or throws.
            if (options.onPrediction) {
                options.onPrediction();
            }
            const auto mel = inputArray(input, "mel");
            // Zeroed caches go with a fed "cache_len" of 1, which is window 0. The answer adds
            // one, so feeding it back gives window 1 on the next chunk.
            const int window = static_cast<int>(inputArray(input, "cache_len")->value(0)) - 1;
            // The wait comes before logging, so a prediction held here does not yet show in the
            // encoder's log.
            if (options.gate && window == options.gatedWindow) {
                options.gate->pass();
            }
            // An unset window compares unequal to every int, and the exchange runs only when the
            // window matches, so other windows do not use up the failure. The first match reads
            // false and throws before it is logged; a retry reads true and goes on.
            failWhenAsked(options.failsOnceAtWindow == window && !failedOnce->exchange(true));
            const int promptId = static_cast<int>(inputArray(input, "prompt_id")->value(0));
            const bool cachesFed = input.featureValue("cache_channel").has_value();
            // The source is chosen by whether a state was passed in, not by options.stateful.
            // Without a state, "cache_time" has to be among the inputs.
            const auto timeCache =
                state ? state->multiArray("cache_time") : inputArray(input, "cache_time");
            // Read before the state's array is overwritten below, so the log shows the depth this
            // call started from.
            const double timeDepth = timeCache->value(0);
            if (options.log) {
                options.log->record({.window = window,
                                     .prompt = promptId,
                                     .melShape = mel->shape(),
                                     .mel = floatsOf(*mel),
                                     .melLength = static_cast<std::int64_t>(
                                         inputArray(input, "mel_length")->value(0)),
                                     .timeCache = timeDepth,
                                     .cachesFed = cachesFed,
                                     .withState = state != nullptr});
            }
            const int frames = geometry.encoderFrames;
            const std::vector<float> levels = frameLoudness(*mel, frames);
            auto encoded = MLMultiArray::make(encodedShape, MLMultiArrayDataType::float32);
            auto projected =
                MLMultiArray::make({1, frames, predictionWidth}, MLMultiArrayDataType::float32);
            // For frame 3 of a 14-frame chunk in window 1 with prompt 101, the features are 3, 14,
            // the frame's peak, 1 and 101. The two outputs hold them transposed: "encoded" is
            // indexed feature then frame, "encoder_proj" frame then feature.
            for (int t = 0; t < frames; ++t) {
                const double features[encodedFeatures] = {
                    static_cast<double>(t), static_cast<double>(frames),
                    levels[static_cast<std::size_t>(t)], static_cast<double>(window),
                    static_cast<double>(promptId)};
                // The second bound keeps a geometry with encoderDim below 5 from writing past
                // "encoded"; it shortens the projected row as well.
                for (int f = 0; f < encodedFeatures && f < geometry.encoderDim; ++f) {
                    encoded->setValue(MLShape{0, f, t}, features[f]);
                    projected->setValue(MLShape{0, t, f}, features[f]);
                }
            }
            // The depth goes out as window + 2, which is the fed "cache_len" plus one: feeding 3
            // means window 2 and returns 4.
            MLFeatureDictionary result = {
                {"encoded", arrayValue(encoded)},
                {"encoder_proj", arrayValue(projected)},
                {"cache_len_out", arrayValue(scalarInt32(window + 2))},
            };
            // With a state, the count is raised in the state's own array and no cache is returned.
            // Without one, a new array carries it, so the caller's input stays unchanged and the
            // same chunk can be run again from it.
            if (state) {
                timeCache->setValue(0, timeDepth + 1);
            } else {
                auto nextTime =
                    MLMultiArray::make(geometry.cacheTimeShape, MLMultiArrayDataType::float32);
                nextTime->setValue(0, timeDepth + 1);
                result.emplace("cache_time_out", arrayValue(nextTime));
                result.emplace("cache_channel_out", arrayValue(inputArray(input, "cache_channel")));
            }
            if (!options.projected) {
                result.erase("encoder_proj");
            }
            return answeredExcept(std::move(result), options.omittedOutputs);
        }};
}

ProgrammaticModel scriptedMultilingualDecoder(const MultilingualGeometry& geometry,
                                              DecodeModelOptions options) {
    return {MLModelDescription::withFeatures(
                stepInputs(geometry),
                declaredExcept({floatArray("decoder_out", {1, predictionWidth, 1}),
                                floatArray("h_out", stateShape(geometry)),
                                floatArray("c_out", stateShape(geometry))},
                               options.omittedOutputs)),
            [options, calls = std::make_shared<std::atomic<int>>(0)](const MLFeatureProvider& input,
                                                                     MLState*) {
                failWhenAsked(options.fails);
                // No frame is passed, so the logged query has frame -1.
                const JointQuery query = queryOf(
                    nullptr, static_cast<int>(inputArray(input, "token")->value(0)),
                    static_cast<int>(inputArray(input, "h_in")->value(0)) + 1, calls->fetch_add(1));
                record(options, "decoder", query);
                auto projection =
                    MLMultiArray::make({1, predictionWidth, 1}, MLMultiArrayDataType::float32);
                // These two elements are the only channel from the decoder to a separate joint.
                // Token 2 on a zeroed state gives 2 and 1, which the joint reads back as lastToken
                // 2 and predictionSteps 1. Changing their positions means changing both joint
                // handlers too.
                projection->setValue(0, query.lastToken);
                projection->setValue(1, query.predictionSteps);
                MLFeatureDictionary outputs = advancedState(input, query.lastToken);
                outputs.emplace("decoder_out", arrayValue(projection));
                return answeredExcept(std::move(outputs), options.omittedOutputs);
            }};
}

ProgrammaticModel scriptedMultilingualJoint(const MultilingualGeometry& geometry,
                                            DecodeModelOptions options) {
    const int classes = geometry.blank + 1;
    return {
        MLModelDescription::withFeatures(
            {floatArray("encoder", {1, geometry.encoderDim, 1}),
             floatArray("decoder", {1, predictionWidth, 1})},
            declaredExcept({floatArray("logits", {1, 1, 1, classes})}, options.omittedOutputs)),
        [options, classes, script = scriptOrBlank(options, geometry.blank),
         calls = std::make_shared<std::atomic<int>>(0)](const MLFeatureProvider& input, MLState*) {
            failWhenAsked(options.fails);
            const auto decoder = inputArray(input, "decoder");
            // The step count is taken as it stands, since the decoder has already added the
            // current step; adding one here would make this path disagree with the fused ones.
            const JointQuery query =
                queryOf(inputArray(input, "encoder").get(), static_cast<int>(decoder->value(0)),
                        static_cast<int>(decoder->value(1)), calls->fetch_add(1));
            record(options, "joint", query);
            return answeredExcept({{"logits", arrayValue(logitsFor(script(query).token, classes,
                                                                   {1, 1, 1, classes}))}},
                                  options.omittedOutputs);
        }};
}

ProgrammaticModel scriptedDecoderJoint(const MultilingualGeometry& geometry,
                                       DecodeModelOptions options) {
    return scriptedFusedStep(geometry, std::move(options), "decoder_joint",
                             floatArray("encoder", {1, geometry.encoderDim, 1}), false);
}

ProgrammaticModel scriptedDecoderJointArgmax(const MultilingualGeometry& geometry,
                                             DecodeModelOptions options) {
    return scriptedFusedStep(geometry, std::move(options), "decoder_joint_argmax",
                             floatArray("encoder", {1, geometry.encoderDim, 1}), true);
}

ProgrammaticModel scriptedDecoderJointNoEncProj(const MultilingualGeometry& geometry,
                                                DecodeModelOptions options) {
    return scriptedFusedStep(geometry, std::move(options), "decoder_joint_noencproj",
                             floatArray("encoder_proj", {1, 1, predictionWidth}), false);
}

ProgrammaticModel scriptedJointNoEncProjBatched(const MultilingualGeometry& geometry,
                                                MLShape projShape, DecodeModelOptions options,
                                                bool float16Logits) {
    const int classes = geometry.blank + 1;
    const auto logitsType =
        float16Logits ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32;
    // Only the declaration uses this: the second dimension of the projected shape, or 8 when the
    // shape has fewer than two dimensions.
    const std::int64_t declaredRows = projShape.size() >= 2 ? projShape[1] : 8;
    return {
        MLModelDescription::withFeatures(
            {floatArray("encoder_proj", projShape), floatArray("decoder", {1, predictionWidth, 1})},
            declaredExcept({MLFeatureDescription::multiArray("logits", logitsType,
                                                             {1, declaredRows, 1, classes})},
                           options.omittedOutputs)),
        [options, classes, logitsType, script = scriptOrBlank(options, geometry.blank),
         calls = std::make_shared<std::atomic<int>>(0)](const MLFeatureProvider& input, MLState*) {
            failWhenAsked(options.fails);
            const auto batch = inputArray(input, "encoder_proj");
            const auto decoder = inputArray(input, "decoder");
            // The row count comes from the batch actually fed, so the logits follow its size and
            // not the declared one.
            const std::int64_t rows = batch->shape()[1];
            // Drawn once, outside the loop, so all rows of one batch share a call index.
            const int call = calls->fetch_add(1);
            auto logits = MLMultiArray::make({1, rows, 1, classes}, logitsType);
            for (std::int64_t k = 0; k < rows; ++k) {
                // Each row is rebuilt as a single frame so that queryOf can read it by flat index.
                // Copying the encoded features is enough, as nothing else in the row is looked at,
                // and the full width passes queryOf's size check.
                auto row =
                    MLMultiArray::make({1, 1, predictionWidth}, MLMultiArrayDataType::float32);
                for (int f = 0; f < encodedFeatures; ++f) {
                    row->setValue(f, batch->value(MLShape{0, k, f}));
                }
                const JointQuery query = queryOf(row.get(), static_cast<int>(decoder->value(0)),
                                                 static_cast<int>(decoder->value(1)), call);
                record(options, "joint_noencproj_batched", query);
                const int token = script(query).token;
                // The same range rule as in logitsFor, but the peak needs the full index because
                // each row has its own set of classes.
                if (token >= 0 && token < classes) {
                    logits->setValue(MLShape{0, k, 0, token}, 1.0);
                }
            }
            return answeredExcept({{"logits", arrayValue(logits)}}, options.omittedOutputs);
        }};
}

std::string multilingualMetadataJson(const MultilingualGeometry& geometry,
                                     const std::map<std::string, int>& prompts,
                                     const std::vector<int>& langTagTokenIds) {
    std::string promptTable = "{";
    for (const auto& [language, id] : prompts) {
        // The opening brace alone has size 1, so the comma appears from the second entry on: auto
        // 101 and de 4 give {"auto": 101, "de": 4}. Names are inserted as they are and must not
        // need JSON escaping.
        promptTable +=
            (promptTable.size() > 1 ? ", \"" : "\"") + language + "\": " + std::to_string(id);
    }
    promptTable += "}";
    const std::vector<std::int64_t> tags(langTagTokenIds.begin(), langTagTokenIds.end());
    // Without an "auto" entry the default is still 101, whether or not the table holds that id.
    const auto defaultPrompt = prompts.contains("auto") ? prompts.at("auto") : 101;
    // The carried mel columns are derived from the two sizes, 121 - 112 = 9 by default. The
    // vocabulary size equals the blank index because the blank is not counted: with blank 16, ids
    // 0 to 15 are the vocabulary.
    return "{\"sample_rate\": 16000, \"mel_features\": " + std::to_string(geometry.melFeatures) +
           ", \"chunk_mel_frames\": " + std::to_string(geometry.chunkMelFrames) +
           ", \"pre_encode_cache\": " +
           std::to_string(geometry.totalMelFrames - geometry.chunkMelFrames) +
           ", \"total_mel_frames\": " + std::to_string(geometry.totalMelFrames) +
           ", \"vocab_size\": " + std::to_string(geometry.blank) +
           ", \"blank_idx\": " + std::to_string(geometry.blank) +
           ", \"encoder_dim\": " + std::to_string(geometry.encoderDim) +
           ", \"decoder_hidden\": " + std::to_string(predictionWidth) +
           ", \"decoder_layers\": " + std::to_string(geometry.decoderLayers) +
           ", \"cache_channel_shape\": " + jsonArray(geometry.cacheChannelShape) +
           ", \"cache_time_shape\": " + jsonArray(geometry.cacheTimeShape) +
           ", \"num_prompts\": 128, \"default_prompt_id\": " + std::to_string(defaultPrompt) +
           ", \"prompt_dictionary\": " + promptTable +
           ", \"lang_tag_token_ids\": " + jsonArray(tags) + "}";
}

std::map<int, std::string> defaultMultilingualVocabulary(int blank) {
    return {{0, "<unk>"},
            {bonjourToken, "\u2581bonjour"},
            {helloToken, "\u2581hello"},
            {3, "s"},
            {frTag, "<fr>"},
            {enTag, "<en>"},
            {deTag, "<de>"},
            {blank, "<blank>"}};
}

void writeMultilingualVariant(const std::filesystem::path& folder,
                              const MultilingualVariantOptions& options) {
    const MultilingualGeometry& geometry = options.geometry;
    // Gives each decode model its own copy of the shared options; the script is copied along and
    // the log pointer still leads to one log. A per-stem set of omitted outputs replaces the
    // shared set instead of adding to it.
    const auto decodeOptions = [&](const std::string& stem) {
        DecodeModelOptions chosen = options.decode;
        if (const auto omitted = options.omittedOutputs.find(stem);
            omitted != options.omittedOutputs.end()) {
            chosen.omittedOutputs = omitted->second;
        }
        // For decode models the `failing` set alone decides this, while the encoder also honours
        // the flag in its own options.
        chosen.fails = options.failing.contains(stem);
        return chosen;
    };
    const auto modelFor = [&](const std::string& stem) -> ProgrammaticModel {
        if (stem == "encoder") {
            EncoderOptions encoder = options.encoder;
            if (const auto omitted = options.omittedOutputs.find(stem);
                omitted != options.omittedOutputs.end()) {
                encoder.omittedOutputs = omitted->second;
            }
            encoder.fails = encoder.fails || options.failing.contains(stem);
            return scriptedMultilingualEncoder(geometry, encoder);
        }
        if (stem == "decoder") {
            return scriptedMultilingualDecoder(geometry, decodeOptions(stem));
        }
        if (stem == "joint") {
            return scriptedMultilingualJoint(geometry, decodeOptions(stem));
        }
        if (stem == "decoder_joint") {
            return scriptedDecoderJoint(geometry, decodeOptions(stem));
        }
        if (stem == "decoder_joint_argmax") {
            return scriptedDecoderJointArgmax(geometry, decodeOptions(stem));
        }
        if (stem == "decoder_joint_noencproj") {
            return scriptedDecoderJointNoEncProj(geometry, decodeOptions(stem));
        }
        if (stem == "joint_noencproj_batched") {
            return scriptedJointNoEncProjBatched(geometry, options.batchedProjShape,
                                                 decodeOptions(stem), options.batchedFloat16Logits);
        }
        // Models are built one at a time while the folder is being written, so an unknown stem
        // throws with the bundles of earlier stems, in alphabetical order, already in place and
        // the two JSON files not yet written.
        throw std::invalid_argument("no scripted multilingual model named " + stem);
    };
    // Comes first because opening a file stream does not create directories. An existing folder is
    // accepted.
    std::filesystem::create_directories(folder);
    for (const auto& [stem, form] : options.assets) {
        // The path keeps two folders with the same stem apart. It is used as spelled, so a
        // relative and an absolute path to one folder give different names.
        const std::string name = "multilingual:" + folder.string() + ":" + stem;
        platform::ml::registerProgrammaticModel(name, modelFor(stem));
        if (form == AssetForm::compiled) {
            platform::ml::writeProgrammaticModelFolder(folder / (stem + ".mlmodelc"), name);
        } else {
            platform::ml::writeProgrammaticModelSource(folder / (stem + ".mlpackage"), name);
        }
    }
    // Omitting a file only skips the write; one left in the folder by an earlier call stays there.
    if (!options.omittedFiles.contains("metadata.json")) {
        // Given metadata is written verbatim, so a test can supply malformed text. The temporary
        // stream closes at the end of the statement, which flushes the file before the function
        // goes on.
        std::ofstream(folder / "metadata.json") << options.metadata.value_or(
            multilingualMetadataJson(geometry, options.prompts, options.langTagTokenIds));
    }
    if (!options.omittedFiles.contains("tokenizer.json")) {
        streaming::writeVocabularyJson(
            folder / "tokenizer.json",
            options.vocabulary.value_or(defaultMultilingualVocabulary(geometry.blank)));
    }
}

}  // namespace testsupport::multilingual
