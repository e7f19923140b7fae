/*
 * Stands in for a text-to-speech pipeline of text encoder, flow decoder and two vocoder sizes,
 * using arithmetic simple enough for a test to predict. Token ids become embeddings, the decoder's
 * velocity pulls its state towards the sum of the text and speech conditions, and the vocoder
 * spreads the first mel band over the samples. All four models write what they were fed into one
 * record guarded by one mutex, which a test reads as a copied snapshot. The object registers the
 * models when constructed and unregisters them when destroyed, so it should outlive any loading of
 * the folders it writes.
 */
#include "SonavexTestSupport/ScriptedLuxTtsModels.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/MultiArrayValues.h"

namespace testsupport::luxtts {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLShape;

constexpr auto luxFloat32 = platform::ml::MLMultiArrayDataType::float32;
constexpr auto luxInt32 = platform::ml::MLMultiArrayDataType::int32;
constexpr std::int64_t luxSlots = 256;
constexpr std::int64_t luxFrames = 1024;
constexpr std::int64_t luxBands = 100;
constexpr std::int64_t luxHop = 512;

template <typename Element>
std::vector<Element> luxRead(const platform::ml::MLFeatureProvider& input,
                             const std::string& name) {
    return valuesOf<Element>(*input.featureValue(name)->multiArrayValue());
}

// An array of the shape in the layout, filled in logical order.
std::shared_ptr<MLMultiArray> luxOutput(MLShape shape, const LuxTtsOutputLayout& layout,
                                        const std::vector<float>& values) {
    MLShape strides(shape.size(), layout.lastStride);
    // Strides are built from the last dimension outwards. For shape {1, 4, 100} with a last stride
    // of 2 and a padding of 10, a row takes 100 * 2 + 10 = 210 elements, the strides become {840,
    // 210, 2} and the storage holds 840.
    std::int64_t extent = shape.back() * layout.lastStride + layout.rowPadding;
    // The index is signed because a rank-one shape starts it at -1, which must end the loop at
    // once rather than wrap around.
    for (auto dimension = static_cast<std::ptrdiff_t>(shape.size()) - 2; dimension >= 0;
         --dimension) {
        strides[static_cast<std::size_t>(dimension)] = extent;
        extent *= shape[static_cast<std::size_t>(dimension)];
    }
    auto storage = MLMultiArray::make({extent}, layout.type);
    // The returned array only borrows the memory, so its deleter captures the storage to keep it
    // alive as long as the array needs it.
    auto array = MLMultiArray::wrapping(storage->dataPointer(), std::move(shape), layout.type,
                                        std::move(strides), [storage](void*) {});
    for (std::size_t i = 0; i < values.size(); ++i) {
        array->setValue(static_cast<std::int64_t>(i), values[i]);
    }
    return array;
}

platform::ml::ProgrammaticModel luxEncoder(const ScriptedLuxTtsOptions& options,
                                           std::shared_ptr<std::mutex> mutex,
                                           std::shared_ptr<LuxTtsModelInputs> log) {
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("tokens", luxInt32, {1, luxSlots}),
         MLFeatureDescription::multiArray("padding_mask", luxFloat32, {1, luxSlots})},
        {MLFeatureDescription::multiArray(options.embedsName, options.embeds.type,
                                          {1, options.embedRows, luxBands})});
    auto function = [options, mutex, log](const platform::ml::MLFeatureProvider& input,
                                          platform::ml::MLState*) {
        auto tokens = luxRead<std::int32_t>(input, "tokens");
        auto mask = luxRead<float>(input, "padding_mask");
        std::vector<float> embeds(static_cast<std::size_t>(options.embedRows * luxBands));
        for (std::int64_t row = 0; row < options.embedRows; ++row) {
            // Rows beyond the 256 token slots repeat the last slot, which keeps the lookup in
            // range when more rows are requested.
            const auto slot = static_cast<std::size_t>(std::min(row, luxSlots - 1));
            // A mask value of 0 marks a real token. Token 7 at band 3 gives 7 / 100 + 3 / 10000 =
            // 0.0703, so both id and band can be read back. Padded slots stay negative in every
            // band, at most -0.5 + 0.0099, and so stand apart from tokens with ids of 0 or more.
            const float base =
                mask[slot] == 0.0f ? static_cast<float>(tokens[slot]) / 100.0f : -0.5f;
            for (std::int64_t band = 0; band < luxBands; ++band) {
                embeds[static_cast<std::size_t>(row * luxBands + band)] =
                    base + static_cast<float>(band) / 10000.0f;
            }
        }
        {
            const std::lock_guard lock(*mutex);
            log->encoderCalls += 1;
            log->tokens = std::move(tokens);
            log->tokenMask = std::move(mask);
        }
        return platform::ml::MLFeatureDictionary{
            {options.embedsName, MLFeatureValue::fromMultiArray(luxOutput(
                                     {1, options.embedRows, luxBands}, options.embeds, embeds))}};
    };
    return {std::move(description), std::move(function)};
}

