/*
 * Builds a text and an acoustic model whose outputs follow fixed formulas, writes them as model
 * folders, and recomputes the audio they should give. Both prediction closures hold one shared,
 * const options object, so they see the same log, failure switches and output options. The text
 * model turns ids into rows by prosodyFeature and textFeature; the acoustic model adds such rows
 * to the noise, sample by sample. expectedAudio repeats that sum from the ids alone, so its
 * formula and order of additions must change together with the acoustic model's.
 */
#include "SonavexTestSupport/ScriptedCorvinaModels.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/OmittedOutputs.h"
#include "TestSupport/RangedInputs.h"

namespace testsupport::corvina {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::MLSizeRange;
using platform::ml::ProgrammaticModel;

constexpr auto kCorvinaF32 = MLMultiArrayDataType::float32;
// Bounds the declared frame ranges and sizes the kept silence: 4000 frames of 600 samples are
// 2400000 samples.
constexpr std::int64_t kCorvinaMaxFrames = 4000;

// How many pairs were made, so that each registers its models under names of its own.
std::atomic<int> corvinaPairsMade{0};

// A dense float32 input's values (the synthesizer's inputs are dense).
const float* corvinaFloats(const MLFeatureProvider& input, const char* name, MLShape& shape) {
    const auto& array = *input.featureValue(name)->multiArrayValue();
    // The acoustic model indexes the pointer as channel * frames + frame, which is right only when
    // no gaps lie between elements.
    if (!array.isContiguous()) {
        throw std::runtime_error(std::string("input ") + name + " is not dense");
    }
    shape = array.shape();
    return array.data<float>();
}

// `channels` rows of `time` values as the output `name` under the options: the contract's
// [1, (channels,) time] shape, or one widened by a value of 0 per row, answered as float16,
// or padded.
MLFeatureValue corvinaAnswer(const std::string& name, std::int64_t channels, std::int64_t time,
                             const std::vector<float>& values,
                             const CorvinaStandInOptions& options) {
    // Only the last dimension grows: 3 tokens with "d" widened give [1, 224, 4].
    const std::int64_t width = options.widenedOutputs.contains(name) ? time + 1 : time;
    // "duration" is the one output of rank 2, so its `channels` of 1 does not appear in the shape.
    const MLShape shape = name == "duration" ? MLShape{1, width} : MLShape{1, channels, width};
    const auto type =
        options.float16Outputs.contains(name) ? MLMultiArrayDataType::float16 : kCorvinaF32;
    std::shared_ptr<MLMultiArray> array;
    if (options.paddedOutputs) {
        // Strides count elements. For [1, 224, 3] they become {2016, 9, 2}: a row's values lie at
        // 0, 2 and 4, and the next row starts at 9. Code that takes the rows as dense reads the
        // zeros between them.
        MLShape strides(shape.size());
        strides.back() = 2;
        strides[strides.size() - 2] = 2 * width + 3;
        if (strides.size() == 3) {
            strides[0] = channels * strides[1];
        }
        // Four-byte slots are large enough for a float32 or a float16 element at the same stride,
        // and they start at zero.
        auto storage = std::make_shared<std::vector<std::uint32_t>>(
            static_cast<std::size_t>(platform::ml::storageElementCount(shape, strides)), 0u);
        // The array does not own wrapped memory, so the deleter holds a reference to the vector
        // and drops it when the array is done. The lambda is mutable because reset changes its
        // captured copy.
        array = MLMultiArray::wrapping(storage->data(), shape, type, strides,
                                       [storage](void*) mutable { storage.reset(); });
    } else {
        array = MLMultiArray::make(shape, type);
    }
    // A plain copy of bytes works only when type, layout and width all equal those of `values`;
    // the other cases go element by element.
    if (type == kCorvinaF32 && !options.paddedOutputs && width == time) {
        std::memcpy(array->dataPointer(), values.data(), values.size() * sizeof(float));
        return MLFeatureValue::fromMultiArray(array);
    }
    for (std::int64_t channel = 0; channel < channels; ++channel) {
        for (std::int64_t t = 0; t < width; ++t) {
            // `values` stays packed by `time`, not `width`. With time 3 and width 4, channel 1
            // still starts at values[3], and t = 3 gets the added 0.
            const float value = t < time ? values[channel * time + t] : 0.0f;
            array->setValue(shape.size() == 2 ? MLShape{0, t} : MLShape{0, channel, t}, value);
        }
    }
    return MLFeatureValue::fromMultiArray(array);
}

// Missing outputs are dropped from the description and from the answer alike, so what the model
// declares agrees with what it returns.
ProgrammaticModel corvinaTextModel(std::shared_ptr<const CorvinaStandInOptions> options) {
    return {MLModelDescription::withFeatures(
                {rangedInput("input_ids", MLMultiArrayDataType::int32, {{1, 1}, {1, 512}})},
                declaredFloatsExcept({"duration", "d", "asr_tok"}, options->missingOutputs)),
            [options](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto& array = *input.featureValue("input_ids")->multiArrayValue();
                std::vector<std::int32_t> ids;
                for (std::int64_t index = 0; index < array.count(); ++index) {
                    ids.push_back(static_cast<std::int32_t>(array.value(index)));
                }
                // Logged before the failure check, so failing predictions are counted too.
                options->log->textCalled(ids);
                // failNow is read at each prediction, so a test can switch failures on and off
                // after loading; it may be null. textFails is fixed once the models are written.
                if (options->textFails || (options->failNow && options->failNow->load())) {
                    throw std::runtime_error("stand-in failure");
                }
                const auto tokens = static_cast<std::int64_t>(ids.size());
                const std::vector<float> durations = options->durations
                                                         ? options->durations(ids)
                                                         : std::vector<float>(ids.size(), 2.0f);
                // corvinaAnswer copies as many floats as the vector holds into an array sized for
                // `tokens`, so a script of another length has to stop here.
                if (static_cast<std::int64_t>(durations.size()) != tokens) {
                    throw std::runtime_error("the script's durations do not match the ids");
                }
                // Rows are stored channel by channel: with 3 tokens, channel 2 of token 1 is at 2
                // * 3 + 1 = 7.
                std::vector<float> prosody(prosodyChannels * tokens);
                std::vector<float> text(textChannels * tokens);
                for (std::int64_t j = 0; j < tokens; ++j) {
                    for (std::int64_t c = 0; c < prosodyChannels; ++c) {
                        prosody[c * tokens + j] = prosodyFeature(c, ids[j]);
                    }
                    for (std::int64_t c = 0; c < textChannels; ++c) {
                        text[c * tokens + j] = textFeature(c, ids[j]);
                    }
                }
                MLFeatureDictionary answer{
                    {"duration", corvinaAnswer("duration", 1, tokens, durations, *options)},
                    {"d", corvinaAnswer("d", prosodyChannels, tokens, prosody, *options)},
                    {"asr_tok", corvinaAnswer("asr_tok", textChannels, tokens, text, *options)}};
                return answeredExcept(std::move(answer), options->missingOutputs);
            }};
}

ProgrammaticModel corvinaAcousticModel(std::shared_ptr<const CorvinaStandInOptions> options) {
    const MLSizeRange frameRange{1, kCorvinaMaxFrames};
    // The outer pointer lets the closure, whose captures are const, fill the inner one at the
    // first free prediction, and copies of the closure share that array.
    auto silence = std::make_shared<std::shared_ptr<MLMultiArray>>();
    return {MLModelDescription::withFeatures(
                {rangedInput("en", kCorvinaF32, {{1, 1}, {224, 224}, frameRange}),
                 rangedInput("asr", kCorvinaF32, {{1, 1}, {512, 512}, frameRange}),
                 rangedInput("noise", kCorvinaF32,
                             {{1, 1}, {1, 1}, {1, kCorvinaMaxFrames * samplesPerFrame}})},
                declaredFloatsExcept({"audio"}, options->missingOutputs)),
            [options, silence](const MLFeatureProvider& input, platform::ml::MLState*) {
                MLShape enShape;
                MLShape asrShape;
                MLShape noiseShape;
                // These calls come before the log, so an input that is not dense throws without
                // leaving an entry. The free path needs the shapes as well, though it leaves the
                // values unread.
                const float* en = corvinaFloats(input, "en", enShape);
                const float* asr = corvinaFloats(input, "asr", asrShape);
                const float* noise = corvinaFloats(input, "noise", noiseShape);
                const std::int64_t frames = enShape[2];
                // Recorded before the checks below, so a refused or failing chunk still shows in
                // the log.
                options->log->acousticCalled(frames);
                // 3 frames need 3 in the last dimension of "asr" and 1800 in that of "noise".
                if (asrShape[2] != frames || noiseShape[2] != frames * samplesPerFrame) {
                    throw std::runtime_error("the acoustic inputs disagree on the frames");
                }
                if (options->acousticFails) {
                    throw std::runtime_error("stand-in failure");
                }
                const std::int64_t samples = frames * samplesPerFrame;
                MLFeatureDictionary answer;
                if (options->freeAcoustic) {
                    if (!*silence) {
                        *silence = MLMultiArray::make({1, 1, kCorvinaMaxFrames * samplesPerFrame},
                                                      kCorvinaF32);
                    }
                    // A view of the first `samples` values avoids filling an array per prediction,
                    // and its answers share the kept memory. This path bypasses corvinaAnswer, so
                    // float16, widened and padded outputs do not apply to it, while missingOutputs
                    // still does.
                    answer.emplace("audio", MLFeatureValue::fromMultiArray(MLMultiArray::view(
                                                **silence, 0, {1, 1, samples},
                                                platform::ml::rowMajorStrides({1, 1, samples}))));
                } else {
                    std::vector<float> audio(static_cast<std::size_t>(samples));
                    for (std::int64_t f = 0; f < frames; ++f) {
                        for (std::int64_t k = 0; k < samplesPerFrame; ++k) {
                            const std::int64_t s = f * samplesPerFrame + k;
                            // Channels wrap within a frame: k = 230 reads "en" channel 6 and "asr"
                            // channel 230, and k = 512 reads channels 64 and 0. Each channel of
                            // both inputs thus reaches the audio, as 600 exceeds 512.
                            audio[s] = noise[s] + en[(k % prosodyChannels) * frames + f] +
                                       asr[(k % textChannels) * frames + f];
                        }
                    }
                    answer.emplace("audio", corvinaAnswer("audio", 1, samples, audio, *options));
                }
                return answeredExcept(std::move(answer), options->missingOutputs);
            }};
}

}  // namespace

