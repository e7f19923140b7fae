#include "TestSupport/ScriptedStreamingModels.h"

#include <algorithm>
#include <atomic>
#include <fstream>

#include "TestSupport/OmittedOutputs.h"

namespace testsupport::streaming {

namespace {

using parakeet::floatArray;
using parakeet::inputArray;
using parakeet::intArray;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// The end-of-utterance transducer's blank.
constexpr int eouBlank = 1026;

// The array must have at least three dimensions, since the column count is read from the third.
// With no columns the result is empty.
std::vector<float> bandZero(const MLMultiArray& array) {
    std::vector<float> values;
    for (std::int64_t c = 0; c < array.shape()[2]; ++c) {
        values.push_back(static_cast<float>(array.value(MLShape{0, 0, c})));
    }
    return values;
}

}  // namespace

ProgrammaticModel scriptedEouEncoderModel(EouEncoderOptions options) {
    const auto encodedType =
        options.float16 ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32;
    // The same shape and type go into the declaration and, by capture, into the array made at each
    // call, so the two agree.
    const MLShape encodedShape = options.rankTwo
                                     ? MLShape{options.hiddenSize, options.outputFrames}
                                     : MLShape{1, options.hiddenSize, options.outputFrames};
    std::vector<MLFeatureDescription> outputs = {
        MLFeatureDescription::multiArray("encoded_output", encodedType, encodedShape),
        floatArray("new_pre_cache", {1, 128, options.preCacheSize}),
        floatArray("new_cache_last_channel", {17, 1, 70, 512}),
        floatArray("new_cache_last_time", {17, 1, 512, 8}),
        intArray("new_cache_last_channel_len", {1}),
    };
    return {
        MLModelDescription::withFeatures(
            {floatArray("audio_signal", {1, 128, options.melFrames}), intArray("audio_length", {1}),
             floatArray("pre_cache", {1, 128, options.preCacheSize}),
             floatArray("cache_last_channel", {17, 1, 70, 512}),
             floatArray("cache_last_time", {17, 1, 512, 8}),
             intArray("cache_last_channel_len", {1})},
            declaredExcept(std::move(outputs), options.omittedOutputs)),
        [options, encodedType, encodedShape](const MLFeatureProvider& input,
                                             platform::ml::MLState*) {
            const auto mel = inputArray(input, "audio_signal");
            const auto length = inputArray(input, "cache_last_channel_len");
            const auto timeCache = inputArray(input, "cache_last_time");
            // The first window is 0 if the stream starts with a zero length cache; returning
            // window + 1 below makes the next call see 1.
            const int window = static_cast<int>(length->value(0));
            if (options.log) {
                options.log->record({
                    .window = window,
                    .melShape = mel->shape(),
                    .melLength =
                        static_cast<std::int64_t>(inputArray(input, "audio_length")->value(0)),
                    .melBandZero = bandZero(*mel),
                    .timeCache = timeCache->value(0),
                    .preCacheBandZero = bandZero(*inputArray(input, "pre_cache")),
                });
            }
            auto encoded = MLMultiArray::make(encodedShape, encodedType);
            // The writes use three indices, so they fit only the [1, D, T] form; a rank-two output
            // gets no markers. Feature 3 is written, so hiddenSize must be at least 4.
            if (!options.rankTwo) {
                for (int t = 0; t < options.outputFrames; ++t) {
                    encoded->setValue(MLShape{0, 0, t}, t);
                    encoded->setValue(MLShape{0, 1, t}, options.outputFrames);
                    encoded->setValue(MLShape{0, 3, t}, window);
                }
            }
            auto preCache =
                MLMultiArray::make({1, 128, options.preCacheSize}, MLMultiArrayDataType::float32);
            const std::int64_t columns = mel->shape()[2];
            // Copies backwards from the last column, so the newest mel sits at the cache's end.
            // With 17 columns and a cache of 16, c = 0 puts column 16 in slot 15 and c = 15 puts
            // column 1 in slot 0, dropping column 0. A mel shorter than the cache fills just the
            // last slots; nothing is carried over from the incoming pre-cache.
            for (std::int64_t c = 0; c < options.preCacheSize && c < columns; ++c) {
                for (int band = 0; band < 128; ++band) {
                    preCache->setValue(MLShape{0, band, options.preCacheSize - 1 - c},
                                       mel->value(MLShape{0, band, columns - 1 - c}));
                }
            }
            auto nextTime = MLMultiArray::make({17, 1, 512, 8}, MLMultiArrayDataType::float32);
            // Element 0 counts the calls the time cache has passed through: three chained calls
            // starting from 0 log 0, 1 and 2 and end with 3. A cache that was not fed back shows
            // up as a repeated value in the log.
            nextTime->setValue(0, timeCache->value(0) + 1);
            MLFeatureDictionary result = {
                {"encoded_output", MLFeatureValue::fromMultiArray(encoded)},
                {"new_pre_cache", MLFeatureValue::fromMultiArray(preCache)},
                {"new_cache_last_channel",
                 MLFeatureValue::fromMultiArray(inputArray(input, "cache_last_channel"))},
                {"new_cache_last_time", MLFeatureValue::fromMultiArray(nextTime)},
                {"new_cache_last_channel_len",
                 MLFeatureValue::fromMultiArray(parakeet::scalarInt32(window + 1))},
            };
            // Uses the same omitted set as the declaration, so an output left out there is left
            // out of the answer too.
            return answeredExcept(std::move(result), options.omittedOutputs);
        }};
}

ProgrammaticModel scriptedNemotronEncoderModel(NemotronEncoderOptions options) {
    const auto encodedType =
        options.float16 ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32;
    const MLShape encodedShape = {1, options.hiddenSize, options.outputFrames};
    std::vector<MLFeatureDescription> outputs = {
        MLFeatureDescription::multiArray("encoded", encodedType, encodedShape),
        floatArray("cache_channel_out", options.channelShape),
        floatArray("cache_time_out", options.timeShape),
        intArray("cache_len_out", {1}),
    };
    return {
        MLModelDescription::withFeatures(
            {floatArray("mel", {1, options.melFeatures, options.totalMelFrames}),
             intArray("mel_length", {1}), floatArray("cache_channel", options.channelShape),
             floatArray("cache_time", options.timeShape), intArray("cache_len", {1})},
            declaredExcept(std::move(outputs), options.omittedOutputs)),
        [options, encodedType, encodedShape, calls = std::make_shared<std::atomic<int>>(0)](
            const MLFeatureProvider& input, platform::ml::MLState*) {
            // Unlike the window, this counts calls of the model, whichever stream they belong to.
            // The counter is held by shared pointer, so copies of the closure go on with one
            // count, and fetch_add returns the value before the increment, making the first call
            // 0.
            const int call = calls->fetch_add(1);
            // With framelessFromCall = 1, call 0 still gives frames and call 1 and later ones give
            // a last dimension of 0, although the declared shape keeps outputFrames.
            const MLShape shape = options.framelessFromCall && call >= *options.framelessFromCall
                                      ? MLShape{1, options.hiddenSize, 0}
                                      : encodedShape;
            const auto mel = inputArray(input, "mel");
            const auto length = inputArray(input, "cache_len");
            const auto timeCache = inputArray(input, "cache_time");
            // The length cache runs one ahead of the window: a length of 1 is window 0 and returns
            // window + 2 = 2, which the next call reads as window 1.
            const int window = static_cast<int>(length->value(0)) - 1;
            if (options.log) {
                options.log->record({
                    .window = window,
                    .melShape = mel->shape(),
                    .melLength =
                        static_cast<std::int64_t>(inputArray(input, "mel_length")->value(0)),
                    .melBandZero = bandZero(*mel),
                    .timeCache = timeCache->value(0),
                    .preCacheBandZero = {},
                });
            }
            auto encoded = MLMultiArray::make(shape, encodedType);
            if (!options.allZero) {
                // Bounded by this call's shape rather than outputFrames, so a frameless call
                // writes nothing out of range.
                for (std::int64_t t = 0; t < shape[2]; ++t) {
                    encoded->setValue(MLShape{0, 0, t}, t);
                    encoded->setValue(MLShape{0, 1, t}, options.outputFrames);
                    encoded->setValue(MLShape{0, 3, t}, window);
                }
            }
            // The caches advance on frameless and all-zero calls as well, so the window count
            // stays in step with the calls.
            auto nextTime = MLMultiArray::make(options.timeShape, MLMultiArrayDataType::float32);
            nextTime->setValue(0, timeCache->value(0) + 1);
            MLFeatureDictionary result = {
                {"encoded", MLFeatureValue::fromMultiArray(encoded)},
                {"cache_channel_out",
                 MLFeatureValue::fromMultiArray(inputArray(input, "cache_channel"))},
                {"cache_time_out", MLFeatureValue::fromMultiArray(nextTime)},
                {"cache_len_out",
                 MLFeatureValue::fromMultiArray(parakeet::scalarInt32(window + 2))},
            };
            return answeredExcept(std::move(result), options.omittedOutputs);
        }};
}

void writeVocabularyJson(const std::filesystem::path& file,
                         const std::map<int, std::string>& vocabulary) {
    std::string json = "{";
    for (const auto& [id, piece] : vocabulary) {
        // A size above 1 means an entry already follows the opening brace, so a comma is due: {1:
        // "a", 5: "b"} becomes {"1": "a", "5": "b"}, in ascending id order. Pieces go in as they
        // stand, so they must already be valid inside a JSON string.
        json += (json.size() > 1 ? ", \"" : "\"") + std::to_string(id) + "\": \"" + piece + "\"";
    }
    // An output stream does not create missing directories, so this has to come before the file is
    // opened.
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(file) << json << "}";
}

EouEncoderOptions eouEncoderFor(int melFrames, int preCacheSize, int outputFrames) {
    // The remaining options keep their defaults, so a log, another width or half precision must be
    // set on the returned value.
    return {.melFrames = melFrames, .preCacheSize = preCacheSize, .outputFrames = outputFrames};
}

void writeEouModelFolder(const std::filesystem::path& folder, EouModelFolderOptions options) {
    // The path keeps the "decoder.mlmodelc" of two folders apart in the registry; writing to the
    // same path again uses the same keys.
    const std::string prefix = "eou:" + folder.string() + ":";
    const auto write = [&](const std::string& file, ProgrammaticModel model) {
        platform::ml::registerProgrammaticModel(prefix + file, std::move(model));
        platform::ml::writeProgrammaticModelFolder(folder / file, prefix + file);
    };
    // These settings replace whatever the caller put in the options. The joint takes the encoder's
    // frames as input, so both need one width.
    options.network.decoderLayers = 1;
    options.joint.hiddenSize = options.encoder.hiddenSize;
    options.joint.tokenOnly = true;
    // Must be settled before the models are built, because the joint and the fused model are both
    // given this script. Without one, blank is the answer to every query, so decoding yields no
    // tokens.
    if (!options.script) {
        options.script = [](const parakeet::JointQuery&) {
            return parakeet::JointAnswer{.token = eouBlank};
        };
    }
    write("streaming_encoder.mlmodelc", scriptedEouEncoderModel(options.encoder));
    write("decoder.mlmodelc", parakeet::scriptedPredictionNetworkModel(options.network));
    write("joint_decision.mlmodelc", parakeet::scriptedJointModel(options.script, options.joint));
    // The fused model gets its own log, so its calls can be told apart from those of the separate
    // joint.
    if (options.fused) {
        write("decoder_joint_decision_fused.mlmodelc",
              parakeet::scriptedFusedDecisionModel(
                  options.script,
                  {.hiddenSize = options.encoder.hiddenSize, .log = options.fusedLog}));
    }
    writeVocabularyJson(folder / "vocab.json", options.vocabulary);
}

void writeNemotronModelFolder(const std::filesystem::path& folder,
                              NemotronModelFolderOptions options) {
    const std::string prefix = "nemotron:" + folder.string() + ":";
    const auto write = [&](const std::string& file, ProgrammaticModel model) {
        platform::ml::registerProgrammaticModel(prefix + file, std::move(model));
        platform::ml::writeProgrammaticModelFolder(folder / file, prefix + file);
    };
    // The input and output names are fixed here over the caller's values, while other network
    // options, such as the number of decoder layers, stay as given.
    options.network.tokenInput = "token";
    options.network.tokenLengthInput = "token_length";
    options.network.projectionOutput = "decoder_out";
    options.joint.hiddenSize = options.encoder.hiddenSize;
    options.joint.logitsClasses = options.classes;
    if (!options.script) {
        // The blank is the last class: 1025 classes make it 1024. It is captured as a value, so
        // the script does not refer back to the options.
        options.script = [blank = options.classes - 1](const parakeet::JointQuery&) {
            return parakeet::JointAnswer{.token = blank};
        };
    }
    write("encoder/encoder_int8.mlmodelc", scriptedNemotronEncoderModel(options.encoder));
    write("decoder.mlmodelc", parakeet::scriptedPredictionNetworkModel(options.network));
    write("joint.mlmodelc", parakeet::scriptedJointModel(options.script, options.joint));
    if (options.fused) {
        // Copied from the joint options after width and class count were set, so both models
        // describe the same logits; only the log differs.
        auto fusedOptions = options.joint;
        fusedOptions.log = options.fusedLog;
        write("decoder_joint.mlmodelc",
              parakeet::scriptedFusedLogitsModel(options.script, options.network.decoderLayers,
                                                 fusedOptions));
    }
    writeVocabularyJson(folder / "tokenizer.json", options.vocabulary);
    // Comes after writeVocabularyJson, which has created the folder. The text is written
    // unchanged, so a test can also supply malformed metadata.
    if (options.metadata) {
        std::ofstream(folder / "metadata.json") << *options.metadata;
    }
}

}  // namespace testsupport::streaming
