/*
 * Stands in for the four Supertonic-3 models with small closures whose answers are simple
 * arithmetic on their inputs, so a test can trace a value from text id to sample. The constructor
 * registers the closures by name, writeRepository lays out model folders that point at those
 * names, and the destructor takes the names back. All closures share one State, which holds the
 * options, the scripted durations, the failure switch and the call log. Predictions may overlap
 * with each other and with the test's own calls, so a mutex guards what changes after
 * construction.
 */
#include "SonavexTestSupport/ScriptedSupertonic3Models.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ModelNames/ModelNamesSupertonic3.h"
#include "TestSupport/MultiArrayValues.h"

namespace testsupport::supertonic3 {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
namespace names = sonavex::ModelNames::Supertonic3;

constexpr auto float32 = MLMultiArrayDataType::float32;
constexpr auto int32 = MLMultiArrayDataType::int32;
constexpr std::int64_t textLength = 128;

template <typename Element>
std::vector<Element> supertonic3InputValues(const MLFeatureProvider& input,
                                            const std::string& name) {
    // The named input must be present and hold a multi-array, as neither step is checked here.
    return valuesOf<Element>(*input.featureValue(name)->multiArrayValue());
}

MLShape supertonic3InputShape(const MLFeatureProvider& input, const std::string& name) {
    return input.featureValue(name)->multiArrayValue()->shape();
}

}  // namespace

struct ScriptedSupertonic3Models::State {
    // Set once by the constructor before any model is built or registered, and only read
    // afterwards, which is why closures may read it without the lock.
    ScriptedSupertonic3Options options;
    // Guards the script, the failure switch and the log below. Each closure and each accessor
    // takes it before touching them.
    std::mutex mutex;
    std::vector<float> durations{1.0f};
    // Index of the next scripted duration. It runs on past the end of the list and is clamped
    // where it is used.
    std::size_t nextDuration = 0;
    bool failing = false;
    Supertonic3Calls calls;

    // Both the declared description and the answer take their name from here, so the two agree
    // even when renamed: with "wav" in missingOutputs the model declares and answers
    // "renamed_wav".
    std::string outputName(const std::string& name) const {
        return options.missingOutputs.contains(name) ? "renamed_" + name : name;
    }

    // The empty shape leaves the output's extents open, so an answer with a deliberately wrong
    // count does not contradict the description.
    MLFeatureDescription outputDescription(const std::string& name) const {
        return MLFeatureDescription::multiArray(outputName(name), options.outputType, {});
    }

    MLFeatureDictionary output(const std::string& name, MLShape shape,
                               const std::vector<float>& values) const {
        return {{outputName(name),
                 MLFeatureValue::fromMultiArray(filled(
                     std::move(shape), {values.begin(), values.end()}, options.outputType))}};
    }
};

namespace {

using State = ScriptedSupertonic3Models::State;

platform::ml::ProgrammaticModel supertonic3DurationModel(std::shared_ptr<State> state) {
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("text_ids", int32, {1, textLength}),
         MLFeatureDescription::multiArray("text_mask", float32, {1, 1, textLength}),
         MLFeatureDescription::multiArray("style_dp", float32, {1, 8, 16})},
        {state->outputDescription("duration")});
    // The closure holds its own reference to the state, so the state lasts as long as a registered
    // or loaded copy of the model does.
    auto function = [state](const MLFeatureProvider& input, platform::ml::MLState*) {
        // Held for the whole prediction, so that taking a duration and logging the call happen as
        // one step even when syntheses overlap.
        const std::lock_guard lock(state->mutex);
        state->calls.durationCalls += 1;
        state->calls.textIds = supertonic3InputValues<std::int32_t>(input, "text_ids");
        state->calls.textMask = supertonic3InputValues<float>(input, "text_mask");
        state->calls.styleDp = supertonic3InputValues<float>(input, "style_dp");
        // Clamping repeats the last entry: a script of 1.0 and 2.5 answers 1.0, 2.5, 2.5 and so
        // on. The list must hold at least one value, since size() - 1 would wrap around on an
        // empty one.
        const float seconds =
            state->durations[std::min(state->nextDuration, state->durations.size() - 1)];
        state->nextDuration += 1;
        return state->output("duration", {1}, {seconds});
    };
    return {std::move(description), std::move(function)};
}

