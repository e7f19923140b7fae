/*
 * Carries one chunk from symbol ids to audio through two model predictions. The ids and their mask
 * go to the encoder, whose outputs are read into plain float vectors; the log durations become
 * frame counts, and their sum picks the synthesizer model and the width of its latent. The helpers
 * ahead of the class's methods do the array work: building masks, wrapping prediction errors, and
 * flattening an output whatever its float type or strides. Large buffers are scoped or released as
 * the steps pass, so moving a step can raise peak memory.
 */
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroSynthesizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <numeric>
#include <string>
#include <utility>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroDurations.h"
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroEdgeFade.h"
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroLatentSampler.h"
#include "Sonavex/TTS/Tessaro/TessaroConstants.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t tessaroTokenLength = TessaroConstants::encoderTokens;

// Both building the feature provider and running the model sit inside the try, so a standard
// exception from either reaches the caller as predictionFailed with its text kept.
std::shared_ptr<MLFeatureProvider> tessaroPredict(const MLModel& model,
                                                  MLFeatureDictionary features) {
    try {
        const platform::ml::MLDictionaryFeatureProvider provider(std::move(features));
        return model.prediction(provider);
    } catch (const std::exception& error) {
        throw TessaroError::predictionFailed(error.what());
    }
}

// A float16 run widened exactly, every NaN made the one quiet NaN 0x7FC00000.
void tessaroWidenHalves(const platform::dsp::HalfBits* run, std::int64_t step,
                        std::span<float> out) {
    if (step == 1) {
        platform::dsp::convertHalfToFloat({run, out.size()}, out);
    } else {
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = platform::dsp::halfToFloat(run[static_cast<std::int64_t>(i) * step]);
        }
    }
    // Runs after either path above, so the bits of a NaN do not depend on which conversion was
    // taken.
    for (float& value : out) {
        if (std::isnan(value)) {
            value = std::bit_cast<float>(0x7FC00000u);
        }
    }
}

// `out.size()` elements from `storageOffset` on, `step` apart, as floats.
void tessaroReadRun(const MLMultiArray& array, std::int64_t storageOffset, std::int64_t step,
                    std::span<float> out) {
    switch (array.dataType()) {
        case MLMultiArrayDataType::float32: {
            const float* run = array.data<float>() + storageOffset;
            if (step == 1) {
                std::memcpy(out.data(), run, out.size_bytes());
            } else {
                for (std::size_t i = 0; i < out.size(); ++i) {
                    out[i] = run[static_cast<std::int64_t>(i) * step];
                }
            }
            return;
        }
        case MLMultiArrayDataType::float64: {
            const double* run = array.data<double>() + storageOffset;
            for (std::size_t i = 0; i < out.size(); ++i) {
                out[i] = static_cast<float>(run[static_cast<std::int64_t>(i) * step]);
            }
            return;
        }
        // Only float16 gets here, because tessaroFloats turns down other types before it reads; a
        // new type accepted there needs its own case here.
        default:
            tessaroWidenHalves(array.data<platform::dsp::HalfBits>() + storageOffset, step, out);
    }
}

// An output's values as a flat row-major array of floats, one per element.
std::vector<float> tessaroFloats(const MLFeatureProvider& outputs, const std::string& name) {
    const auto value = outputs.featureValue(name);
    if (!value || value->type() != MLFeatureType::multiArray || !value->multiArrayValue()) {
        throw TessaroError::predictionFailed("missing output '" + name + "'");
    }
    const MLMultiArray& array = *value->multiArrayValue();
    const auto type = array.dataType();
    if (type != MLMultiArrayDataType::float16 && type != MLMultiArrayDataType::float32 &&
        type != MLMultiArrayDataType::float64) {
        throw TessaroError::predictionFailed("unsupported dtype for '" + name + "'");
    }
    std::vector<float> values(static_cast<std::size_t>(array.count()));
    if (array.isContiguous()) {
        tessaroReadRun(array, 0, 1, values);
        return values;
    }
    const auto& shape = array.shape();
    const auto rowLength = static_cast<std::size_t>(shape.back());
    // Rows are read from their padded place and written to their packed one. With shape [1, 2, 3]
    // and strides [8, 4, 1], the rows start at 0 and 4 in storage but at 0 and 3 in `values`.
    platform::ml::forEachRow(
        shape, array.strides(), platform::ml::rowMajorStrides(shape),
        [&](std::int64_t storageOffset, std::int64_t denseOffset) {
            tessaroReadRun(
                array, storageOffset, array.strides().back(),
                std::span(values).subspan(static_cast<std::size_t>(denseOffset), rowLength));
        });
    return values;
}

// tessaroFloats, refusing an output with fewer than `needed` values.
std::vector<float> tessaroOutput(const MLFeatureProvider& outputs, const std::string& name,
                                 std::int64_t needed) {
    auto values = tessaroFloats(outputs, name);
    if (static_cast<std::int64_t>(values.size()) < needed) {
        throw TessaroError::predictionFailed("output '" + name + "' holds " +
                                             std::to_string(values.size()) + " values, at least " +
                                             std::to_string(needed) + " needed");
    }
    return values;
}