platform::ml::ProgrammaticModel luxDecoder(const ScriptedLuxTtsOptions& options,
                                           std::shared_ptr<std::mutex> mutex,
                                           std::shared_ptr<LuxTtsModelInputs> log) {
    const MLShape frames{1, luxFrames, luxBands};
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("t", luxFloat32, {1}),
         MLFeatureDescription::multiArray("x", luxFloat32, frames),
         MLFeatureDescription::multiArray("text_condition", luxFloat32, frames),
         MLFeatureDescription::multiArray("speech_condition", luxFloat32, frames),
         MLFeatureDescription::multiArray("guidance_scale", luxFloat32, {1}),
         MLFeatureDescription::multiArray("padding_mask", luxFloat32, {1, luxFrames})},
        {MLFeatureDescription::multiArray(options.velocityName, options.velocity.type,
                                          {1, options.velocityRows, luxBands})});
    auto function = [options, mutex, log](const platform::ml::MLFeatureProvider& input,
                                          platform::ml::MLState*) {
        const float t = luxRead<float>(input, "t")[0];
        auto x = luxRead<float>(input, "x");
        auto text = luxRead<float>(input, "text_condition");
        auto speech = luxRead<float>(input, "speech_condition");
        int call = 0;
        {
            const std::lock_guard lock(*mutex);
            // The call number is taken before the increment, so decoder calls count from 0.
            call = log->decoderCalls++;
            log->times.push_back(t);
            // Time 0 marks the start of a sampling run. Each run appends the first element of its
            // noise, while the other fields are overwritten and describe the latest run only. The
            // arrays are copied, not moved, because the velocity below still needs them.
            if (t == 0.0f) {
                log->noiseHeads.push_back(x.front());
                log->firstState = x;
                log->textCondition = text;
                log->speechCondition = speech;
                log->frameMask = luxRead<float>(input, "padding_mask");
                log->guidanceScale = luxRead<float>(input, "guidance_scale")[0];
            }
        }
        // Checked after logging, so a failing call still shows in the count and the times. The
        // lock has been released by then.
        if (options.failingDecoderCall == call) {
            throw std::runtime_error("scripted decoder failure");
        }
        const auto count = static_cast<std::size_t>(options.velocityRows * luxBands);
        std::vector<float> velocity(count);
        // The velocity is the one that reaches text + speech exactly at time 1. With x = 0.2, text
        // = 0.5, speech = 0.1 and t = 0.5 it is 0.4 / 0.5 = 0.8, and a step of 0.5 lands on 0.6.
        // The time must stay below 1, where the divisor becomes 0. Rows requested beyond the
        // input's 1024 frames keep a velocity of 0.
        for (std::size_t i = 0; i < count && i < x.size(); ++i) {
            velocity[i] = (text[i] + speech[i] - x[i]) / (1.0f - t);
        }
        return platform::ml::MLFeatureDictionary{
            {options.velocityName,
             MLFeatureValue::fromMultiArray(
                 luxOutput({1, options.velocityRows, luxBands}, options.velocity, velocity))}};
    };
    return {std::move(description), std::move(function)};
}