platform::ml::ProgrammaticModel supertonic3EncoderModel(std::shared_ptr<State> state) {
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("text_ids", int32, {1, textLength}),
         MLFeatureDescription::multiArray("text_mask", float32, {1, 1, textLength}),
         MLFeatureDescription::multiArray("style_ttl", float32, {1, 50, 256})},
        {state->outputDescription("text_emb")});
    auto function = [state](const MLFeatureProvider& input, platform::ml::MLState*) {
        const auto ids = supertonic3InputValues<std::int32_t>(input, "text_ids");
        std::vector<float> embedding(static_cast<std::size_t>(256 * textLength));
        // The embedding is laid out row by row, 128 positions per dimension, so i % 128 is the
        // text position. Index 130 is dimension 1, position 2, and takes ids[2].
        for (std::size_t i = 0; i < embedding.size(); ++i) {
            embedding[i] = static_cast<float>(ids[i % textLength]);
        }
        // The embedding is computed before locking, since it needs only this call's input. The
        // lock covers just the log.
        const std::lock_guard lock(state->mutex);
        state->calls.encoderCalls += 1;
        state->calls.styleTtl = supertonic3InputValues<float>(input, "style_ttl");
        return state->output("text_emb", {1, 256, textLength}, embedding);
    };
    return {std::move(description), std::move(function)};
}

// A fixed latent length for the bucket models; none takes any.
platform::ml::ProgrammaticModel supertonic3EstimatorModel(std::shared_ptr<State> state,
                                                          std::optional<std::int64_t> bucket) {
    // An empty shape accepts a latent of any length. A bucket model fixes the last extent of both
    // latent and mask, so the two must be fed at the same length.
    const MLShape latentShape = bucket ? MLShape{1, 144, *bucket} : MLShape{};
    const MLShape maskShape = bucket ? MLShape{1, 1, *bucket} : MLShape{};
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("noisy_latent", float32, latentShape),
         MLFeatureDescription::multiArray("text_emb", state->options.outputType, {}),
         MLFeatureDescription::multiArray("style_ttl", float32, {1, 50, 256}),
         MLFeatureDescription::multiArray("latent_mask", float32, maskShape),
         MLFeatureDescription::multiArray("text_mask", float32, {1, 1, textLength}),
         MLFeatureDescription::multiArray("current_step", float32, {1}),
         MLFeatureDescription::multiArray("total_step", float32, {1})},
        {state->outputDescription("denoised_latent")});
    auto function = [state](const MLFeatureProvider& input, platform::ml::MLState*) {
        const MLShape shape = supertonic3InputShape(input, "noisy_latent");
        auto latent = supertonic3InputValues<float>(input, "noisy_latent");
        const auto mask = supertonic3InputValues<float>(input, "latent_mask");
        const float step = supertonic3InputValues<float>(input, "current_step")[0];
        const auto length = static_cast<std::size_t>(shape[2]);
        std::vector<float> denoised(latent.size());
        // The latent is stored channel by channel, so i % length is the frame and one mask row
        // serves all channels. With length 4, index 5 is channel 1, frame 1, and uses mask[1]. If
        // each answer is fed into the next step, steps 0, 1 and 2 add 1 + 2 + 3 = 6 to an unmasked
        // frame and nothing to a masked one, which shows both skipped and repeated steps.
        for (std::size_t i = 0; i < latent.size(); ++i) {
            denoised[i] = latent[i] + (step + 1.0f) * mask[i % length];
        }
        const std::lock_guard lock(state->mutex);
        Supertonic3EstimatorCall call;
        call.latentLength = shape[2];
        call.currentStep = step;
        call.totalStep = supertonic3InputValues<float>(input, "total_step")[0];
        // Moved only now, because the loop above still needed the latent. From here on only
        // denoised and shape may be used.
        call.noisyLatent = std::move(latent);
        call.latentMask = mask;
        call.firstTextEmb = supertonic3InputValues<float>(input, "text_emb")[0];
        state->calls.estimatorCalls.push_back(std::move(call));
        // Answers a flat array of the requested count instead of the latent's shape. Values are
        // cut from the end, or zeros appended when the count is larger. The call is already logged
        // by then.
        if (state->options.denoisedCount) {
            denoised.resize(static_cast<std::size_t>(*state->options.denoisedCount));
            return state->output("denoised_latent", {*state->options.denoisedCount}, denoised);
        }
        return state->output("denoised_latent", shape, denoised);
    };
    return {std::move(description), std::move(function)};
}

