/*
 * Renders speech tokens to audio samples in two model runs: the flow turns prompt and speech
 * tokens into a mel spectrogram, and the vocoder turns the frames after the prompt into samples.
 * Both runs use fixed-size inputs, so real lengths are checked against the buckets and the
 * remainder stays padding. One generator feeds both in turn, so the order and number of draws
 * shape the output for a given seed.
 */
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxFlowVocoder.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxConstants.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxMLSupport.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t melBins = 80;
constexpr std::int64_t speakerEmbeddingSize = 192;
constexpr std::int64_t melFramesPerToken = 2;
// With 480 samples a frame, one speech token becomes 2 frames or 960 samples, so 25 tokens make
// one second at 24 kHz.
constexpr std::int64_t samplesPerFrame = ChatterboxConstants::samplesPerMelFrame;
constexpr std::int64_t harmonics = ChatterboxConstants::hiftHarmonics;
// The single-precision value one step below the float nearest to π; the phases and the fade
// are defined on it.
constexpr float piBelow = 3.1415925f;

std::shared_ptr<MLMultiArray> floats(platform::ml::MLShape shape) {
    return MLMultiArray::make(std::move(shape), MLMultiArrayDataType::float32);
}

// An absent output, one of another type and one holding no array raise the same error, so callers
// may dereference the result unchecked.
std::shared_ptr<MLMultiArray> multiArrayOutput(const platform::ml::MLFeatureProvider& output,
                                               const std::string& name,
                                               const std::string& missingMessage) {
    const auto value = output.featureValue(name);
    if (!value || value->type() != MLFeatureType::multiArray || !value->multiArrayValue()) {
        throw ChatterboxError::processingFailed(missingMessage);
    }
    return value->multiArrayValue();
}

// Silences the first frame and fades the second in by a raised cosine from 0 to 1, every
// operation in single precision.
void silenceAndFadeIn(std::vector<float>& samples) {
    const auto count = static_cast<std::int64_t>(samples.size());
    std::fill_n(samples.begin(), std::min(count, samplesPerFrame), 0.0f);
    // The second bound lets audio shorter than two frames end mid-fade; with 600 samples only 120
    // are scaled.
    for (std::int64_t i = 0; i < samplesPerFrame && samplesPerFrame + i < count; ++i) {
        // Falls from π at i = 0 to 0 at i = 479, so the gain (cos + 1) / 2 climbs from 0 to 1; at
        // i = 240 it is just over a half.
        const float angle = static_cast<float>(i) * piBelow / -479.0f + piBelow;
        samples[static_cast<std::size_t>(samplesPerFrame + i)] *= (std::cos(angle) + 1.0f) * 0.5f;
    }
}

}  // namespace

ChatterboxFlowVocoder::ChatterboxFlowVocoder(std::shared_ptr<const platform::ml::MLModel> flow,
                                             std::shared_ptr<const platform::ml::MLModel> vocoder,
                                             ChatterboxFlowBuckets buckets)
    : flow_(std::move(flow)), vocoder_(std::move(vocoder)), buckets_(buckets) {}

std::shared_ptr<MLMultiArray> ChatterboxFlowVocoder::runFlow(
    const ChatterboxTables::Voice& voice, std::span<const std::int32_t> speechTokens,
    SplitMix64& rng) const {
    const auto promptTokens = static_cast<std::int64_t>(voice.promptTokens.size());
    const auto tokenCount = promptTokens + static_cast<std::int64_t>(speechTokens.size());
    const auto frameCount = melFramesPerToken * tokenCount;
    // This refusal and the next come before the first draw, so a rejected request leaves the
    // generator where it was. With the default buckets, 150 prompt and 350 speech tokens just fit,
    // as 500 tokens and 1,000 frames.
    if (tokenCount > buckets_.flowTokens || frameCount > buckets_.melFrames) {
        throw ChatterboxError::processingFailed(
            std::to_string(tokenCount) + " flow tokens (" + std::to_string(frameCount) +
            " mel frames) exceed the buckets of " + std::to_string(buckets_.flowTokens) +
            " tokens and " + std::to_string(buckets_.melFrames) + " frames");
    }
    // Sizes must match exactly because the copies below take their length from the voice; 150
    // prompt tokens need 300 × 80 = 24,000 feature values.
    if (static_cast<std::int64_t>(voice.promptFeat.values.size()) !=
            melFramesPerToken * promptTokens * melBins ||
        static_cast<std::int64_t>(voice.embedding.size()) != speakerEmbeddingSize) {
        throw ChatterboxError::processingFailed("voice does not fit the flow inputs");
    }

    auto tokens = MLMultiArray::make({1, buckets_.flowTokens}, MLMultiArrayDataType::int32);
    auto* tokenValues = tokens->data<std::int32_t>();
    std::copy(voice.promptTokens.begin(), voice.promptTokens.end(), tokenValues);
    std::copy(speechTokens.begin(), speechTokens.end(), tokenValues + promptTokens);

    auto promptFeat = floats({1, buckets_.melFrames, melBins});
    std::copy(voice.promptFeat.values.begin(), voice.promptFeat.values.end(),
              promptFeat->data<float>());

    auto embedding = floats({1, speakerEmbeddingSize});
    std::copy(voice.embedding.begin(), voice.embedding.end(), embedding->data<float>());

    auto z = floats({1, melBins, buckets_.melFrames});
    // This nesting fixes which draw lands where. Only real frames are drawn, so the number of
    // draws follows the token count and not the bucket; swapping the loops or filling the padding
    // would change the audio for the same seed.
    for (std::int64_t channel = 0; channel < melBins; ++channel) {
        float* row = z->data<float>() + channel * buckets_.melFrames;
        for (std::int64_t frame = 0; frame < frameCount; ++frame)
            row[frame] = rng.nextNormal();
    }

    const platform::ml::MLDictionaryFeatureProvider input({
        {"tokens", MLFeatureValue::fromMultiArray(tokens)},
        {"token_len", MLFeatureValue::fromMultiArray(int32Input({1}, tokenCount))},
        {"prompt_len", MLFeatureValue::fromMultiArray(int32Input({1}, promptTokens))},
        {"prompt_feat", MLFeatureValue::fromMultiArray(promptFeat)},
        {"embedding", MLFeatureValue::fromMultiArray(embedding)},
        {"z", MLFeatureValue::fromMultiArray(z)},
    });
    return multiArrayOutput(*flow_->prediction(input), "mel", "flow output missing");
}

