#include "SonavexTestSupport/ScriptedTessaroModels.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/OmittedOutputs.h"

namespace testsupport::tessaro {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

constexpr auto kTessaroF32 = MLMultiArrayDataType::float32;
// The log duration the encoder answers past the ids: enough frames to overflow every bucket.
constexpr float kTessaroPaddingLogw = 10.0f;

// How many sets were made, so that each registers its models under names of its own.
std::atomic<int> tessaroSetsMade{0};

// The values of a dense input.
template <typename Element>
std::vector<Element> tessaroInput(const MLFeatureProvider& input, const char* name) {
    const auto& array = *input.featureValue(name)->multiArrayValue();
    // The values are read below through a plain pointer, which is right only when no gaps lie
    // between elements.
    if (!array.isContiguous()) {
        throw std::runtime_error(std::string("input ") + name + " is not dense");
    }
    const Element* data = array.data<Element>();
    return std::vector<Element>(data, data + array.count());
}

// The output `name` holding `values` in `shape` under the options: cut, retyped or padded.
MLFeatureValue tessaroAnswer(const std::string& name, MLShape shape, std::vector<float> values,
                             const TessaroStandInOptions& options) {
    // A length override flattens the output to [1, length]. Values are dropped from the end, or
    // zeros appended when the length exceeds the original.
    if (const auto cut = options.outputLengths.find(name); cut != options.outputLengths.end()) {
        values.resize(static_cast<std::size_t>(cut->second));
        shape = {1, cut->second};
    }
    const auto typed = options.outputTypes.find(name);
    const auto type = typed == options.outputTypes.end() ? kTessaroF32 : typed->second;
    std::shared_ptr<MLMultiArray> array;
    if (options.paddedOutputs) {
        // Leaves gaps between elements and between rows, so a reader that ignores strides picks up
        // zeros. The innermost stride is 2, and each outer one is the inner stride times its
        // extent plus 3: shape 1, 1, 4 gets strides 14, 11, 2.
        MLShape strides(shape.size(), 0);
        strides.back() = 2;
        for (auto dimension = static_cast<std::ptrdiff_t>(shape.size()) - 2; dimension >= 0;
             --dimension) {
            strides[dimension] = strides[dimension + 1] * shape[dimension + 1] + 3;
        }
        // Strides count elements, not bytes. Storage in doubles gives every element eight bytes,
        // enough for float32 as well as float64.
        auto storage = std::make_shared<std::vector<double>>(
            static_cast<std::size_t>(platform::ml::storageElementCount(shape, strides)), 0.0);
        // The array does not own the buffer it wraps. The deallocator captures the storage to keep
        // it alive until the array lets go of it, and has to be mutable to reset its capture.
        array = MLMultiArray::wrapping(storage->data(), shape, type, strides,
                                       [storage](void*) mutable { storage.reset(); });
    } else {
        array = MLMultiArray::make(shape, type);
    }
    // Writes by element index rather than through a pointer, so the same loop serves padded and
    // dense arrays of any output type.
    for (std::size_t index = 0; index < values.size(); ++index) {
        array->setValue(static_cast<std::int64_t>(index), values[index]);
    }
    return MLFeatureValue::fromMultiArray(array);
}

// The masked ids: the mask must be N ones then zeros, and the ids after it zeros.
std::vector<std::int32_t> tessaroMaskedIds(const std::vector<std::int32_t>& tokens,
                                           const std::vector<float>& mask) {
    // Counts the leading ones. Mask 1, 1, 0, 0 over tokens 5, 9, 0, 0 gives 5, 9, while mask 1, 0,
    // 1 throws at its third entry. A mask of zeros over zero ids gives an empty list. Tokens must
    // be at least as long as the mask.
    std::size_t count = 0;
    while (count < mask.size() && mask[count] == 1.0f) {
        ++count;
    }
    for (std::size_t index = count; index < mask.size(); ++index) {
        if (mask[index] != 0.0f || tokens[index] != 0) {
            throw std::runtime_error("x_mask is not ones then zeros over the ids");
        }
    }
    return std::vector<std::int32_t>(tokens.begin(), tokens.begin() + count);
}

ProgrammaticModel tessaroEncoder(std::shared_ptr<const TessaroStandInOptions> options) {
    return {
        MLModelDescription::withFeatures(
            {MLFeatureDescription::multiArray("tokens", MLMultiArrayDataType::int32,
                                              {1, tokenLength}),
             MLFeatureDescription::multiArray("x_mask", kTessaroF32, {1, 1, tokenLength})},
            declaredFloatsExcept({"m_p", "logs_p", "logw"}, options->missingOutputs)),
        [options](const MLFeatureProvider& input, platform::ml::MLState*) {
            // Passed before the input is read or logged, so a call still at the gate does not show
            // in the log yet.
            if (options->encoderGate) {
                options->encoderGate->pass();
            }
            const auto ids = tessaroMaskedIds(tessaroInput<std::int32_t>(input, "tokens"),
                                              tessaroInput<float>(input, "x_mask"));
            // Logged before the scripted failure, so a test can also see the calls that failed. A
            // malformed mask throws earlier and leaves no entry.
            options->log->encoderCalled(ids);
            if (options->encoderFails) {
                throw std::runtime_error("stand-in failure");
            }
            const std::int64_t channels = options->channels;
            // A scripted function replaces the default formula, and the const reference keeps the
            // chosen callable alive through the loops below.
            const auto& mean = options->mean ? options->mean : meanOf;
            const auto& logStd = options->logStd ? options->logStd : logStdOf;
            std::vector<float> means(static_cast<std::size_t>(channels * tokenLength), 0.0f);
            std::vector<float> logStds(means.size(), 0.0f);
            // Fills only the positions that hold ids. The rest of each channel's row keeps the
            // zeros from above.
            for (std::int64_t c = 0; c < channels; ++c) {
                for (std::size_t t = 0; t < ids.size(); ++t) {
                    means[c * tokenLength + t] = mean(c, ids[t]);
                    logStds[c * tokenLength + t] = logStd(c, ids[t]);
                }
            }
            std::vector<float> logw =
                options->logw ? options->logw(ids) : std::vector<float>(ids.size(), 0.5f);
            // Sets each position past the supplied values to e^10, about 22026 frames, so a caller
            // that forgets to stop at the last id gets a clearly wrong length. It also cuts a
            // scripted list that is longer than tokenLength.
            logw.resize(tokenLength, kTessaroPaddingLogw);
            MLFeatureDictionary answer{
                {"m_p", tessaroAnswer("m_p", {1, channels, tokenLength}, means, *options)},
                {"logs_p", tessaroAnswer("logs_p", {1, channels, tokenLength}, logStds, *options)},
                {"logw", tessaroAnswer("logw", {1, 1, tokenLength}, logw, *options)}};
            // Uses the same set of names as the description above, so an omitted output is neither
            // declared nor answered.
            return answeredExcept(std::move(answer), options->missingOutputs);
        }};
}

ProgrammaticModel tessaroSynthesizer(std::shared_ptr<const TessaroStandInOptions> options,
                                     std::int64_t bucket) {
    return {
        MLModelDescription::withFeatures(
            {MLFeatureDescription::multiArray("z_p", kTessaroF32, {1, options->channels, bucket}),
             MLFeatureDescription::multiArray("y_mask", kTessaroF32, {1, 1, bucket})},
            declaredFloatsExcept({"audio"}, options->missingOutputs)),
        [options, bucket](const MLFeatureProvider& input, platform::ml::MLState*) {
            TessaroCallLog::SynthesizerCall call{bucket, tessaroInput<float>(input, "z_p"),
                                                 tessaroInput<float>(input, "y_mask")};
            // Has to run before the call is moved into the log on the next line, as it reads the
            // latent and mask from it.
            auto audio = audioOf(call.latent, call.mask, options->channels);
            options->log->synthesizerCalled(std::move(call));
            if (options->synthesizerFails) {
                throw std::runtime_error("stand-in failure");
            }
            MLFeatureDictionary answer;
            if (!options->missingOutputs.contains("audio")) {
                answer.emplace("audio", tessaroAnswer("audio", {1, 1, hopLength * bucket},
                                                      std::move(audio), *options));
            }
            return answer;
        }};
}

}  // namespace