// The channel part stays below 1, as 223 / 256 is about 0.87, so it cannot run into the next id.
// Id 5 in channel 64 gives 5.25.
float prosodyFeature(std::int64_t channel, std::int32_t id) {
    return static_cast<float>(id) + static_cast<float>(channel) / 256.0f;
}

// For positive ids these values are negative while prosodyFeature's are positive, so mixing up the
// two shows in the sum. Id 5 in channel 256 gives -5000.25.
float textFeature(std::int64_t channel, std::int32_t id) {
    return -static_cast<float>(id) * 1000.0f - static_cast<float>(channel) / 1024.0f;
}

// `tokenOfFrame` holds the token's id for each frame, not its position: ids 7 and 9 lasting 2 and
// 1 frames are {7, 7, 9}. `noise` must hold at least 600 values per frame.
std::vector<float> expectedAudio(const std::vector<std::int32_t>& tokenOfFrame,
                                 const std::vector<float>& noise) {
    std::vector<float> audio;
    audio.reserve(noise.size());
    for (std::size_t f = 0; f < tokenOfFrame.size(); ++f) {
        for (std::int64_t k = 0; k < samplesPerFrame; ++k) {
            // Float addition depends on its order, so noise, prosody, text must stay as in the
            // acoustic model for exact comparisons.
            const float sample = noise[f * samplesPerFrame + k] +
                                 prosodyFeature(k % prosodyChannels, tokenOfFrame[f]) +
                                 textFeature(k % textChannels, tokenOfFrame[f]);
            audio.push_back(sample);
        }
    }
    return audio;
}