// Expects the mel of a runFlow call for the same voice, since the prompt length that locates the
// new frames is taken from the voice again.
std::vector<float> ChatterboxFlowVocoder::runVocoder(const ChatterboxTables::Voice& voice,
                                                     const MLMultiArray& mel,
                                                     std::int64_t melFrames,
                                                     SplitMix64& rng) const {
    const auto promptFrames =
        melFramesPerToken * static_cast<std::int64_t>(voice.promptTokens.size());
    // A negative count must stop here: it would become a huge unsigned length in the trim below
    // and cut nothing.
    if (melFrames < 0 || promptFrames + melFrames > buckets_.melFrames) {
        throw ChatterboxError::processingFailed(
            std::to_string(melFrames) + " mel frames after " + std::to_string(promptFrames) +
            " prompt frames exceed the bucket of " + std::to_string(buckets_.melFrames));
    }
    const auto flowMel = ChatterboxMLSupport::floatBuffer(mel);
    const auto melCount = melBins * buckets_.melFrames;
    if (static_cast<std::int64_t>(flowMel.size()) < melCount) {
        throw ChatterboxError::processingFailed("flow output mel holds " +
                                                std::to_string(flowMel.size()) + " values, " +
                                                std::to_string(melCount) + " needed");
    }

    auto vocoderMel = floats({1, melBins, buckets_.melFrames});
    for (std::int64_t channel = 0; channel < melBins; ++channel) {
        const auto rowStart = channel * buckets_.melFrames;
        // Each channel's new frames shift to the front of its row. With 150 prompt tokens, 200 new
        // frames and F = 1,000, channel 2 reads values 2,300 to 2,499 and writes 2,000 to 2,199.
        std::copy_n(flowMel.begin() + rowStart + promptFrames, melFrames,
                    vocoderMel->data<float>() + rowStart);
    }

    auto phases = floats({1, harmonics, 1});
    // Starts at 1, so harmonic 0 keeps phase 0 and takes no draw. For the rest, a uniform 0 maps
    // to −π, 0.25 to −π/2 and 0.5 to 0.
    for (std::int64_t harmonic = 1; harmonic < harmonics; ++harmonic) {
        const auto u = static_cast<float>(rng.nextUniform());
        phases->data<float>()[harmonic] = (u + u) * piBelow - piBelow;
    }

    const auto noiseLength = buckets_.melFrames * samplesPerFrame;
    auto noise = floats({1, harmonics, noiseLength});
    float* noiseValues = noise->data<float>();
    // Fills the whole bucket however few frames are real: 9 × 480,000 = 4,320,000 normals at F =
    // 1,000. Stopping each row at the real length would give the later harmonics other values and
    // leave the generator at another point.
    for (std::int64_t i = 0; i < harmonics * noiseLength; ++i)
        noiseValues[i] = rng.nextNormal();

    const platform::ml::MLDictionaryFeatureProvider input({
        {"mel", MLFeatureValue::fromMultiArray(vocoderMel)},
        {"phase_vec", MLFeatureValue::fromMultiArray(phases)},
        {"noise", MLFeatureValue::fromMultiArray(noise)},
    });
    const auto audio =
        multiArrayOutput(*vocoder_->prediction(input), "audio", "vocoder output missing");
    auto samples = ChatterboxMLSupport::floatBuffer(*audio);
    // The input covers padding frames too, so the audio is cut to the real ones, 200 frames to
    // 96,000 samples. Shorter audio keeps its length and is not padded.
    samples.resize(std::min<std::size_t>(samples.size(),
                                         static_cast<std::size_t>(melFrames * samplesPerFrame)));
    silenceAndFadeIn(samples);
    return samples;
}

// The flow must finish first: the vocoder reads its mel and continues the generator from where the
// flow's draws ended. An error in either run leaves no partial result.
ChatterboxFlowVocoder::Rendered ChatterboxFlowVocoder::render(
    const ChatterboxTables::Voice& voice, std::span<const std::int32_t> speechTokens,
    SplitMix64& rng, platform::concurrency::ActorExecutor& isolation) const {
    Rendered rendered;
    const auto flowStart = platform::time::uptimeNanos();
    const auto mel = isolation.suspendIsolation([&] { return runFlow(voice, speechTokens, rng); });
    // One reading closes the flow's time and opens the vocoder's; both spans include building the
    // inputs as well as predicting.
    const auto vocoderStart = platform::time::uptimeNanos();
    rendered.flowSeconds = platform::time::uptimeSecondsBetween(flowStart, vocoderStart);
    const auto melFrames = melFramesPerToken * static_cast<std::int64_t>(speechTokens.size());
    rendered.samples =
        isolation.suspendIsolation([&] { return runVocoder(voice, *mel, melFrames, rng); });
    rendered.vocoderSeconds = platform::time::uptimeSecondsSince(vocoderStart);
    return rendered;
}

}  // namespace sonavex
