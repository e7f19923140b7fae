#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"

// The eight StyleTTS2 stage models, one function each: it builds the stage's inputs, runs one
// prediction and reads the outputs it needs. Feature maps are channel-major (channels x frames)
// except the BERT embedding and the duration features, which are token-major. Multi-output
// stages tell their outputs apart only by the ascending order of their names.
//
// Every failure names the stage: a prediction error is StyleTTS2Error::inferenceFailed(stage,
// its description); an output that is absent or no multi-array "no output value" (one output)
// or "missing output value(s)"; a wrong output count "expected 2 outputs, got n" (3 for the
// source stage); an output whose size does not fit its axes invalidTensorShape naming
// "<stage>.<tensor>". Safe on any thread; the models are only read.
namespace sonavex::StyleTTS2Stages {

// The model's output names in ascending string order.
std::vector<std::string> orderedOutputs(const platform::ml::MLModel& model);

// Runs the model on the inputs with default options.
std::shared_ptr<platform::ml::MLFeatureProvider> predict(const platform::ml::MLModel& model,
                                                         platform::ml::MLFeatureDictionary inputs,
                                                         const std::string& stage);

// A feature map with its channel count: channels x (values / channels).
struct FeatureMap {
    std::vector<float> values;
    std::int64_t channels = 0;
};

// Stage 1, "text_encoder": "tokens" int32 [1, n], "input_lengths" int32 [1] = n, "text_mask"
// float32 [1, n] of zeros → t_en, C_t x n.
FeatureMap runTextEncoder(const platform::ml::MLModel& model, std::span<const std::int32_t> ids);

struct BertOutputs {
    // T x C_b, token-major: every one of the T positions.
    FeatureMap bertDur;
    // C x n: the encoding's first n positions of every channel.
    FeatureMap dEn;
};

// Stage 2, "bert": "tokens" int32 [1, T], the ids then zeros, "attention_mask" int32 [1, T], n
// ones then zeros → two outputs: the embedding (T x C_b, its channel count in bertDur.channels)
// and the encoding [1, C, T] cropped to n positions (invalidTensorShape "bert.d_en" with the
// shape "[1, C, T]" when it is not rank 3 with last dimension T).
BertOutputs runBert(const platform::ml::MLModel& model, std::span<const std::int32_t> ids,
                    std::int64_t paddedT);

// Stage 3, "ref_encoder": "mel" float32 [1, 1, 80, frames] → the reference style, 256 values.
std::vector<float> runRefEncoder(const platform::ml::MLModel& model, std::span<const float> mel,
                                 std::int64_t frames);

// Stage 4, "fused_diffusion_sampler": "noise_init" float32 [1, 1, 256], the auxiliary noise
// input the model declares beside its three named ones float32 [4, 1, 1, 256] (four blocks
// of 256), "embedding" float32 [1, T, C_b], "features" float32 [1, 256] = refS → the sampled
// style, 256 values. The noise comes from one StyleTTS2NoiseSource seeded with `noiseSeed`:
// "noise_init" first, then the four blocks in order.
std::vector<float> runFusedSampler(const platform::ml::MLModel& model, const FeatureMap& bertDur,
                                   std::int64_t paddedT, std::span<const float> refS,
                                   std::uint64_t noiseSeed);

struct DurationOutputs {
    // n x C_d, token-major.
    FeatureMap d;
    // [1, n, maxDur] as the model answered it.
    std::shared_ptr<platform::ml::MLMultiArray> logits;
};

// Stage 5, "duration_predictor": "d_en" float32 [1, C, n], "s" float32 [1, 128], "text_mask"
// float32 [1, n] of zeros → the duration features and the duration logits.
DurationOutputs runDurationPredictor(const platform::ml::MLModel& model, const FeatureMap& dEn,
                                     std::int64_t realN, std::span<const float> s128);

struct HarmonicSource {
    std::vector<float> f0;
    std::vector<float> noise;
    std::vector<float> harmonic;
};

// Stages 6 to 8 take their large inputs over (they move into the model's input arrays).
//
// Stage 6, "fused_f0n_har_source": "en" float32 [1, C_d, F], "s" float32 [1, 128] → the F0
// curve, the noise curve and the harmonic source, in that order of their names.
HarmonicSource runFusedF0nHarSource(const platform::ml::MLModel& model, FeatureMap&& en,
                                    std::int64_t totalFrames, std::span<const float> s128);

// Stage 7, "decoder_pre": "asr" float32 [1, C_t, F], "f0_pred" and "n_pred" float32 [1, count],
// "ref" float32 [1, 128] → x_pre, exactly 512 x 2F values, as a packed float32 [1, 512, 2F]
// array (the model's own when it answers so) that stage 8 takes without a copy.
std::shared_ptr<platform::ml::MLMultiArray> runDecoderPre(
    const platform::ml::MLModel& model, FeatureMap&& asr, std::int64_t totalFrames,
    std::span<const float> f0Pred, std::span<const float> nPred, std::span<const float> ref);

// Stage 8, "decoder_upsample": "x_pre" float32 [1, 512, 2F] (from runDecoderPre), "ref" float32
// [1, 128], "har_source" float32 [1, 1, count] → the waveform.
std::vector<float> runDecoderUpsample(const platform::ml::MLModel& model,
                                      const std::shared_ptr<platform::ml::MLMultiArray>& xPre,
                                      std::span<const float> ref, std::vector<float>&& harSource);

}  // namespace sonavex::StyleTTS2Stages