void CorvinaCallLog::textCalled(std::vector<std::int32_t> ids) {
    const std::lock_guard lock(mutex_);
    textInputs_.push_back(std::move(ids));
}

void CorvinaCallLog::acousticCalled(std::int64_t frames) {
    const std::lock_guard lock(mutex_);
    acousticFrames_.push_back(frames);
}

// Returns a copy made under the lock, so a test can walk it while further predictions are logged.
std::vector<std::vector<std::int32_t>> CorvinaCallLog::textInputs() const {
    const std::lock_guard lock(mutex_);
    return textInputs_;
}

std::vector<std::int64_t> CorvinaCallLog::acousticFrames() const {
    const std::lock_guard lock(mutex_);
    return acousticFrames_;
}

void writeCorvinaModels(const std::filesystem::path& folder, CorvinaStandInOptions options) {
    // The log and failNow are shared pointers, so a caller that kept copies of them still reaches
    // the models after the options are moved.
    const auto shared = std::make_shared<const CorvinaStandInOptions>(std::move(options));
    const std::string prefix = "corvina-stand-in-" + std::to_string(corvinaPairsMade++) + "-";
    platform::ml::registerProgrammaticModel(prefix + "text", corvinaTextModel(shared));
    platform::ml::registerProgrammaticModel(prefix + "acoustic", corvinaAcousticModel(shared));
    platform::ml::writeProgrammaticModelFolder(folder / "CorvinaText.mlmodelc", prefix + "text");
    platform::ml::writeProgrammaticModelFolder(folder / "CorvinaAcoustic.mlmodelc",
                                               prefix + "acoustic");
}

CorvinaModelPair loadCorvinaModels(const std::filesystem::path& folder,
                                   CorvinaStandInOptions options) {
    writeCorvinaModels(folder, std::move(options));
    return {platform::ml::MLModel::load(folder / "CorvinaText.mlmodelc"),
            platform::ml::MLModel::load(folder / "CorvinaAcoustic.mlmodelc")};
}

}  // namespace testsupport::corvina
