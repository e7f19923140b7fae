#include "TestSupport/ScriptedUnifiedModels.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>

#include "TestSupport/OmittedOutputs.h"
#include "TestSupport/ScriptedStreamingModels.h"

namespace testsupport::unified {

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

constexpr int blank = 1024;

// Each encoder frame's level: the largest mean over the bands among its 8 mel frames.
std::vector<float> frameLevels(const MLMultiArray& mel, int frames) {
    // `frames` must be at least the mel frames divided by 8, rounded up, or the index below runs
    // past the end. Levels start at 0, so a group whose means are all negative gives 0.
    const auto bands = mel.shape()[1];
    const auto melFrames = mel.shape()[2];
    std::vector<float> levels(static_cast<std::size_t>(frames), 0.0f);
    for (std::int64_t m = 0; m < melFrames; ++m) {
        double sum = 0;
        for (std::int64_t band = 0; band < bands; ++band) {
            sum += mel.value(MLShape{0, band, m});
        }
        // Integer division groups the frames: m = 0 to 7 go to level 0 and m = 8 to 15 to level 1.
        // For 769 mel frames the last, m = 768, stands alone in level 96. Frames beyond
        // "mel_length" count as well.
        auto& level = levels[static_cast<std::size_t>(m / 8)];
        level = std::max(level, static_cast<float>(sum / static_cast<double>(bands)));
    }
    return levels;
}

}  // namespace

int totalFrames(std::int64_t windowSamples) {
    // For 122,880 samples this is 768 + 1 = 769; a part step is dropped.
    return static_cast<int>(windowSamples / 160 + 1);
}

ProgrammaticModel scriptedUnifiedEncoderModel(EncoderOptions options) {
    // 769 mel frames give 97 encoder frames; the same rounding keeps frameLevels within its range.
    const int frames = parakeet::ceilDivide(options.totalFrames, 8);
    const auto type =
        options.float16 ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32;
    const MLShape shape = options.rankTwo ? MLShape{options.hiddenSize, frames}
                                          : MLShape{1, options.hiddenSize, frames};
    std::vector<MLFeatureDescription> outputs = {
        MLFeatureDescription::multiArray("encoder", type, shape), intArray("encoder_length", {1})};
    return {MLModelDescription::withFeatures(
                {floatArray("mel", {1, options.melFeatures, options.totalFrames}),
                 intArray("mel_length", {1})},
                declaredExcept(std::move(outputs), options.omittedOutputs)),
            [options, frames, type, shape, calls = std::make_shared<std::atomic<int>>(0)](
                const MLFeatureProvider& input, platform::ml::MLState*) {
                // Copies of the closure share the counter, so the first call is window 0 however
                // the model is passed around.
                const int window = calls->fetch_add(1);
                const auto mel = inputArray(input, "mel");
                const auto melLength =
                    static_cast<std::int64_t>(inputArray(input, "mel_length")->value(0));
                // Can be less than `frames`: a mel length of 100 gives 13. Later frames are still
                // filled in, so a consumer has to stop at this count itself.
                const int valid = parakeet::ceilDivide(melLength, 8);
                const auto levels = frameLevels(*mel, frames);
                if (options.log) {
                    options.log->record({.window = window,
                                         .melShape = mel->shape(),
                                         .melLength = melLength,
                                         .levels = levels});
                }
                auto encoded = MLMultiArray::make(shape, type);
                if (!options.rankTwo) {
                    for (int t = 0; t < frames; ++t) {
                        const float level = levels[static_cast<std::size_t>(t)];
                        // Frame 0 is compared with 0, as nothing is kept from the previous window;
                        // a tone already sounding when the window starts gives an event there.
                        // With a threshold of 1, levels 0.4, 1.5, 2.0, 0.3, 1.2 give events 0,
                        // 1.5, 0, 0, 1.2.
                        const float before = t > 0 ? levels[static_cast<std::size_t>(t - 1)] : 0.0f;
                        const bool event =
                            level > options.eventThreshold && before <= options.eventThreshold;
                        encoded->setValue(MLShape{0, 0, t}, t);
                        encoded->setValue(MLShape{0, 1, t}, valid);
                        encoded->setValue(MLShape{0, 2, t}, event ? level : 0.0f);
                        encoded->setValue(MLShape{0, 3, t}, window);
                    }
                }
                MLFeatureDictionary result = {
                    {"encoder", MLFeatureValue::fromMultiArray(encoded)},
                    {"encoder_length", MLFeatureValue::fromMultiArray(parakeet::scalarInt32(0))},
                };
                // reportedLength changes this output alone; feature 1 keeps the count worked out
                // from the mel length.
                result.at("encoder_length")
                    .multiArrayValue()
                    ->setValue(0, options.reportedLength.value_or(valid));
                return answeredExcept(std::move(result), options.omittedOutputs);
            }};
}

void writeUnifiedModelFolder(const std::filesystem::path& folder, ModelFolderOptions options) {
    const std::string prefix = "unified:" + folder.string() + ":";
    const auto write = [&](const std::string& file, ProgrammaticModel model) {
        platform::ml::registerProgrammaticModel(prefix + file, std::move(model));
        platform::ml::writeProgrammaticModelFolder(folder / file, prefix + file);
    };
    const auto writeEncoder = [&](const std::string& stem, int melFrames) {
        // A copy for each encoder, so one layout's mel length does not reach the next. The log
        // pointer is shared, so all encoders record into one log.
        auto encoder = options.encoder;
        encoder.totalFrames = melFrames;
        for (const std::string& file : {stem + "_int8.mlmodelc", stem + ".mlmodelc"}) {
            if (!options.fp16 && !file.ends_with("_int8.mlmodelc")) {
                continue;
            }
            // The match is on the whole file name. The folder then names a key that this function
            // does not register. An fp16 name has no effect unless fp16 is on, since the check
            // above skips it first.
            if (options.damagedEncoder == file) {
                platform::ml::writeProgrammaticModelFolder(folder / file, prefix + "missing");
                continue;
            }
            write(file, scriptedUnifiedEncoderModel(encoder));
        }
    };
    for (const std::string& suffix : options.streamingSuffixes) {
        int frames[3] = {0, 0, 0};
        // "70_13_13" adds up to 96 frames of 1280 samples, 122,880 in all, hence 769 mel frames.
        // Numbers that cannot be parsed stay 0.
        std::sscanf(suffix.c_str(), "%d_%d_%d", &frames[0], &frames[1], &frames[2]);
        writeEncoder("parakeet_unified_encoder_streaming_" + suffix,
                     totalFrames(std::int64_t{frames[0] + frames[1] + frames[2]} * 1280));
    }
    if (options.offline) {
        // 240,000 samples make 1501 mel frames, or 188 encoder frames.
        writeEncoder("parakeet_unified_encoder", totalFrames(240000));
    }
    options.joint.hiddenSize = options.encoder.hiddenSize;
    if (!options.script) {
        options.script = [](const parakeet::JointQuery&) {
            return parakeet::JointAnswer{.token = blank};
        };
    }
    write("parakeet_unified_decoder.mlmodelc",
          parakeet::scriptedPredictionNetworkModel(options.network));
    write("parakeet_unified_joint_decision_single_step.mlmodelc",
          parakeet::scriptedJointModel(options.script, options.joint));
    streaming::writeVocabularyJson(folder / "vocab.json", options.vocabulary);
    std::ofstream(folder / "metadata.json") << R"({"model": "parakeet-unified-en-0.6b"})";
}

}  // namespace testsupport::unified