// A zero-filled float32 array whose first `ones` elements are 1.
std::shared_ptr<MLMultiArray> tessaroMask(std::int64_t length, std::int64_t ones) {
    // `ones` must not exceed `length`, as the fill has no bounds check; synthesize passes a token
    // count of at most 512 and a frame count its bucket holds.
    auto mask = MLMultiArray::make({1, 1, length}, MLMultiArrayDataType::float32);
    std::fill_n(mask->data<float>(), ones, 1.0f);
    return mask;
}

}  // namespace

TessaroSynthesizer::TessaroSynthesizer(std::shared_ptr<TessaroModelStore> store,
                                       TessaroVariant variant)
    : store_(std::move(store)), variant_(variant) {}

std::vector<float> TessaroSynthesizer::synthesize(std::span<const std::int32_t> tokens,
                                                  float noiseScale, float speed,
                                                  std::uint64_t noiseSeed) const {
    const auto tokenCount = static_cast<std::int64_t>(tokens.size());
    // Must come before the copy into the token array, which has room for 512 ids and is filled
    // without a bounds check.
    if (tokenCount < 1 || tokenCount > tessaroTokenLength) {
        throw TessaroError::inputProcessingFailed("token count " + std::to_string(tokenCount) +
                                                  " out of range (1..." +
                                                  std::to_string(tessaroTokenLength) + ")");
    }
    const std::int64_t channels = TessaroConstants::interChannels(variant_);
    // Each array goes as soon as the step after it is done with it, so that a chunk never holds
    // the encoder's arrays, the latent and the audio at once.
    std::vector<float> means;
    std::vector<float> logStds;
    std::vector<std::int64_t> counts;
    {
        auto tokenArray = MLMultiArray::make({1, tessaroTokenLength}, MLMultiArrayDataType::int32);
        std::ranges::copy(tokens, tokenArray->data<std::int32_t>());
        auto tokenMask = tessaroMask(tessaroTokenLength, tokenCount);

        const auto encoder = store_->encoder();
        const auto encoded =
            tessaroPredict(*encoder, {{"tokens", MLFeatureValue::fromMultiArray(tokenArray)},
                                      {"x_mask", MLFeatureValue::fromMultiArray(tokenMask)}});
        // The whole padded table is needed, not just the part of the real tokens, since channel c
        // starts at c · 512: that is 65536 values for 128 channels.
        means = tessaroOutput(*encoded, "m_p", channels * tessaroTokenLength);
        logStds = tessaroOutput(*encoded, "logs_p", channels * tessaroTokenLength);
        // Only the first `tokenCount` durations matter; those of the padding are cut off below, or
        // they would add frames to the chunk.
        const auto logw = tessaroOutput(*encoded, "logw", tokenCount);
        counts = TessaroDurations::frameCounts(
            std::span(logw).first(static_cast<std::size_t>(tokenCount)), speed);
    }
    // Cannot overflow: frameCounts has already refused counts whose sum leaves 64 bits.
    const std::int64_t frames = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
    if (frames < 1) {
        throw TessaroError::inputProcessingFailed("predicted zero total duration");
    }
    // Refused before the store is asked for a bucket, so `frames` is 1 to 2048 from here on.
    if (frames > TessaroConstants::maxFrames) {
        throw TessaroError::durationOverflow(frames, TessaroConstants::maxFrames);
    }
    const auto [model, bucket] = store_->synthesizer(frames);

    std::shared_ptr<MLFeatureProvider> synthesized;
    {
        auto latent = MLMultiArray::make({1, channels, bucket}, MLMultiArrayDataType::float32);
        // The frame stride is the bucket's width, not `frames`, because that is the shape of the
        // model's input. Frames past the predicted ones are not written here, and the mask below
        // marks them as unused.
        TessaroLatentSampler::sample(
            {.means = means,
             .logStds = logStds,
             .channels = channels,
             .tokenStride = tessaroTokenLength},
            counts, noiseScale, noiseSeed,
            std::span(latent->data<float>(), static_cast<std::size_t>(channels * bucket)), bucket);
        // Swapping with an empty vector releases the memory at once, which clear() would not; the
        // prior is not read again.
        std::vector<float>().swap(means);
        std::vector<float>().swap(logStds);
        synthesized = tessaroPredict(
            *model, {{"z_p", MLFeatureValue::fromMultiArray(latent)},
                     {"y_mask", MLFeatureValue::fromMultiArray(tessaroMask(bucket, frames))}});
    }

    // No least size is asked for: audio shorter than expected goes on as it is, and only a longer
    // one is cut.
    auto audio = tessaroFloats(*synthesized, "audio");
    synthesized.reset();
    // 100 frames make 25600 samples; what the model returns after them belongs to the bucket's
    // padding.
    const auto spoken = static_cast<std::size_t>(frames * TessaroConstants::hopLength);
    if (audio.size() > spoken) {
        audio.resize(spoken);
    }
    // Comes after the cut, so the ramp ends on the last sample kept, and before the clamp: a
    // sample of 1.5 at gain 0.5 becomes 0.75, where clamping first would give 0.5.
    TessaroEdgeFade::apply(audio);
    for (float& sample : audio) {
        sample = std::clamp(sample, -1.0f, 1.0f);
    }
    return audio;
}

}  // namespace sonavex
