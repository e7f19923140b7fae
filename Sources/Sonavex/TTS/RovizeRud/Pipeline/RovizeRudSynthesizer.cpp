/*
 * Turns token ids, two style vectors and a speed into audio by running the seven stage models in a
 * fixed order, each fed by outputs of earlier ones. Each stage's model is requested just before it
 * runs, and its outputs are rebuilt into arrays of the precision the next stage is given.
 * Cancellation is checked between stages, and predicted durations are turned into whole frames and
 * capped before the alignment stage. Failures are reported with the name of the stage they came
 * from.
 */
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudSynthesizer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudConstants.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/Shared/AlignedModelArrays.h"

namespace sonavex {
namespace {

using platform::concurrency::checkCancellation;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using Inputs = std::map<std::string, std::shared_ptr<MLMultiArray>>;

// The array shapes in synthesize() repeat this length as a literal 128, so both must change
// together.
constexpr std::size_t styleLength = 128;

// Runs one stage's model and assigns the time of the model call alone to `timing`. A
// cancellation passes on; every other failure becomes predictionFailed.
std::shared_ptr<MLFeatureProvider> predict(RovizeRudStage stage, const MLModel& model,
                                           const Inputs& inputs, double& timing) {
    platform::ml::MLFeatureDictionary features;
    for (const auto& [name, array] : inputs) {
        features.emplace(name, MLFeatureValue::fromMultiArray(array));
    }
    const platform::ml::MLDictionaryFeatureProvider provider(std::move(features));
    // Started after the inputs are packed, so the packing is not timed. 12,500,000 ns are reported
    // as 12.5 ms; when the call throws, `timing` keeps its old value.
    const std::uint64_t start = platform::time::uptimeNanos();
    try {
        auto outputs = model.prediction(provider);
        timing = static_cast<double>(platform::time::uptimeNanos() - start) / 1e6;
        return outputs;
    } catch (const platform::concurrency::CancellationError&) {
        // This handler must come before the catch-all, which would otherwise report a cancelled
        // run as a failed prediction.
        throw;
    } catch (...) {
        throw RovizeRudError::predictionFailed(rawValue(stage), std::current_exception());
    }
}

// A missing output, one of another type and an empty array all give the same error. The result
// refers to an array of `outputs`, so the caller must keep `outputs` until it has finished
// reading.
const MLMultiArray& outputArray(const MLFeatureProvider& outputs, const std::string& key,
                                RovizeRudStage stage) {
    const auto value = outputs.featureValue(key);
    if (!value || value->type() != MLFeatureType::multiArray || !value->multiArrayValue()) {
        throw RovizeRudError::unexpectedOutputShape(rawValue(stage),
                                                    "MLMultiArray for '" + key + "'", "nil");
    }
    return *value->multiArrayValue();
}

// Gives the next stage a half-precision array of its own with the output's shape, so that the
// provider can be released before that stage runs.
std::shared_ptr<MLMultiArray> rebuild16(const MLFeatureProvider& outputs, const std::string& key,
                                        RovizeRudStage stage) {
    const MLMultiArray& output = outputArray(outputs, key, stage);
    return AlignedModelArrays::float16Array(output.shape(), output);
}

// The same in single precision, used for the tail stage's input.
std::shared_ptr<MLMultiArray> rebuild32(const MLFeatureProvider& outputs, const std::string& key,
                                        RovizeRudStage stage) {
    const MLMultiArray& output = outputArray(outputs, key, stage);
    return AlignedModelArrays::float32Array(output.shape(), output);
}

}  // namespace

// Rounds each duration to whole frames, with at least one per token: 0.2 becomes 1, 2.5 becomes 3
// and -4 becomes 1. The finite check has to come first, since NaN would pass through the clamp and
// its conversion to an integer is undefined. The upper bound limits a single token; synthesize()
// limits the sum.
std::vector<std::int32_t> RovizeRudSynthesizer::predictedDurations(std::span<const float> values) {
    if (!std::all_of(values.begin(), values.end(),
                     [](float value) { return std::isfinite(value); })) {
        throw RovizeRudError::nonFiniteModelOutput("postAlbert", "duration");
    }
    std::vector<std::int32_t> durations(values.size());
    std::transform(values.begin(), values.end(), durations.begin(), [](float value) {
        const float frames = std::clamp(std::round(value), 1.0F,
                                        static_cast<float>(RovizeRudConstants::maxAcousticFrames));
        return static_cast<std::int32_t>(frames);
    });
    return durations;
}

RovizeRudSynthesisResult RovizeRudSynthesizer::synthesize(std::span<const std::int32_t> inputIds,
                                                          std::span<const float> styleS,
                                                          std::span<const float> styleTimbre,
                                                          float speed,
                                                          RovizeRudStageModels& models) {
    using Stage = RovizeRudStage;
    namespace arrays = AlignedModelArrays;
    // Both lengths are checked before the arrays of shape {1, 128} are built from these spans.
    if (styleS.size() != styleLength) {
        throw RovizeRudError::invalidVoicePack("style_s must be length 128, got " +
                                               std::to_string(styleS.size()));
    }
    if (styleTimbre.size() != styleLength) {
        throw RovizeRudError::invalidVoicePack("style_timbre must be length 128, got " +
                                               std::to_string(styleTimbre.size()));
    }
    checkCancellation();

    const auto tokens = static_cast<std::int64_t>(inputIds.size());
    const auto ids = arrays::int32Array({1, tokens}, inputIds);
    // All ones: the ids are passed at their exact length without padding, so each position counts.
    const auto mask =
        arrays::int32Array({1, tokens}, std::vector<std::int32_t>(inputIds.size(), 1));
    const auto style = arrays::float16Array({1, 128}, styleS);
    // The timbre is needed in two precisions: the noise stage gets float32, the vocoder float16.
    const auto timbre32 = arrays::float32Array({1, 128}, styleTimbre);
    const auto timbre16 = arrays::float16Array({1, 128}, styleTimbre);
    // The model takes speed as an array, so the parameter is viewed as a span of one element.
    const auto speedArray = arrays::float16Array({1}, std::span<const float>(&speed, 1));
    RovizeRudStageTimings timings;

    // Every array, and every stage's outputs, goes as soon as the stage reading it has returned:
    // a chunk holds one stage's arrays at a time rather than all of them until its audio.
    auto albert = predict(Stage::albert, *models.model(Stage::albert),
                          {{"input_ids", ids}, {"attention_mask", mask}}, timings.albert);
    auto bertDur = rebuild16(*albert, "bert_dur", Stage::albert);
    albert.reset();
    checkCancellation();

    auto postAlbert = predict(Stage::postAlbert, *models.model(Stage::postAlbert),
                              {{"bert_dur", bertDur},
                               {"input_ids", ids},
                               {"style_s", style},
                               {"speed", speedArray},
                               {"attention_mask", mask}},
                              timings.postAlbert);
    // The input map given to predict() ended with that statement, so this drops the last handle
    // held here.
    bertDur.reset();
    const auto durations = predictedDurations(
        arrays::readFloats(outputArray(*postAlbert, "duration", Stage::postAlbert)));
    // Summed in 64 bits, because every token may reach the cap and many of them could overflow 32.
    // Durations 3, 1 and 5 give 9 frames.
    const std::int64_t frames =
        std::accumulate(durations.begin(), durations.end(), std::int64_t{0});
    // Tested before the alignment stage, so a chunk that is too long stops after two models. A sum
    // equal to the cap passes.
    if (frames > RovizeRudConstants::maxAcousticFrames) {
        throw RovizeRudError::acousticFramesExceedCap(frames,
                                                      RovizeRudConstants::maxAcousticFrames);
    }
    // The alignment stage gets the rounded, clamped durations, the same ones returned in the
    // result, not the raw model output.
    auto predDur = arrays::int32Array({1, static_cast<std::int64_t>(durations.size())}, durations);
    auto d = rebuild16(*postAlbert, "d", Stage::postAlbert);
    auto tEn = rebuild16(*postAlbert, "t_en", Stage::postAlbert);
    postAlbert.reset();
    checkCancellation();

    auto alignment = predict(Stage::alignment, *models.model(Stage::alignment),
                             {{"pred_dur", predDur}, {"d", d}, {"t_en", tEn}}, timings.alignment);
    predDur.reset();
    d.reset();
    tEn.reset();
    auto en = rebuild16(*alignment, "en", Stage::alignment);
    auto asr = rebuild16(*alignment, "asr", Stage::alignment);
    alignment.reset();
    checkCancellation();

    auto prosody = predict(Stage::prosody, *models.model(Stage::prosody),
                           {{"en", en}, {"style_s", style}}, timings.prosody);
    en.reset();
    // Both references point into the outputs of `prosody`, which therefore has to live past the
    // noise stage, until the float16 arrays have been made from them.
    const MLMultiArray& f0 = outputArray(*prosody, "F0", Stage::prosody);
    const MLMultiArray& n = outputArray(*prosody, "N", Stage::prosody);
    checkCancellation();
    // The noise stage takes F0 in float32, while the vocoder takes it in float16.
    auto f0Curve32 = arrays::float32Array(f0.shape(), f0);

    auto noise = predict(Stage::noise, *models.model(Stage::noise),
                         {{"F0_curve", f0Curve32}, {"style_timbre", timbre32}}, timings.noise);
    f0Curve32.reset();
    checkCancellation();
    // Built only now, after the float32 curve is gone, so the two F0 arrays do not exist side by
    // side.
    auto f0Curve16 = arrays::float16Array(f0.shape(), f0);
    auto nPred = arrays::float16Array(n.shape(), n);
    prosody.reset();
    auto xSource0 = rebuild16(*noise, "x_source_0", Stage::noise);
    auto xSource1 = rebuild16(*noise, "x_source_1", Stage::noise);
    noise.reset();

    auto vocoder = predict(Stage::vocoder, *models.model(Stage::vocoder),
                           {{"asr", asr},
                            {"F0_curve", f0Curve16},
                            {"N_pred", nPred},
                            {"x_source_0", xSource0},
                            {"x_source_1", xSource1},
                            {"style_timbre", timbre16}},
                           timings.vocoder);
    asr.reset();
    f0Curve16.reset();
    nPred.reset();
    xSource0.reset();
    xSource1.reset();
    // The last cancellation check. Once the tail stage has returned, finished audio is handed over
    // even if the caller was cancelled meanwhile.
    checkCancellation();
    auto xPre = rebuild32(*vocoder, "x_pre", Stage::vocoder);
    vocoder.reset();

    auto tail = predict(Stage::tail, *models.model(Stage::tail), {{"x_pre", xPre}}, timings.tail);
    // The samples are read out as plain floats before the tail's outputs are released.
    auto samples = arrays::readFloats(outputArray(*tail, "audio", Stage::tail));
    tail.reset();
    xPre.reset();
    // A model mis-executed by the runtime can return NaN, which a WAV would play at full scale.
    if (!std::all_of(samples.begin(), samples.end(),
                     [](float value) { return std::isfinite(value); })) {
        throw RovizeRudError::nonFiniteModelOutput("tail", "audio");
    }

    // The fast vocoder flag keeps its default of false, as this chain does not use the v3 decoder,
    // and the two text fields are left for the caller.
    RovizeRudSynthesisResult result;
    result.samples = std::move(samples);
    result.sampleRate = RovizeRudConstants::sampleRate;
    result.encoderTokens = static_cast<int>(inputIds.size());
    result.acousticFrames = static_cast<int>(frames);
    result.timings = timings;
    result.inputIds.assign(inputIds.begin(), inputIds.end());
    result.predictedDurations = durations;
    return result;
}

}  // namespace sonavex
