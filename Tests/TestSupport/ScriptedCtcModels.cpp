/*
 * Builds a mel front end and a CTC encoder for tests whose outputs can be computed by hand from
 * the audio. The front end reduces each hop of samples to a loudness and writes it into the
 * features; the encoder reads those levels back, groups them into its own frames and asks the
 * test's script for a row of logits per frame. When both models hold the same log, it also tells
 * whether the encoder received the front end's own array, which requires the front end to have run
 * first. Both can run from several threads, since the log locks and the window counter is atomic.
 */
#include "TestSupport/ScriptedCtcModels.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace testsupport::ctc {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;

constexpr const char* audioName = "audio";
constexpr const char* audioLengthName = "audio_length";
constexpr const char* featuresName = "melspectrogram_features";
constexpr const char* melLengthName = "mel_length";
constexpr const char* input1Name = "input_1";

MLFeatureDescription anyShape(const std::string& name, MLMultiArrayDataType type) {
    return MLFeatureDescription::multiArray(name, type, {});
}

// Returns null when the feature was not given. That is a normal case for "input_1"; the callers
// dereference the other inputs directly, so those must be present.
std::shared_ptr<MLMultiArray> inputArray(const MLFeatureProvider& input, const std::string& name) {
    const auto value = input.featureValue(name);
    return value ? value->multiArrayValue() : nullptr;
}

// The mel frames' time axis and the encoder's view of it.
struct MelGeometry {
    int frames = 0;
    // Bin 0 of each frame.
    std::vector<float> levels;
};

// Accepts both front-end layouts, which share dimension 2 as time but keep the bins in dimension 1
// or 3. An array of another rank yields no frames, and one without bins yields levels of 0.
MelGeometry readMel(const MLMultiArray& features) {
    MelGeometry geometry;
    const auto& shape = features.shape();
    if (shape.size() == 3) {
        geometry.frames = static_cast<int>(shape[2]);
        for (int m = 0; m < geometry.frames; ++m) {
            geometry.levels.push_back(
                shape[1] > 0 ? static_cast<float>(features.value(MLShape{0, 0, m})) : 0.0f);
        }
    } else if (shape.size() == 4) {
        geometry.frames = static_cast<int>(shape[2]);
        for (int m = 0; m < geometry.frames; ++m) {
            geometry.levels.push_back(
                shape[3] > 0 ? static_cast<float>(features.value(MLShape{0, 0, m, 0})) : 0.0f);
        }
    }
    return geometry;
}

}  // namespace

// A full window gives 240000 / 160 + 1 = 1501 frames. No samples still give one frame.
int melFrames(std::int64_t samples) {
    return static_cast<int>(samples / samplesPerMelHop) + 1;
}

// Adding 7 before dividing by 8 rounds up: 1501 mel frames give 1508 / 8 = 188, 9 give 2 and 0
// give 0.
int encoderFrames(std::int64_t melFrameCount) {
    return static_cast<int>((melFrameCount + melHopsPerEncoderFrame - 1) / melHopsPerEncoderFrame);
}

int windowFrames() {
    return encoderFrames(melFrames(windowSamples));
}

// The log shares ownership of the features it is given. While it holds them, their address cannot
// be reused by a later array, which keeps the pointer comparison in the encoder's overload
// meaningful.
void CtcModelLog::record(MelCall call, std::shared_ptr<MLMultiArray> features) {
    std::lock_guard lock(mutex_);
    melCalls_.push_back(std::move(call));
    returnedFeatures_.push_back(std::move(features));
}

void CtcModelLog::record(EncoderCall call, const MLMultiArray* features) {
    std::lock_guard lock(mutex_);
    // Compares addresses, not contents, so an equal copy counts as a different array. The search
    // covers every front-end call recorded so far, not just the latest.
    call.sameArrayAsFrontEnd = std::any_of(
        returnedFeatures_.begin(), returnedFeatures_.end(),
        [&](const std::shared_ptr<MLMultiArray>& returned) { return returned.get() == features; });
    encoderCalls_.push_back(std::move(call));
}

std::vector<MelCall> CtcModelLog::melCalls() const {
    // The copy is made under the lock, so a test can examine its snapshot while predictions are
    // still adding calls.
    std::lock_guard lock(mutex_);
    return melCalls_;
}

std::vector<EncoderCall> CtcModelLog::encoderCalls() const {
    std::lock_guard lock(mutex_);
    return encoderCalls_;
}

std::vector<float> seenValuesRow(const EncoderQuery& query) {
    return {static_cast<float>(query.frame), static_cast<float>(query.validFrames),
            query.level * 1000.0f};
}

