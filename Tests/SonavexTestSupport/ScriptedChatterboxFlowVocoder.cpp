/*
 * Builds a flow model and a vocoder whose outputs are plain sums of their inputs, so a test can
 * trace each output value back to what produced it. Each call computes its answer, records its
 * inputs under a lock and returns the result through a helper that can pad the rows in memory.
 * Both models write to one log, which the returned pair holds as well and hands out through
 * lastInputs. The vocoder works on whatever mel it is given and has no link to the flow's answer.
 */
#include "SonavexTestSupport/ScriptedChatterboxFlowVocoder.h"

#include <algorithm>
#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace testsupport::chatterbox {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

constexpr auto float32 = MLMultiArrayDataType::float32;
constexpr auto int32 = MLMultiArrayDataType::int32;

// The named input must be present, since the lookup is dereferenced unchecked. The result is a
// separate vector, so a function can move it into the log once it is done with it.
template <typename Element>
std::vector<Element> read(const platform::ml::MLFeatureProvider& input, const std::string& name) {
    return valuesOf<Element>(*input.featureValue(name)->multiArrayValue());
}

// An array of the shape whose innermost rows are followed by `padding` unused elements,
// filled in row-major order.
std::shared_ptr<MLMultiArray> output(MLShape shape, const ScriptedFlowVocoderOptions& options,
                                     const std::vector<float>& values) {
    MLShape strides(shape.size(), 1);
    // For shape {1, 80, 100} with padding 4 the extent starts at 104, which becomes the stride
    // between rows; the storage ends up with 80 × 104 = 8320 elements. A consumer that ignores
    // strides then reads padding as data.
    std::int64_t extent = shape.back() + options.rowPadding;
    // The index is signed so that the loop can end below 0, and so that a shape of one dimension
    // skips it.
    for (auto dimension = static_cast<std::ptrdiff_t>(shape.size()) - 2; dimension >= 0;
         --dimension) {
        strides[dimension] = extent;
        extent *= shape[dimension];
    }
    auto storage = MLMultiArray::make({extent}, options.outputType);
    // The array borrows the storage and keeps it alive for as long as it lives.
    auto array =
        MLMultiArray::wrapping(storage->dataPointer(), std::move(shape), options.outputType,
                               std::move(strides), [storage](void*) {});
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Indexes the array's own elements, not the storage: in the example above, value 100 is
        // the start of the second row and lands at storage element 104.
        array->setValue(static_cast<std::int64_t>(i), values[i]);
    }
    return array;
}

platform::ml::ProgrammaticModel flowModel(const ScriptedFlowVocoderOptions& options,
                                          std::shared_ptr<std::mutex> mutex,
                                          std::shared_ptr<FlowVocoderInputs> log) {
    const auto tokens = options.buckets.flowTokens;
    const auto frames = options.buckets.melFrames;
    // Can make the declared and answered mel longer or shorter than the frames of the inputs.
    const auto melFrames = options.melOutputFrames.value_or(frames);
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("tokens", int32, {1, tokens}),
         MLFeatureDescription::multiArray("token_len", int32, {1}),
         MLFeatureDescription::multiArray("prompt_len", int32, {1}),
         MLFeatureDescription::multiArray("prompt_feat", float32, {1, frames, 80}),
         MLFeatureDescription::multiArray("embedding", float32, {1, 192}),
         MLFeatureDescription::multiArray("z", float32, {1, 80, frames})},
        {MLFeatureDescription::multiArray(options.melName, options.outputType,
                                          {1, 80, melFrames})});
    // Takes the options by value, because the parameter is a reference and the function is called
    // after this builder has returned.
    auto function = [options, mutex, log, frames, melFrames](
                        const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
        const auto tokenValues = read<std::int32_t>(input, "tokens");
        const auto z = read<float>(input, "z");
        std::vector<float> mel(static_cast<std::size_t>(80 * melFrames));
        for (std::int64_t channel = 0; channel < 80; ++channel) {
            for (std::int64_t frame = 0; frame < melFrames; ++frame) {
                // Each token covers two frames, so frames 6 and 7 both read token 3. Frames past
                // the last token use 0.
                const auto token = frame / 2 < static_cast<std::int64_t>(tokenValues.size())
                                       ? tokenValues[static_cast<std::size_t>(frame / 2)]
                                       : 0;
                // z has rows of `frames` values while the mel below has rows of `melFrames`, so
                // the two offsets differ once the output length is overridden. Frames that z lacks
                // get no noise.
                const auto noise =
                    frame < frames ? z[static_cast<std::size_t>(channel * frames + frame)] : 0.0f;
                // Token 7 in channel 2 gives 20007 plus the noise. Tokens from 0 to 9999 therefore
                // keep the channels apart, and channel 79 starts at 790,000, still exact in a
                // float.
                mel[static_cast<std::size_t>(channel * melFrames + frame)] =
                    noise + static_cast<float>(token + 10000 * channel);
            }
        }
        {
            // One lock covers the whole record, so a reader never sees half of a call. Inputs are
            // overwritten by each call while the counter adds up.
            const std::lock_guard lock(*mutex);
            log->flowCalls += 1;
            log->tokens = tokenValues;
            log->tokenLen = read<std::int32_t>(input, "token_len")[0];
            log->promptLen = read<std::int32_t>(input, "prompt_len")[0];
            log->promptFeat = read<float>(input, "prompt_feat");
            log->embedding = read<float>(input, "embedding");
            log->z = z;
        }
        return platform::ml::MLFeatureDictionary{
            {options.melName,
             MLFeatureValue::fromMultiArray(output({1, 80, melFrames}, options, mel))}};
    };
    return {std::move(description), std::move(function)};
}