platform::ml::ProgrammaticModel supertonic3VocoderModel(std::shared_ptr<State> state) {
    auto description =
        MLModelDescription::withFeatures({MLFeatureDescription::multiArray("latent", float32, {})},
                                         {state->outputDescription("wav")});
    auto function = [state](const MLFeatureProvider& input, platform::ml::MLState*) {
        const MLShape shape = supertonic3InputShape(input, "latent");
        const auto latent = supertonic3InputValues<float>(input, "latent");
        const std::int64_t frames = shape[2];
        const std::int64_t block = state->options.samplesPerFrame;
        std::vector<float> wav(static_cast<std::size_t>(frames * block));
        // Channel 0 fills the first T values of the latent, so sample / block indexes it directly.
        // The added ramp rises from 0 towards 1 within a frame and marks the position: with 3072
        // samples a frame, sample 4608 is frame 1, offset 1536, and holds latent(0, 1) + 0.5.
        for (std::int64_t sample = 0; sample < frames * block; ++sample) {
            wav[static_cast<std::size_t>(sample)] =
                latent[static_cast<std::size_t>(sample / block)] +
                static_cast<float>(sample % block) / static_cast<float>(block);
        }
        const std::lock_guard lock(state->mutex);
        // Thrown before anything is logged, so vocoderCalls counts successful calls only and the
        // last recorded latent stays in place.
        if (state->failing) {
            throw std::runtime_error("stand-in failure");
        }
        state->calls.vocoderCalls += 1;
        state->calls.vocoderLatent = latent;
        state->calls.vocoderShape.assign(shape.begin(), shape.end());
        return state->output("wav", {1, frames * block}, wav);
    };
    return {std::move(description), std::move(function)};
}

}  // namespace

ScriptedSupertonic3Models::ScriptedSupertonic3Models(std::string prefix,
                                                     ScriptedSupertonic3Options options)
    : prefix_(std::move(prefix)), state_(std::make_shared<State>()) {
    // Must come before the registrations: the builders read the output names and the output type
    // from the options while they declare their models.
    state_->options = std::move(options);
    platform::ml::registerProgrammaticModel(prefix_ + "-duration",
                                            supertonic3DurationModel(state_));
    platform::ml::registerProgrammaticModel(prefix_ + "-encoder", supertonic3EncoderModel(state_));
    platform::ml::registerProgrammaticModel(prefix_ + "-estimator",
                                            supertonic3EstimatorModel(state_, std::nullopt));
    // Each bucket gets a model of its own with fixed shapes, next to the flexible one, but all of
    // them log into the same estimatorCalls.
    for (const int bucket : names::aneBuckets) {
        platform::ml::registerProgrammaticModel(prefix_ + "-estimator-" + std::to_string(bucket),
                                                supertonic3EstimatorModel(state_, bucket));
    }
    platform::ml::registerProgrammaticModel(prefix_ + "-vocoder", supertonic3VocoderModel(state_));
}

// Takes back the names the constructor registered, so the two lists of roles and buckets must stay
// in step. Objects alive at the same time need different prefixes, or one would remove the other's
// models.
ScriptedSupertonic3Models::~ScriptedSupertonic3Models() {
    for (const char* role : {"-duration", "-encoder", "-estimator", "-vocoder"}) {
        platform::ml::unregisterProgrammaticModel(prefix_ + role);
    }
    for (const int bucket : names::aneBuckets) {
        platform::ml::unregisterProgrammaticModel(prefix_ + "-estimator-" + std::to_string(bucket));
    }
}