ProgrammaticModel scriptedMelSpectrogramModel(MelModelOptions options) {
    std::vector<MLFeatureDescription> inputs = {
        MLFeatureDescription::multiArray(audioLengthName, MLMultiArrayDataType::int32, {1})};
    // An undeclared "audio" is merely left out of the description; the prediction function reads
    // it all the same.
    if (options.audioInput == AudioInput::vector) {
        inputs.push_back(
            MLFeatureDescription::multiArray(audioName, options.audioType, {windowSamples}));
    } else if (options.audioInput == AudioInput::row) {
        inputs.push_back(
            MLFeatureDescription::multiArray(audioName, options.audioType, {1, windowSamples}));
    }
    std::vector<MLFeatureDescription> outputs;
    if (options.features) {
        outputs.push_back(anyShape(featuresName, MLMultiArrayDataType::float32));
    }
    if (options.melLength) {
        outputs.push_back(anyShape(melLengthName, MLMultiArrayDataType::int32));
    }
    return {
        MLModelDescription::withFeatures(std::move(inputs), std::move(outputs)),
        [options](const MLFeatureProvider& input, platform::ml::MLState*) {
            const auto audio = inputArray(input, audioName);
            const auto length =
                static_cast<std::int64_t>(inputArray(input, audioLengthName)->value(0));
            MelCall call{.audioShape = audio->shape(),
                         .audioType = audio->dataType(),
                         .audioLength = length};
            // Flat indexing gives the same order for [240000] and [1, 240000], so the log looks
            // alike for both.
            call.samples.resize(static_cast<std::size_t>(audio->count()));
            for (std::int64_t i = 0; i < audio->count(); ++i) {
                call.samples[static_cast<std::size_t>(i)] = static_cast<float>(audio->value(i));
                // The flag starts true and one non-zero sample past the stated length clears it.
                // When the length covers the whole array there is no padding and it stays true.
                if (i >= length && call.samples[static_cast<std::size_t>(i)] != 0.0f) {
                    call.paddingIsSilent = false;
                }
            }

            // Uses the size of the array, not "audio_length", so a short clip in a full window
            // still yields 1501 frames.
            const int frames = melFrames(audio->count());
            const MLShape shape = options.layout == MelLayout::binsThenTime
                                      ? MLShape{1, melBins, frames}
                                      : MLShape{1, 1, frames, melBins};
            auto features = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
            for (int m = 0; m < frames; ++m) {
                const std::size_t begin = static_cast<std::size_t>(m) * samplesPerMelHop;
                // The last hop may be short or empty. For 240000 samples, frame 1500 begins at the
                // very end and gets level 0.
                const std::size_t end = std::min(begin + samplesPerMelHop, call.samples.size());
                double sum = 0;
                for (std::size_t i = begin; i < end; ++i) {
                    sum += std::fabs(call.samples[i]);
                }
                // Divides by a whole hop even when fewer samples remain: 40 samples of 0.5 in the
                // last hop give 20 / 160 = 0.125, not 0.5.
                const double level = end > begin ? sum / samplesPerMelHop : 0.0;
                if (options.layout == MelLayout::binsThenTime) {
                    features->setValue(MLShape{0, 0, m}, level);
                    features->setValue(MLShape{0, 1, m}, static_cast<double>(length));
                } else {
                    features->setValue(MLShape{0, 0, m, 0}, level);
                    features->setValue(MLShape{0, 0, m, 1}, static_cast<double>(length));
                }
            }
            // Logged whether or not the features are returned. The log gets the same pointer that
            // goes into the result, not a copy.
            if (options.log) {
                options.log->record(std::move(call), features);
            }

            MLFeatureDictionary result;
            if (options.features) {
                result.emplace(featuresName, MLFeatureValue::fromMultiArray(features));
            }
            if (options.melLength) {
                auto melLength =
                    MLMultiArray::make(options.melLengthShape, MLMultiArrayDataType::int32);
                // A test may ask for an empty "mel_length", which has no element to set.
                if (melLength->count() > 0) {
                    // By default this counts only the valid audio: 16000 samples give 101,
                    // although the features still span the whole array.
                    melLength->setValue(
                        0, static_cast<double>(options.melLengthValue.value_or(melFrames(length))));
                }
                result.emplace(melLengthName, MLFeatureValue::fromMultiArray(melLength));
            }
            return result;
        }};
}