platform::ml::ProgrammaticModel vocoderModel(const ScriptedFlowVocoderOptions& options,
                                             std::shared_ptr<std::mutex> mutex,
                                             std::shared_ptr<FlowVocoderInputs> log) {
    const auto frames = options.buckets.melFrames;
    // Each mel frame stands for 480 samples, so 250 frames make a window of 120,000.
    const auto window = frames * 480;
    const auto length = options.audioLength.value_or(window);
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("mel", float32, {1, 80, frames}),
         MLFeatureDescription::multiArray("phase_vec", float32, {1, 9, 1}),
         MLFeatureDescription::multiArray("noise", float32, {1, 9, window})},
        {MLFeatureDescription::multiArray(options.audioName, options.outputType, {1, length})});
    auto function = [options, mutex, log, frames, window, length](
                        const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
        auto mel = read<float>(input, "mel");
        auto phases = read<float>(input, "phase_vec");
        auto noise = read<float>(input, "noise");
        std::vector<float> audio(static_cast<std::size_t>(length));
        for (std::int64_t s = 0; s < length; ++s) {
            // Audio longer than the window repeats the last frame instead of reading on into the
            // next channel.
            const auto frame = std::min(s / 480, frames - 1);
            // The noise is nine rows of `window` values laid end to end. Audio up to one window
            // uses the first row only; a longer one runs on into the next rows and gets 0 after
            // the ninth.
            const float noiseValue = s < 9 * window ? noise[static_cast<std::size_t>(s)] : 0.0f;
            // Only mel channel 0 is heard, and phase element 0 is not used. Sample 485 adds mel
            // frame 1, phase element 1 + 485 mod 8 = 6 and noise value 485.
            audio[static_cast<std::size_t>(s)] = (mel[static_cast<std::size_t>(frame)] +
                                                  phases[static_cast<std::size_t>(1 + s % 8)]) +
                                                 noiseValue;
        }
        {
            const std::lock_guard lock(*mutex);
            log->vocoderCalls += 1;
            // Moving empties the vectors, so this has to follow the loop that reads them.
            log->vocoderMel = std::move(mel);
            log->phaseVec = std::move(phases);
            log->noise = std::move(noise);
        }
        return platform::ml::MLFeatureDictionary{
            {options.audioName,
             MLFeatureValue::fromMultiArray(output({1, length}, options, audio))}};
    };
    return {std::move(description), std::move(function)};
}

}  // namespace

FlowVocoderInputs ScriptedFlowVocoder::lastInputs() const {
    // Returns a copy made under the lock, so the caller can inspect it while the models go on
    // running.
    const std::lock_guard lock(*mutex);
    return *inputs;
}

ScriptedFlowVocoder loadScriptedFlowVocoder(const std::filesystem::path& folder,
                                            const std::string& prefix,
                                            ScriptedFlowVocoderOptions options) {
    ScriptedFlowVocoder pair;
    // The mutex and the log must exist before the builders run, since each function copies these
    // pointers; created later, they would be null inside the models.
    pair.mutex = std::make_shared<std::mutex>();
    pair.inputs = std::make_shared<FlowVocoderInputs>();
    // The suffixes keep the two models apart under one prefix; separate pairs should get separate
    // prefixes.
    pair.flow = parakeet::loadProgrammaticModel(folder, prefix + "-flow",
                                                flowModel(options, pair.mutex, pair.inputs));
    pair.vocoder = parakeet::loadProgrammaticModel(folder, prefix + "-vocoder",
                                                   vocoderModel(options, pair.mutex, pair.inputs));
    return pair;
}

}  // namespace testsupport::chatterbox