platform::ml::ProgrammaticModel luxVocoder(std::int64_t bucket,
                                           const ScriptedLuxTtsOptions& options,
                                           std::shared_ptr<std::mutex> mutex,
                                           std::shared_ptr<LuxTtsModelInputs> log) {
    // Unless overridden, each mel column yields 512 samples: 282 columns give 144384.
    const std::int64_t length = options.audioLength.value_or(bucket * luxHop);
    const MLShape audioShape = options.audioOfRankOne ? MLShape{length} : MLShape{1, length};
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("mel", luxFloat32, {1, luxBands, bucket})},
        {MLFeatureDescription::multiArray(options.audioName, options.audio.type, audioShape)});
    auto function = [options, mutex, log, bucket, length, audioShape](
                        const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
        auto mel = luxRead<float>(input, "mel");
        std::vector<float> audio(static_cast<std::size_t>(length));
        for (std::int64_t s = 0; s < length; ++s) {
            // The mel is laid out band by band, so its first `bucket` values are band 0 and the
            // column alone indexes it. Sample 1030 takes column 2 plus 6 / 1000000, which marks
            // its place within the hop. The clamp repeats the last column when the audio is longer
            // than the mel covers.
            const std::int64_t column = std::min(s / luxHop, bucket - 1);
            audio[static_cast<std::size_t>(s)] = mel[static_cast<std::size_t>(column)] +
                                                 static_cast<float>(s % luxHop) / 1'000'000.0f;
        }
        int call = 0;
        {
            const std::lock_guard lock(*mutex);
            call = log->vocoderCalls++;
            log->mel = std::move(mel);
            log->melBucket = bucket;
        }
        // Runs outside the lock, so the callback may read the recorded inputs, which takes the
        // same mutex, without deadlocking. This call's mel is already recorded by then.
        if (options.onVocoderCall) {
            options.onVocoderCall(call, audio);
        }
        return platform::ml::MLFeatureDictionary{
            {options.audioName,
             MLFeatureValue::fromMultiArray(luxOutput(audioShape, options.audio, audio))}};
    };
    return {std::move(description), std::move(function)};
}

}  // namespace

// Each model copies the options and shares ownership of the mutex and the record, so its function
// does not depend on this object's lifetime. Names are built from the prefix alone, so instances
// alive together need different prefixes.
ScriptedLuxTtsModels::ScriptedLuxTtsModels(std::string prefix, ScriptedLuxTtsOptions options)
    : prefix_(std::move(prefix)),
      mutex_(std::make_shared<std::mutex>()),
      inputs_(std::make_shared<LuxTtsModelInputs>()) {
    platform::ml::registerProgrammaticModel(prefix_ + "-encoder",
                                            luxEncoder(options, mutex_, inputs_));
    platform::ml::registerProgrammaticModel(prefix_ + "-decoder",
                                            luxDecoder(options, mutex_, inputs_));
    for (const std::int64_t bucket : {282, 555}) {
        platform::ml::registerProgrammaticModel(prefix_ + "-vocoder" + std::to_string(bucket),
                                                luxVocoder(bucket, options, mutex_, inputs_));
    }
}

ScriptedLuxTtsModels::~ScriptedLuxTtsModels() {
    // These suffixes must match the ones built in the constructor, including both bucket numbers;
    // a new bucket has to be added here and in `writeRepository` too.
    for (const char* model : {"-encoder", "-decoder", "-vocoder282", "-vocoder555"}) {
        platform::ml::unregisterProgrammaticModel(prefix_ + model);
    }
}

void ScriptedLuxTtsModels::writeRepository(const std::filesystem::path& folder,
                                           const std::vector<std::string>& variants,
                                           const std::string& tokensText) const {
    // Every variant folder names the same encoder and decoder, so variants behave alike and log
    // into the same record. The vocoders are written once, outside the variants.
    for (const auto& variant : variants) {
        platform::ml::writeProgrammaticModelFolder(folder / variant / "TextEncoder.mlmodelc",
                                                   prefix_ + "-encoder");
        platform::ml::writeProgrammaticModelFolder(folder / variant / "FmDecoder.mlmodelc",
                                                   prefix_ + "-decoder");
    }
    platform::ml::writeProgrammaticModelFolder(folder / "vocoder/Vocoder282.mlmodelc",
                                               prefix_ + "-vocoder282");
    platform::ml::writeProgrammaticModelFolder(folder / "vocoder/Vocoder555.mlmodelc",
                                               prefix_ + "-vocoder555");
    platform::files::writeAtomically(folder / "tokens.txt", tokensText);
    platform::files::writeAtomically(folder / "config.json", "{}");
}

LuxTtsModelInputs ScriptedLuxTtsModels::lastInputs() const {
    const std::lock_guard lock(*mutex_);
    // The copy is made while the lock is held, so it does not mix fields from a prediction still
    // being logged.
    return *inputs_;
}

std::string luxTtsTokensText() {
    std::string text = "_\t0\n \t1\n";
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        // Letters follow the two entries above, so 'a' is 2, 'c' is 4 and 'z' is 27. The comma and
        // full stop then take 28 and 29, leaving no gap in the ids.
        text += std::string(1, letter) + "\t" + std::to_string(letter - 'a' + 2) + "\n";
    }
    return text + ",\t28\n.\t29\n";
}

}  // namespace testsupport::luxtts
