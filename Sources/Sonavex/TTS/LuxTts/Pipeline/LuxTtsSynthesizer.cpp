/*
 * Turns prompt ids, text ids and a 24 kHz prompt into 48 kHz speech in one pass of three models.
 * The prompt is levelled and turned into mel frames, whose count sets the pass sizes; the text
 * encoder then gives one embedding per token, the decoder carries noise to a mel over several
 * steps, and the vocoder renders the generated part. LuxTtsPassSizes fixes the array extents for
 * every stage, so its limits are checked before any model is fetched. Allocation, prediction and
 * output problems are rethrown as LuxTtsError naming the stage.
 */
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSynthesizer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "Platform/DSP/VectorArithmetic.h"
#include "Platform/DSP/VectorRMS.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/LuxTts/Assets/LuxTtsModelStore.h"
#include "Sonavex/TTS/LuxTts/LuxTtsConstants.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsMelExtractor.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSolver.h"

namespace sonavex {

namespace {

namespace lux = LuxTtsConstants;
namespace ml = platform::ml;
using ml::MLMultiArray;
using ml::MLMultiArrayDataType;

// Width of a mel frame and of a token embedding alike, so row offsets in both are multiples of it.
constexpr std::int64_t luxTtsBands = lux::featDim;
// Undoes the feature scale of the generated frames before the vocoder.
constexpr float luxTtsInverseFeatScale = 10.0f;

std::shared_ptr<MLMultiArray> luxTtsArray(ml::MLShape shape, MLMultiArrayDataType dataType) {
    try {
        return MLMultiArray::make(std::move(shape), dataType);
    } catch (const std::exception& error) {
        throw LuxTtsError::inferenceFailed("allocation", error.what());
    }
}

std::shared_ptr<ml::MLFeatureProvider> luxTtsPredict(const std::string& stage,
                                                     const ml::MLModel& model,
                                                     const ml::MLFeatureProvider& inputs) {
    try {
        return model.prediction(inputs);
    } catch (const std::exception& error) {
        throw LuxTtsError::inferenceFailed(stage, error.what());
    }
}

// Turns an absent output into an error, so callers can dereference the result directly.
std::shared_ptr<MLMultiArray> luxTtsOutput(const ml::MLFeatureProvider& outputs,
                                           const std::string& name, const std::string& stage,
                                           const std::string& missing) {
    auto array = multiArrayOutput(outputs, name);
    if (!array) {
        throw LuxTtsError::inferenceFailed(stage, missing);
    }
    return array;
}

// Rows 0..rowCount−1 of an output, rowLength values each, into `destination`: the output must
// be float32 of rank at least 2 with stride 1 along its last dimension, room for the rows in
// its last two dimensions, row i starting at i times the stride of the second-to-last.
void luxTtsCopyRows(const MLMultiArray& output, std::int64_t rowCount, std::int64_t rowLength,
                    const std::string& stage, std::span<float> destination) {
    const auto& shape = output.shape();
    const auto& strides = output.strides();
    const std::size_t rank = shape.size();
    // The rank test comes before the indexing of the last two dimensions, which it protects.
    // Stride 1 is required because each row is copied as one contiguous block.
    const bool readable = output.dataType() == MLMultiArrayDataType::float32 && rank >= 2 &&
                          strides[rank - 1] == 1 && shape[rank - 1] >= rowLength &&
                          shape[rank - 2] >= rowCount;
    if (!readable) {
        throw LuxTtsError::inferenceFailed(
            stage, "unexpected output layout: shape " + ml::formatShape(shape) + " strides " +
                       ml::formatShape(strides) + " dtype " +
                       std::string(ml::toString(output.dataType())) + " for " +
                       std::to_string(rowCount) + "\u00d7" + std::to_string(rowLength) + " read");
    }
    const float* data = output.data<float>();
    const std::int64_t rowStride = strides[rank - 2];
    // Rows may be padded in the output but are packed in the destination: with a stride of 128 and
    // 100 values a row, row 2 is read from 256 and written at 200.
    for (std::int64_t row = 0; row < rowCount; ++row) {
        std::copy_n(data + row * rowStride, rowLength, destination.begin() + row * rowLength);
    }
}

// The first samples that condition the model, refused when any is not finite.
std::span<const float> luxTtsConditioningSamples(std::span<const float> audio) {
    // Samples past the cap are neither checked nor used, so a NaN there does not reject the
    // prompt.
    const auto kept = audio.first(std::min<std::size_t>(audio.size(), lux::maxPromptSamples));
    const auto finite = [](float sample) { return std::isfinite(sample); };
    const auto first = std::find_if_not(kept.begin(), kept.end(), finite);
    if (first != kept.end()) {
        // Counting can start at the first bad sample, since everything before it is finite.
        const auto count =
            std::count_if(first, kept.end(), [&](float sample) { return !finite(sample); });
        throw LuxTtsError::invalidPromptAudio(
            "prompt audio holds " + std::to_string(count) +
            " samples that are NaN or infinite, the first at sample " +
            std::to_string(first - kept.begin()));
    }
    return kept;
}

// Works in place, with the product in double and one rounding to float per sample.
void luxTtsScale(std::span<float> samples, double factor) {
    for (float& sample : samples) {
        sample = static_cast<float>(static_cast<double>(sample) * factor);
    }
}

// Refuses an id that narrowing would turn into a different token.
std::int32_t luxTtsEncoderId(std::int64_t id) {
    if (id < std::numeric_limits<std::int32_t>::min() ||
        id > std::numeric_limits<std::int32_t>::max()) {
        throw LuxTtsError::tokenizerFailed("token id " + std::to_string(id) +
                                           " does not fit the text encoder's 32-bit input");
    }
    return static_cast<std::int32_t>(id);
}

// The prompt as the decoder sees it, and the level it had.
struct LuxTtsPromptConditioning {
    // Frame-major, luxTtsBands values a frame, taken after any level change.
    std::vector<float> mel;
    std::int64_t frames = 0;
    // RMS of the kept samples before raising; synthesize needs it to undo the gain.
    float level = 0.0f;
    bool raised = false;
};

// The first five seconds, raised to the target level when quieter, as log-mel frames.
LuxTtsPromptConditioning luxTtsConditionPrompt(std::span<const float> audio) {
    const auto conditioning = luxTtsConditioningSamples(audio);
    LuxTtsPromptConditioning prompt;
    prompt.level = platform::dsp::rootMeanSquare(conditioning);
    // Must precede the gain below, which divides by the level. The negated form refuses a NaN
    // level as well as zero.
    if (!(prompt.level > 0.0f)) {
        throw LuxTtsError::invalidPromptAudio("prompt audio is silent");
    }
    // A copy, because the caller's audio is read-only and the gain is applied in place.
    std::vector<float> samples(conditioning.begin(), conditioning.end());
    // Louder prompts stay as they are. A prompt at half the target level is doubled here, and the
    // finished speech is halved in synthesize.
    prompt.raised = prompt.level < lux::targetRms;
    if (prompt.raised) {
        luxTtsScale(samples, static_cast<double>(lux::targetRms) / prompt.level);
    }
    // The extractor holds scratch buffers and serves one call at a time, so each call builds its
    // own.
    prompt.mel = LuxTtsMelExtractor().extract(samples);
    prompt.frames = static_cast<std::int64_t>(prompt.mel.size()) / luxTtsBands;
    // Happens below 128 samples, half a hop. Stopping here also keeps a zero frame count out of
    // the duration estimate.
    if (prompt.frames == 0) {
        throw LuxTtsError::invalidPromptAudio("prompt too short for one mel frame");
    }
    return prompt;
}

// The fixed shapes one pass fills.
struct LuxTtsPassSizes {
    // Prompt and text ids together, without the pad slot.
    std::int64_t tokens = 0;
    // Frames to be spoken, excluding the prompt's.
    std::int64_t generated = 0;
    // Prompt and generated frames together: the part of the decoder's fixed length that is in use.
    std::int64_t features = 0;
    // Mel columns of the chosen vocoder, at least `generated`.
    std::int64_t bucket = 0;
};

// The token slots, the frames of the text at the prompt's pace and the vocoder bucket, each
// refused past its limit. The estimate is compared in double, so no speed wraps it.
LuxTtsPassSizes luxTtsPlanPass(std::int64_t promptFrames, std::int64_t promptTokens,
                               std::int64_t textTokens, float speed) {
    LuxTtsPassSizes sizes;
    sizes.tokens = promptTokens + textTokens;
    // One slot stays free for padding, because luxTtsEncode reads the embedding of the first pad
    // slot too.
    if (sizes.tokens > lux::maxTokens - 1) {
        throw LuxTtsError::inputTooLong("prompt + text tokens " + std::to_string(sizes.tokens) +
                                        " + pad slot > " + std::to_string(lux::maxTokens));
    }
    const double estimate =
        LuxTtsSolver::generatedFrames(promptFrames, promptTokens, textTokens, speed);
    const double features = static_cast<double>(promptFrames) + estimate;
    // Has to come before the cast to an integer: a tiny speed can make the estimate huge or
    // infinite, and it is refused here while still a double.
    if (features > lux::maxFrames) {
        throw LuxTtsError::inputTooLong("features length " +
                                        platform::text::fixedDecimal(features, 0) + " > " +
                                        std::to_string(lux::maxFrames) + " frames " +
                                        "(shorter text or shorter prompt required)");
    }
    // 200 prompt frames over 50 ids are 4 per id; 70 text ids at speed 1.25 then take 280 / 1.25 =
    // 224 frames, and the features length is 424.
    sizes.generated = static_cast<std::int64_t>(estimate);
    sizes.features = promptFrames + sizes.generated;
    // The vocoder stage keeps one hop less than it has frames, so a single frame would yield no
    // samples.
    if (sizes.generated < 2) {
        throw LuxTtsError::tokenizerFailed("estimated only " + std::to_string(sizes.generated) +
                                           " generated frames \u2014 text too short");
    }
    // Takes the first bucket that is large enough, which is the smallest only while the list is in
    // ascending order.
    const auto bucket = std::find_if(lux::vocoderBuckets.begin(), lux::vocoderBuckets.end(),
                                     [&](int frames) { return frames >= sizes.generated; });
    if (bucket == lux::vocoderBuckets.end()) {
        throw LuxTtsError::inputTooLong("generated frames " + std::to_string(sizes.generated) +
                                        " exceed the largest vocoder bucket " + "(" +
                                        std::to_string(lux::vocoderBuckets.back()) + ")");
    }
    sizes.bucket = *bucket;
    return sizes;
}

// One embedding per token and the first pad slot's: count + 1 rows of 100 values.
std::vector<float> luxTtsEncode(const ml::MLModel& encoder,
                                std::span<const std::int64_t> promptTokenIds,
                                std::span<const std::int64_t> textTokenIds, std::int64_t count) {
    auto tokens = luxTtsArray({1, lux::maxTokens}, MLMultiArrayDataType::int32);
    auto mask = luxTtsArray({1, lux::maxTokens}, MLMultiArrayDataType::float32);
    std::int32_t* slots = tokens->data<std::int32_t>();
    // One counter runs through both lists, so text ids follow the prompt's directly and output row
    // i belongs to token i of the joined sequence.
    std::int64_t slot = 0;
    for (const auto ids : {promptTokenIds, textTokenIds}) {
        for (const std::int64_t id : ids) {
            slots[slot++] = luxTtsEncoderId(id);
        }
    }
    // 1 marks padding, from the first slot after the real tokens. The limit in luxTtsPlanPass
    // keeps count below maxTokens, so at least one slot is marked.
    std::fill(mask->data<float>() + count, mask->data<float>() + lux::maxTokens, 1.0f);
    const ml::MLDictionaryFeatureProvider inputs(
        {{"tokens", ml::MLFeatureValue::fromMultiArray(tokens)},
         {"padding_mask", ml::MLFeatureValue::fromMultiArray(mask)}});
    const auto outputs = luxTtsPredict("TextEncoder", encoder, inputs);
    // The extra row is the pad embedding that tokensIndex points to for leftover frames; without
    // it those frames would read past the end.
    std::vector<float> embeddings(static_cast<std::size_t>((count + 1) * luxTtsBands));
    luxTtsCopyRows(*luxTtsOutput(*outputs, "token_embeds", "TextEncoder", "no token_embeds"),
                   count + 1, luxTtsBands, "TextEncoder", embeddings);
    return embeddings;
}

// The generated mel, frame-major: seeded noise carried by the decoder's velocity through the
// anchored Euler steps, each frame conditioned on its token's embedding and the prompt.
std::vector<float> luxTtsIntegrate(const ml::MLModel& decoder, const std::vector<float>& embeddings,
                                   const LuxTtsPromptConditioning& prompt,
                                   const LuxTtsPassSizes& sizes, std::uint64_t seed) {
    // Prompt and text tokens share all the frames equally. Throws when there are fewer frames than
    // tokens, as each token needs at least one.
    const std::vector<std::int64_t> frameTokens =
        LuxTtsSolver::tokensIndex(sizes.tokens, sizes.features);
    const ml::MLShape frameShape{1, lux::maxFrames, luxTtsBands};
    auto textCondition = luxTtsArray(frameShape, MLMultiArrayDataType::float32);
    auto speechCondition = luxTtsArray(frameShape, MLMultiArrayDataType::float32);
    auto state = luxTtsArray(frameShape, MLMultiArrayDataType::float32);
    auto time = luxTtsArray({1}, MLMultiArrayDataType::float32);
    auto guidance = luxTtsArray({1}, MLMultiArrayDataType::float32);
    auto mask = luxTtsArray({1, lux::maxFrames}, MLMultiArrayDataType::float32);
    float* text = textCondition->data<float>();
    // With 120 tokens and 424 frames each token covers 3 frames, so frames 0 to 359 take rows 0 to
    // 119 and the last 64 take row 120, the pad embedding.
    for (std::int64_t frame = 0; frame < sizes.features; ++frame) {
        const std::int64_t row = frameTokens[static_cast<std::size_t>(frame)];
        std::copy_n(embeddings.begin() + row * luxTtsBands, luxTtsBands,
                    text + frame * luxTtsBands);
    }
    // Covers the first prompt.frames frames. The decoder works at this smaller scale, and its
    // result stays there until luxTtsVocode multiplies it back.
    std::transform(prompt.mel.begin(), prompt.mel.end(), speechCondition->data<float>(),
                   [](float value) { return value * lux::featScale; });
    guidance->data<float>()[0] = lux::guidanceScale;
    // Same convention as in the encoder: 1 from the first unused frame to the end of the fixed
    // length.
    std::fill(mask->data<float>() + sizes.features, mask->data<float>() + lux::maxFrames, 1.0f);
    // Built once for all steps. The loop writes new values into `time` and `state` afterwards, so
    // the provider has to keep referring to those same arrays.
    const ml::MLDictionaryFeatureProvider inputs(
        {{"t", ml::MLFeatureValue::fromMultiArray(time)},
         {"x", ml::MLFeatureValue::fromMultiArray(state)},
         {"text_condition", ml::MLFeatureValue::fromMultiArray(textCondition)},
         {"speech_condition", ml::MLFeatureValue::fromMultiArray(speechCondition)},
         {"guidance_scale", ml::MLFeatureValue::fromMultiArray(guidance)},
         {"padding_mask", ml::MLFeatureValue::fromMultiArray(mask)}});

    // Holds the frames in use, not the fixed length, so the number of noise draws depends on the
    // features length. The same seed and sizes start from the same noise.
    std::vector<float> x(static_cast<std::size_t>(sizes.features * luxTtsBands));
    LuxTtsSolver::initialNoise(seed, x);
    std::vector<float> velocity(x.size());
    // One more time than there are steps, so that step k can read entries k − 1 and k.
    const std::vector<double> times = LuxTtsSolver::timeSteps(lux::numSteps, lux::tShift);
    for (int step = 1; step <= lux::numSteps; ++step) {
        const std::string stage = "FmDecoder step " + std::to_string(step - 1);
        const auto tCur = static_cast<float>(times[static_cast<std::size_t>(step - 1)]);
        const auto tNext = static_cast<float>(times[static_cast<std::size_t>(step)]);
        time->data<float>()[0] = tCur;
        // The model reads its own array while the update runs on x, so x must be copied in before
        // each prediction. Frames past the features length are not written.
        std::copy(x.begin(), x.end(), state->data<float>());
        const auto outputs = luxTtsPredict(stage, decoder, inputs);
        luxTtsCopyRows(*luxTtsOutput(*outputs, "v", stage, "no v output"), sizes.features,
                       luxTtsBands, stage, velocity);
        // The last step goes straight to the end estimate without using tNext.
        LuxTtsSolver::anchorEulerUpdate(x, velocity, tCur, tNext, step == lux::numSteps);
    }
    // The prompt's frames are still at the front; luxTtsVocode skips them.
    return x;
}

// The generated frames band-major at ten times their scale, the columns after them at the
// log floor; the vocoder's first (G − 1) × 512 samples, clipped.
std::vector<float> luxTtsVocode(const ml::MLModel& vocoder, const std::vector<float>& x,
                                std::int64_t promptFrames, const LuxTtsPassSizes& sizes) {
    const std::int64_t bucket = sizes.bucket;
    auto mel = luxTtsArray({1, luxTtsBands, bucket}, MLMultiArrayDataType::float32);
    float* bands = mel->data<float>();
    // Fills the whole bucket before the loop writes the generated columns; the other order would
    // erase them.
    std::fill(bands, bands + luxTtsBands * bucket, std::log(lux::logMelFloor));
    for (std::int64_t band = 0; band < luxTtsBands; ++band) {
        for (std::int64_t column = 0; column < sizes.generated; ++column) {
            // Transposes while skipping the prompt: after 200 prompt frames, band 2 of column 5
            // comes from x[205 × 100 + 2] = x[20502], and in a bucket of 300 columns it would land
            // at 2 × 300 + 5 = 605.
            bands[band * bucket + column] =
                luxTtsInverseFeatScale *
                x[static_cast<std::size_t>((promptFrames + column) * luxTtsBands + band)];
        }
    }
    const std::string stage = "Vocoder" + std::to_string(bucket);
    const ml::MLDictionaryFeatureProvider inputs(
        {{"mel", ml::MLFeatureValue::fromMultiArray(mel)}});
    const auto outputs = luxTtsPredict(stage, vocoder, inputs);
    const auto audio = luxTtsOutput(*outputs, "audio", stage, "no audio output");
    // The fallback for an output without dimensions only yields a length; luxTtsCopyRows still
    // refuses it, since it needs rank 2.
    const std::int64_t length = audio->shape().empty() ? audio->count() : audio->shape().back();
    // Cuts off what the vocoder made from the filler columns: 224 generated frames keep 223 × 512
    // = 114176 samples, about 2.4 seconds. A shorter output limits the count instead of being read
    // past its end.
    const std::int64_t kept =
        std::max<std::int64_t>(0, std::min(length, (sizes.generated - 1) * lux::hop48k));
    std::vector<float> samples(static_cast<std::size_t>(kept));
    luxTtsCopyRows(*audio, 1, kept, stage, samples);
    // Clipped before synthesize lowers the level. That later factor is below 1, so the samples
    // stay within −1 to 1.
    platform::dsp::clip(samples, -1.0f, 1.0f, samples);
    return samples;
}

}  // namespace

LuxTtsSynthesizer::LuxTtsSynthesizer(std::shared_ptr<LuxTtsModelStore> store)
    : logger_("LuxTtsSynthesizer"), store_(std::move(store)) {}

// Checks the arguments, then conditions the prompt, since the plan needs its real frame count. The
// stages after that run in a fixed order, each using the one before.
LuxTtsSynthesisResult LuxTtsSynthesizer::synthesize(std::span<const std::int64_t> promptTokenIds,
                                                    std::span<const std::int64_t> textTokenIds,
                                                    std::span<const float> promptAudio24k,
                                                    float speed, std::uint64_t seed) const {
    // The estimate divides by this count, so an empty list must not reach luxTtsPlanPass.
    if (promptTokenIds.empty()) {
        throw LuxTtsError::tokenizerFailed("prompt produced no tokens");
    }
    if (textTokenIds.empty()) {
        throw LuxTtsError::tokenizerFailed("text produced no tokens");
    }
    if (promptAudio24k.empty()) {
        throw LuxTtsError::invalidPromptAudio("no samples");
    }
    // Written as a negation so that NaN is refused along with zero and negative speeds.
    if (!(speed > 0.0f)) {
        throw LuxTtsError::invalidPromptAudio("speed must be > 0 (got " +
                                              platform::text::shortestDecimal(speed) + ")");
    }
    const LuxTtsPromptConditioning prompt = luxTtsConditionPrompt(promptAudio24k);
    const LuxTtsPassSizes sizes =
        luxTtsPlanPass(prompt.frames, static_cast<std::int64_t>(promptTokenIds.size()),
                       static_cast<std::int64_t>(textTokenIds.size()), speed);

    // Models are requested from the store one at a time, after the plan has accepted the input, so
    // a refused request asks for none.
    const auto embeddings =
        luxTtsEncode(*store_->textEncoder(), promptTokenIds, textTokenIds, sizes.tokens);
    const auto x = luxTtsIntegrate(*store_->fmDecoder(), embeddings, prompt, sizes, seed);
    LuxTtsSynthesisResult result;
    // The vocoder must be the one for sizes.bucket, because its mel input is allocated with
    // exactly that many columns.
    result.samples =
        luxTtsVocode(*store_->vocoder(static_cast<int>(sizes.bucket)), x, prompt.frames, sizes);
    // Undoes the gain exactly when one was applied: a prompt raised from half the target level
    // gives a factor of 0.5.
    if (prompt.raised) {
        // Back to the level the prompt had before it was raised.
        luxTtsScale(result.samples, static_cast<double>(prompt.level) / lux::targetRms);
    }
    logger_.info("LuxTTS synth: prompt " + std::to_string(prompt.frames) + " frames, generated " +
                 std::to_string(sizes.generated) + " frames " + "(bucket " +
                 std::to_string(sizes.bucket) + "), " + std::to_string(result.samples.size()) +
                 " samples @48kHz");
    result.sampleRate = lux::outputSampleRate;
    // The narrowing to int cannot overflow, since the plan holds the features length to maxFrames.
    result.promptFrames = static_cast<int>(prompt.frames);
    result.generatedFrames = static_cast<int>(sizes.generated);
    result.featuresLength = static_cast<int>(sizes.features);
    return result;
}

}  // namespace sonavex
