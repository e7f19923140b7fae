/*
 * Turns one transformer hidden state into one latent frame. flowDecode draws noise from the
 * caller's generator, packs both inputs as flat float32 arrays, runs the model and copies its
 * output into a fixed-size Latent. The generator is the state carried from frame to frame, so the
 * order and number of draws decide what later frames sound like.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowDecoder.h"

#include <bit>
#include <cmath>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

namespace ml = platform::ml;

// 2^24 + 1: a draw lies in [0, 2^24], both ends included.
constexpr std::uint32_t noiseDrawBound = (1U << 24) + 1;
// This is exactly 2^-24, and floats hold every integer up to 2^24 exactly, so scaling a draw loses
// nothing.
constexpr float drawScale = 1.0F / 16777216.0F;
// The smallest positive subnormal float keeps u1 above 0, so its logarithm is finite.
const float smallestSubnormal = std::bit_cast<float>(0x00000001U);
// The float nearest 6.283185, one unit in the last place below the float nearest 2π.
const float twoPiBelow = std::bit_cast<float>(0x40C90FDAU);

// Without a "latent_final" output the name that sorts first is taken, as the set is ordered. The
// empty case is split off because an empty set has no first element to dereference.
std::shared_ptr<ml::MLMultiArray> latentOutput(const ml::MLFeatureProvider& outputs) {
    const std::set<std::string> names = outputs.featureNames();
    const std::string name = names.contains("latent_final") ? "latent_final"
                             : names.empty()                ? std::string()
                                                            : *names.begin();
    auto latent = multiArrayOutput(outputs, name);
    if (!latent) {
        throw PocketTTSError::processingFailed("Missing fused flow decoder latent_final output");
    }
    return latent;
}

}  // namespace

// A draw of 0 for u1 gives the largest magnitude, sqrt(-2 · ln 2^-149) ≈ 14.37 before scaling, and
// a draw of 2^24 gives u1 = 1 and a zero. The temperature must not be negative, or its root makes
// the whole frame NaN. At temperature 0 the values are zero, yet the generator still advances.
Latent flowNoise(SeededRNG& rng, float temperature) {
    const float scale = std::sqrt(temperature);
    Latent noise{};
    for (float& value : noise) {
        // u1 has to be drawn before u2: swapping the two statements changes the noise for a given
        // seed.
        const float u1 =
            static_cast<float>(rng.bounded(noiseDrawBound)) * drawScale + smallestSubnormal;
        const float u2 = static_cast<float>(rng.bounded(noiseDrawBound)) * drawScale;
        value = scale * (std::sqrt(-2.0F * std::log(u1)) * std::cos(u2 * twoPiBelow));
    }
    return noise;
}

std::shared_ptr<ml::MLMultiArray> reshapeToFlat(const ml::MLMultiArray& source, std::int64_t dim,
                                                const char* what) {
    if (source.count() < dim) {
        throw PocketTTSError::processingFailed(std::string(what) + " has " +
                                               std::to_string(source.count()) +
                                               " values, expected " + std::to_string(dim));
    }
    auto flat = ml::MLMultiArray::make({1, dim}, ml::MLMultiArrayDataType::float32);
    float* values = flat->data<float>();
    // A padded float32 array must not take the bulk copy, which would pick up its gaps as values.
    if (source.dataType() == ml::MLMultiArrayDataType::float32 && source.isContiguous()) {
        std::copy_n(source.data<float>(), dim, values);
    } else {
        for (std::int64_t i = 0; i < dim; ++i) {
            values[i] = static_cast<float>(source.value(i));
        }
    }
    return flat;
}

Latent flowDecode(const ml::MLMultiArray& transformerOut, float temperature,
                  const ml::MLModel& model, SeededRNG& rng) {
    // The draws come before the size check in reshapeToFlat, so the generator has moved on by 64
    // bounded draws even when a short transformer output throws.
    const Latent noise = flowNoise(rng, temperature);
    auto flat = reshapeToFlat(transformerOut, PocketTtsConstants::transformerDim,
                              "flowlm_step transformer output");
    auto latentInit = ml::MLMultiArray::make({1, PocketTtsConstants::latentDim},
                                             ml::MLMultiArrayDataType::float32);
    // This writes all 32 values of a Latent into an array of latentDim elements, so the array type
    // and the constant have to change together.
    std::copy(noise.begin(), noise.end(), latentInit->data<float>());
    const auto outputs = model.prediction(ml::MLDictionaryFeatureProvider(
        {{"transformer_out", ml::MLFeatureValue::fromMultiArray(std::move(flat))},
         {"latent_init", ml::MLFeatureValue::fromMultiArray(std::move(latentInit))}}));
    const auto latent = reshapeToFlat(*latentOutput(*outputs), PocketTtsConstants::latentDim,
                                      "fused flow decoder latent_final output");
    Latent result{};
    std::copy_n(latent->data<float>(), result.size(), result.begin());
    return result;
}

}  // namespace sonavex::PocketTtsSynthesizer