// Equals (2 id - channel) / 512, which float32 holds exactly for small ids, so tests can compare
// without a tolerance: id 128 in channel 64 gives 0.5 - 0.125 = 0.375.
float meanOf(std::int64_t channel, std::int32_t id) {
    return static_cast<float>(id) / 256.0f - static_cast<float>(channel) / 512.0f;
}

// Cycles through eight steps of 0.25 from -1 down to -2.75 for non-negative ids: channel 3 with id
// 7 gives 10 % 8 = 2, hence -1.5.
float logStdOf(std::int64_t channel, std::int32_t id) {
    return -1.0f - static_cast<float>((channel + id) % 8) / 4.0f;
}

std::vector<float> audioOf(const std::vector<float>& latent, const std::vector<float>& mask,
                           std::int64_t channels) {
    const auto frames = static_cast<std::int64_t>(mask.size());
    std::vector<float> audio(static_cast<std::size_t>(hopLength * frames));
    // Sample k of a frame repeats channel k % channels at that frame, and masked frames come out
    // as zeros. With 4 channels and 100 frames, sample 5 of frame 2 is latent[1 * 100 + 2]. The
    // latent must hold channels times frames values.
    for (std::int64_t f = 0; f < frames; ++f) {
        for (std::int64_t k = 0; k < hopLength; ++k) {
            audio[f * hopLength + k] = mask[f] * latent[(k % channels) * frames + f];
        }
    }
    return audio;
}