void ScriptedSupertonic3Models::writeRepository(const std::filesystem::path& folder) const {
    using platform::ml::writeProgrammaticModelFolder;
    writeProgrammaticModelFolder(folder / names::textEncoderFile, prefix_ + "-encoder");
    writeProgrammaticModelFolder(folder / names::durationPredictorFile, prefix_ + "-duration");
    writeProgrammaticModelFolder(folder / names::vocoderFile, prefix_ + "-vocoder");
    writeProgrammaticModelFolder(folder / names::vectorEstimatorFile(), prefix_ + "-estimator");
    // The precisions share the same registered models, so the call log cannot tell which precision
    // was loaded. latentLength shows the length a call ran at.
    for (const char* precision : {"int8", "int6", "int4"}) {
        writeProgrammaticModelFolder(folder / names::vectorEstimatorFile(precision),
                                     prefix_ + "-estimator");
        for (const int bucket : names::aneBuckets) {
            writeProgrammaticModelFolder(folder / names::vectorEstimatorFile(precision, bucket),
                                         prefix_ + "-estimator-" + std::to_string(bucket));
        }
    }
    if (state_->options.configJson) {
        platform::files::writeAtomically(folder / names::configFile, *state_->options.configJson);
    }
    platform::json::Value indexer = platform::json::Value::array();
    // The bound is inclusive, which gives 4608 entries. Entry i holds i, so looking up U+0041
    // yields 65 and the ids in the log can be read as code points.
    for (std::int64_t value = 0; value <= 0x11FF; ++value) {
        indexer.push_back(value);
    }
    platform::files::writeAtomically(folder / names::unicodeIndexerFile, indexer.dump());
}

// Starts the new script from its first entry. The log is left alone, so durationCalls keeps
// counting across scripts.
void ScriptedSupertonic3Models::setDurations(std::vector<float> seconds) {
    const std::lock_guard lock(state_->mutex);
    state_->durations = std::move(seconds);
    state_->nextDuration = 0;
}

void ScriptedSupertonic3Models::setFailing(bool failing) {
    const std::lock_guard lock(state_->mutex);
    state_->failing = failing;
}

// Returns a copy made under the lock, so the caller can inspect it while predictions go on.
Supertonic3Calls ScriptedSupertonic3Models::calls() const {
    const std::lock_guard lock(state_->mutex);
    return state_->calls;
}

std::string supertonic3VoiceFile(const std::vector<std::int64_t>& ttlDims,
                                 const std::vector<std::int64_t>& dpDims,
                                 std::optional<std::int64_t> valueCount) {
    // Builds one style entry. The dims are written exactly as given, even when valueCount makes
    // the data disagree with them, which yields a voice file with a mismatch.
    const auto component = [&](const std::vector<std::int64_t>& dims) {
        std::int64_t count = 1;
        for (const auto extent : dims) {
            count *= extent;
        }
        count = valueCount.value_or(count);
        // Only three dims without a forced count are nested as the dims say. In other cases the
        // values go into one plane with one row, so the data stays three levels deep.
        const bool nested = dims.size() == 3 && !valueCount;
        const std::int64_t rows = nested ? dims[0] * dims[1] : 1;
        const std::int64_t width = nested ? dims[2] : count;
        platform::json::Value data = platform::json::Value::array();
        std::int64_t index = 0;
        // The index runs on across rows and planes, so the pattern follows file order: for dims 1,
        // 50, 256 the second row starts at index 256, and 256 % 13 = 9 gives 9 / 13 - 0.5, about
        // 0.19. If the first dim is 0 the loop body never runs, so the division by it below is not
        // reached.
        for (std::int64_t outer = 0; outer < (nested ? dims[0] : 1); ++outer) {
            platform::json::Value plane = platform::json::Value::array();
            for (std::int64_t row = 0; row < rows / (nested ? dims[0] : 1); ++row) {
                platform::json::Value values = platform::json::Value::array();
                for (std::int64_t column = 0; column < width; ++column, ++index) {
                    values.push_back(static_cast<float>(index % 13) / 13.0f - 0.5f);
                }
                plane.push_back(std::move(values));
            }
            data.push_back(std::move(plane));
        }
        return platform::json::Value{{"data", data}, {"dims", dims}, {"type", "float32"}};
    };
    return platform::json::Value{{"style_ttl", component(ttlDims)}, {"style_dp", component(dpDims)}}
        .dump();
}

}  // namespace testsupport::supertonic3