ProgrammaticModel scriptedCtcEncoderModel(EncoderModelOptions options) {
    std::vector<MLFeatureDescription> inputs = {
        anyShape(featuresName, MLMultiArrayDataType::float32),
        MLFeatureDescription::multiArray(melLengthName, MLMultiArrayDataType::int32, {1})};
    if (options.declaresInput1) {
        inputs.push_back(MLFeatureDescription::multiArray(input1Name, MLMultiArrayDataType::float16,
                                                          {1, 1, 1, 1}));
    }
    // This list drives both the declared outputs and the returned ones, so the two cannot drift
    // apart.
    std::vector<std::string> outputNames;
    if (options.outputs == CtcOutputs::raw || options.outputs == CtcOutputs::both) {
        outputNames.emplace_back("ctc_head_raw_output");
    }
    if (options.outputs == CtcOutputs::head || options.outputs == CtcOutputs::both) {
        outputNames.emplace_back("ctc_head_output");
    }
    std::vector<MLFeatureDescription> outputs;
    for (const auto& name : outputNames) {
        outputs.push_back(anyShape(name, options.outputType));
    }
    if (outputs.empty()) {
        // A model must say something: this one answers with what no reader looks for.
        outputs.push_back(anyShape("logits", options.outputType));
        outputNames.emplace_back("logits");
    }
    // The prediction function holds the counter by shared pointer, so copies of the function
    // continue one numbering instead of each restarting at 0.
    auto windows = std::make_shared<std::atomic<int>>(0);
    return {
        MLModelDescription::withFeatures(std::move(inputs), std::move(outputs)),
        [options, outputNames, windows](const MLFeatureProvider& input, platform::ml::MLState*) {
            const auto features = inputArray(input, featuresName);
            const auto melLength =
                static_cast<std::int64_t>(inputArray(input, melLengthName)->value(0));
            EncoderCall call{.melShape = features->shape(), .melLength = melLength};
            if (const auto input1 = inputArray(input, input1Name)) {
                // An empty "input_1" is logged as 0, which keeps it distinct from one that was not
                // given, where the field stays unset.
                call.input1 = input1->count() > 0 ? input1->value(0) : 0.0;
                call.input1Shape = input1->shape();
                call.input1Type = input1->dataType();
            }
            // Logged before any output is built, so the call is on record even if the script
            // throws.
            if (options.log) {
                options.log->record(call, features.get());
            }
            const int window = windows->fetch_add(1);

            std::shared_ptr<MLMultiArray> output;
            // A forced shape bypasses the mel reading and the script, but the call has already
            // been logged and counted as a window.
            if (options.outputShape) {
                output = MLMultiArray::make(*options.outputShape, options.outputType);
            } else {
                const MelGeometry mel = readMel(*features);
                const int frames = encoderFrames(mel.frames);
                // Comes from the given length, not from the width of the features. One second of
                // audio, 16000 samples, has 101 mel frames and so 13 valid frames out of 188.
                const int valid = encoderFrames(melLength);
                const int classes = options.classes;
                output = MLMultiArray::make(options.layout == CtcOutputLayout::timeThenClasses
                                                ? MLShape{1, frames, classes}
                                                : MLShape{1, classes, 1, frames},
                                            options.outputType);
                for (int t = 0; t < frames; ++t) {
                    float level = 0;
                    // The last frame can cover fewer hops: with 1501 mel frames, frame 187 starts
                    // at hop 1496 and stops after hop 1500, so it takes the largest of 5 levels.
                    for (int hop = t * melHopsPerEncoderFrame;
                         hop < std::min(mel.frames, (t + 1) * melHopsPerEncoderFrame); ++hop) {
                        level = std::max(level, mel.levels[static_cast<std::size_t>(hop)]);
                    }
                    const EncoderQuery query{.frame = t,
                                             .frames = frames,
                                             .validFrames = valid,
                                             .level = level,
                                             .window = window};
                    const auto row = options.script ? options.script(query) : seenValuesRow(query);
                    // A row longer than the class count is cut, and a shorter one leaves the
                    // remaining classes untouched.
                    for (int v = 0; v < std::min<int>(classes, static_cast<int>(row.size())); ++v) {
                        // Row-major positions of (0, t, v) and of (0, v, 0, t).
                        const std::int64_t index =
                            options.layout == CtcOutputLayout::timeThenClasses
                                ? std::int64_t{t} * classes + v
                                : std::int64_t{v} * frames + t;
                        output->setValue(index, row[static_cast<std::size_t>(v)]);
                    }
                }
            }
            MLFeatureDictionary result;
            // The count of names matters below: when "ctc_head_output" is the sole output, it
            // carries the script's values rather than zeros.
            for (const auto& name : outputNames) {
                // Beside the raw output, the other one holds zeros of the same shape, so that
                // which of the two was read shows.
                result.emplace(name,
                               MLFeatureValue::fromMultiArray(
                                   name == "ctc_head_output" && outputNames.size() > 1
                                       ? MLMultiArray::make(output->shape(), output->dataType())
                                       : output));
            }
            return result;
        }};
}

// The front end averages absolute values, so a level of −0.25 is heard as 0.25 in each full hop.
std::vector<float> constantAudio(std::size_t samples, float level) {
    return std::vector<float>(samples, level);
}

}  // namespace testsupport::ctc