void TessaroCallLog::encoderCalled(std::vector<std::int32_t> ids) {
    const std::lock_guard lock(mutex_);
    encoderInputs_.push_back(std::move(ids));
}

void TessaroCallLog::synthesizerCalled(SynthesizerCall call) {
    const std::lock_guard lock(mutex_);
    synthesizerCalls_.push_back(std::move(call));
}

// Copies under the lock, so the result stays valid while further predictions are logged.
std::vector<std::vector<std::int32_t>> TessaroCallLog::encoderInputs() const {
    const std::lock_guard lock(mutex_);
    return encoderInputs_;
}

std::vector<TessaroCallLog::SynthesizerCall> TessaroCallLog::synthesizerCalls() const {
    const std::lock_guard lock(mutex_);
    return synthesizerCalls_;
}

void writeTessaroModels(const std::filesystem::path& folder, TessaroStandInOptions options,
                        const std::vector<int>& buckets) {
    const auto shared = std::make_shared<const TessaroStandInOptions>(std::move(options));
    const std::string prefix = "tessaro-stand-in-" + std::to_string(tessaroSetsMade++) + "-";
    platform::ml::registerProgrammaticModel(prefix + "encoder", tessaroEncoder(shared));
    platform::ml::writeProgrammaticModelFolder(folder / "encoder.mlmodelc", prefix + "encoder");
    for (const int bucket : buckets) {
        // The folder name carries only the bucket, while the registered name adds the set's
        // prefix: bucket 256 is written as "synthesizer_f256.mlmodelc" in each folder but points
        // at this set's own model.
        const std::string name = "synthesizer_f" + std::to_string(bucket);
        platform::ml::registerProgrammaticModel(prefix + name, tessaroSynthesizer(shared, bucket));
        platform::ml::writeProgrammaticModelFolder(folder / (name + ".mlmodelc"), prefix + name);
    }
}

}  // namespace testsupport::tessaro
