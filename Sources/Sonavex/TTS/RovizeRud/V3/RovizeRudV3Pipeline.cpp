/*
 * Turns token ids, a style vector and a speed into audio samples by running a chain of models.
 * Text encoding and duration prediction fix the frame count, on which the later array lengths
 * depend; alignment and prosody follow, and then one of two vocoder paths. The fast path uses a
 * decoder bucket and the CPU-made harmonic source, the other the flexible base models. Inputs are
 * checked before the lock is taken, and one run at a time then uses the models and the shared
 * source workspace.
 */
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Error.h"
#include "Sonavex/TTS/Shared/AlignedModelArrays.h"

namespace sonavex {
namespace {

namespace arrays = AlignedModelArrays;
using platform::dsp::HalfBits;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using Array = std::shared_ptr<MLMultiArray>;
using Inputs = std::map<std::string, Array>;

constexpr std::int64_t maxTokens = 512;
constexpr std::uint32_t vocabularySize = 178;
constexpr std::size_t styleLength = 256;
constexpr float smallestSpeed = 5.9604645e-8F;  // 2^-24
constexpr float largestSpeed = 65504.0F;        // the largest half-precision number
// Must stay in step with the native source: at two F0 values per frame, 2000 frames give 4000
// values, exactly its maxF0Values.
constexpr std::int64_t maxFrames = 2000;
constexpr std::int64_t hiddenPerToken = 768;
constexpr std::int64_t samplesPerFrame = 600;
constexpr float generatorWeight = 0.0009765625F;  // 2^-10

bool finite(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(),
                       [](float value) { return std::isfinite(value); });
}

std::vector<float> filled(std::int64_t count, float value) {
    return std::vector<float>(static_cast<std::size_t>(count), value);
}

std::string countMismatch(const std::string& output, std::size_t found,
                          const std::string& expected) {
    return "Output '" + output + "' holds " + std::to_string(found) + " values, expected " +
           expected;
}

// The smallest bucket that holds `count`, or none.
std::optional<int> bucketFor(const std::vector<int>& buckets, std::int64_t count) {
    // Needs the list in ascending order. With buckets 64 and 128, a count of 64 gives 64, 65 gives
    // 128 and 129 gives none, which sends the caller to the base model.
    const auto found = std::lower_bound(buckets.begin(), buckets.end(), count);
    return found == buckets.end() ? std::nullopt : std::optional<int>(*found);
}

// One run's model calls and their times.
class Run {
  public:
    // Keeps a reference only, so the model set must outlive the run.
    explicit Run(const RovizeRudV3ModelSet& models) : models_(models) {}

    // Runs the model, converting float inputs to the float type it declares, and records the
    // call's time under its key.
    std::shared_ptr<MLFeatureProvider> predict(const std::string& key, Inputs inputs) {
        const auto model = models_.models.find(key);
        if (model == models_.models.end()) {
            throw RovizeRudV3Error::missingModel(key);
        }
        // The clock starts before the inputs are converted, so a stage's time includes conversion
        // as well as prediction.
        const std::uint64_t start = platform::time::uptimeNanos();
        const auto& declared = model->second->description().inputDescriptionsByName;
        platform::ml::MLFeatureDictionary features;
        for (auto& [name, array] : inputs) {
            const auto description = declared.find(name);
            if (description != declared.end() && description->second.multiArrayConstraint) {
                const auto type = description->second.multiArrayConstraint->dataType;
                // Arrays already of the declared type pass through untouched. The map is this
                // call's own copy, so putting a converted array in it leaves the caller's array as
                // it was for later stages.
                if (type == MLMultiArrayDataType::float16 && array->dataType() != type) {
                    array = arrays::float16Array(array->shape(), *array);
                } else if (type == MLMultiArrayDataType::float32 && array->dataType() != type) {
                    array = arrays::float32Array(array->shape(), *array);
                }
            }
            features.emplace(name, MLFeatureValue::fromMultiArray(array));
        }
        // Checked before every prediction, so a cancelled run is noticed between stages and not
        // only at its end.
        platform::concurrency::checkCancellation();
        auto outputs = model->second->prediction(
            platform::ml::MLDictionaryFeatureProvider(std::move(features)));
        record(key, start);
        return outputs;
    }

    void record(const std::string& key, std::uint64_t start) {
        // A second call under the same key would overwrite the first time; within a run each key
        // is used once.
        stageMilliseconds[key] = static_cast<double>(platform::time::uptimeNanos()) / 1e6 -
                                 static_cast<double>(start) / 1e6;
    }

    std::map<std::string, double> stageMilliseconds;

  private:
    const RovizeRudV3ModelSet& models_;
};

// Treats an absent output, one of another type and a null array alike, so that a caller can try
// the next name instead of failing.
std::optional<Array> optionalOutput(const MLFeatureProvider& outputs, const std::string& name) {
    const auto value = outputs.featureValue(name);
    if (!value || value->type() != MLFeatureType::multiArray || !value->multiArrayValue()) {
        return std::nullopt;
    }
    return value->multiArrayValue();
}

Array output(const MLFeatureProvider& outputs, const std::string& name) {
    auto array = optionalOutput(outputs, name);
    if (!array) {
        throw RovizeRudV3Error::missingOutput(name);
    }
    return *array;
}

Array half(const Array& array) {
    return arrays::float16Array(array->shape(), *array);
}

// The frame counts of the duration model's values, one per token.
std::vector<std::int32_t> frameCounts(const std::vector<float>& values, std::size_t tokens) {
    if (values.size() != tokens) {
        throw RovizeRudV3Error::invalidInput(countMismatch(
            "duration", values.size(), "one per token (" + std::to_string(tokens) + ")"));
    }
    std::vector<std::int32_t> counts;
    counts.reserve(values.size());
    for (const float value : values) {
        // Tested before the conversion to an integer, which is undefined for NaN and for values
        // out of range.
        if (!std::isfinite(value) || value < 0.0F || value > static_cast<float>(maxFrames)) {
            throw RovizeRudV3Error::invalidInput("Invalid predicted durations");
        }
        // Every token gets at least one frame: 0.3 rounds to 0 and is raised to 1, while 2.5
        // rounds away from zero to 3.
        counts.push_back(std::max(static_cast<std::int32_t>(std::round(value)), 1));
    }
    return counts;
}

// The source generator's inputs in the form it declares.
Inputs generatorInputs(const platform::ml::MLModel& generator, const Array& features,
                       const Array& har, const Array& timbre, std::span<const float> style,
                       std::int64_t frames) {
    const auto& declared = generator.description().inputDescriptionsByName;
    Inputs inputs;
    // The presence of "ref_s" tells the two generator forms apart. This form takes the whole style
    // vector and all-ones masks at three time scales; for 100 frames they are 200, 2000 and 12001
    // long, the last equal to the column count of "har".
    if (declared.contains("ref_s")) {
        inputs = {
            {"x_pre", features},
            {"har", har},
            {"ref_s", arrays::float32Array({1, 256}, style)},
            {"mask", arrays::float32Array({1, 1, 2 * frames}, filled(2 * frames, 1.0F))},
            {"mask_x10", arrays::float32Array({1, 1, 20 * frames}, filled(20 * frames, 1.0F))},
            {"mask_x60",
             arrays::float32Array({1, 1, 120 * frames + 1}, filled(120 * frames + 1, 1.0F))}};
    } else {
        inputs = {{"features", features}, {"har", har}, {"style_timbre", timbre}};
    }
    // Asked separately from "ref_s", since either form may declare these inputs. The declared
    // shape decides where the length goes: a second dimension of 1 gives {1, 1, length}, and any
    // other shape, or no constraint, gives {1, length, 1}.
    if (const auto weights = declared.find("weights_x10"); weights != declared.end()) {
        const auto& constraint = weights->second.multiArrayConstraint;
        const bool channelFirst =
            constraint && constraint->shape.size() >= 2 && constraint->shape[1] == 1;
        const auto shapeOf = [&](std::int64_t length) {
            return channelFirst ? MLShape{1, 1, length} : MLShape{1, length, 1};
        };
        inputs["weights_x10"] =
            arrays::float16Array(shapeOf(20 * frames), filled(20 * frames, generatorWeight));
        inputs["weights_x60"] = arrays::float16Array(shapeOf(120 * frames + 1),
                                                     filled(120 * frames + 1, generatorWeight));
    }
    return inputs;
}

}  // namespace

// Loads the source parameters and every model up front, so a missing or malformed file fails
// construction and not the first synthesis.
RovizeRudV3Pipeline::RovizeRudV3Pipeline(const std::filesystem::path& baseDirectory,
                                         const std::filesystem::path& fastDirectory,
                                         const std::filesystem::path& decoderDirectory)
    : source_(RovizeRudV3NativeSource::load(fastDirectory / "native-source.json")),
      models_(RovizeRudV3ModelSet::open(baseDirectory, fastDirectory, decoderDirectory)) {}

RovizeRudV3Pipeline::Result RovizeRudV3Pipeline::synthesize(std::span<const std::int32_t> inputIds,
                                                            std::span<const float> style,
                                                            float speed) {
    const auto count = static_cast<std::int64_t>(inputIds.size());
    const bool valid = count >= 2 && count <= maxTokens &&
                       std::all_of(inputIds.begin(), inputIds.end(),
                                   [](std::int32_t id) {
                                       // The cast turns a negative id into a large number, so -1
                                       // becomes 4294967295 and one comparison rejects both ends
                                       // of the range.
                                       return static_cast<std::uint32_t>(id) < vocabularySize;
                                   }) &&
                       style.size() == styleLength && finite(style) && !std::isnan(speed) &&
                       speed >= smallestSpeed && speed <= largestSpeed;
    if (!valid) {
        throw RovizeRudV3Error::invalidInput(
            "Expected 2...512 valid tokens, finite 256-value style and positive speed");
    }
    // Held for the whole run because the native source writes its results into sourceWorkspace_,
    // where a second run would overwrite them.
    const std::lock_guard hold(lock_);
    return run(inputIds, style, speed);
}

// Expects input that synthesize has checked and the lock held. Each stage checks the sizes it
// relies on, so a model that returns an unexpected shape ends the run with an error.
RovizeRudV3Pipeline::Result RovizeRudV3Pipeline::run(std::span<const std::int32_t> inputIds,
                                                     std::span<const float> style, float speed) {
    Run calls(models_);
    const auto n = static_cast<std::int64_t>(inputIds.size());
    const auto ids = arrays::int32Array({1, n}, inputIds);
    const auto mask = arrays::int32Array({1, n}, std::vector<std::int32_t>(inputIds.size(), 1));
    // The style vector is two halves: the last 128 values steer duration and prosody, the first
    // 128 the decoder and vocoder stages.
    const auto styleS = arrays::float16Array({1, 128}, style.subspan(128, 128));
    const auto timbre = arrays::float16Array({1, 128}, style.first(128));
    const auto speedArray = arrays::float16Array({1}, std::span<const float>(&speed, 1));

    // Text encoder: the smallest bucket that holds the tokens, filled with zero ids and mask,
    // and its output cut back to the tokens; the base encoder past the largest bucket.
    Array bertDur;
    if (const auto bucket = bucketFor(models_.albertBuckets, n)) {
        std::vector<std::int32_t> paddedIds(static_cast<std::size_t>(*bucket), 0);
        std::copy(inputIds.begin(), inputIds.end(), paddedIds.begin());
        std::vector<std::int32_t> paddedMask(static_cast<std::size_t>(*bucket), 0);
        std::fill_n(paddedMask.begin(), n, 1);
        const auto outputs =
            calls.predict("Albert_" + std::to_string(*bucket),
                          {{"input_ids", arrays::int32Array({1, *bucket}, paddedIds)},
                           {"attention_mask", arrays::int32Array({1, *bucket}, paddedMask)}});
        // The output covers the whole bucket, token after token, so the real tokens lie at the
        // front. For 5 tokens in a bucket of 64, the first 3840 of 49152 values are kept and the
        // padding is dropped.
        auto values = arrays::readFloats(*output(*outputs, "bert_dur"));
        const auto needed = static_cast<std::size_t>(n * hiddenPerToken);
        if (values.size() < needed) {
            throw RovizeRudV3Error::invalidInput(
                countMismatch("bert_dur", values.size(), "at least " + std::to_string(needed)));
        }
        values.resize(needed);
        bertDur = arrays::float16Array({1, n, hiddenPerToken}, values);
    } else {
        const auto outputs =
            calls.predict("Albert", {{"input_ids", ids}, {"attention_mask", mask}});
        bertDur = half(output(*outputs, "bert_dur"));
    }

    const auto postAlbert = calls.predict("PostAlbert", {{"bert_dur", bertDur},
                                                         {"input_ids", ids},
                                                         {"attention_mask", mask},
                                                         {"style_s", styleS},
                                                         {"speed", speedArray}});
    auto durations =
        frameCounts(arrays::readFloats(*output(*postAlbert, "duration")), inputIds.size());
    // Summed in 64 bits. Each count is at least 1 and there are at least two tokens, so in
    // practice the upper limit is the one that rejects a run.
    const std::int64_t frames =
        std::accumulate(durations.begin(), durations.end(), std::int64_t{0});
    if (frames < 2 || frames > maxFrames) {
        throw RovizeRudV3Error::invalidInput("Audio exceeds 2000-frame limit");
    }
    const auto d = half(output(*postAlbert, "d"));
    const auto tEn = half(output(*postAlbert, "t_en"));

    const auto alignment = calls.predict(
        "Alignment",
        {{"pred_dur", arrays::int32Array({1, n}, durations)}, {"d", d}, {"t_en", tEn}});
    const auto asr = half(output(*alignment, "asr"));
    const auto en = half(output(*alignment, "en"));

    const auto prosody = calls.predict("Prosody", {{"en", en}, {"style_s", styleS}});
    // Kept in the type the model returned, because the native source and the noise model take F0
    // in single precision; only the decoder and vocoder get the half-precision copy made below.
    const auto f0 = output(*prosody, "F0");
    const auto nCurve = output(*prosody, "N");
    // The later lengths rest on this ratio. For 100 frames, 200 values at 300 samples each make
    // 60000 samples, which is 600 per frame, and a hop of 5 turns them into 12001 spectrum
    // columns.
    if (f0->count() != 2 * frames) {
        throw RovizeRudV3Error::invalidInput(
            countMismatch("F0", static_cast<std::size_t>(f0->count()),
                          "2 per frame (" + std::to_string(2 * frames) + ")"));
    }
    const auto f0Half = half(f0);
    const auto nHalf = half(nCurve);

    Array audio;
    bool usedFastVocoder = false;
    // Chosen by frame count alone; audio longer than the largest decoder bucket takes the base
    // models instead.
    if (const auto bucket = bucketFor(models_.decoderBuckets, frames)) {
        usedFastVocoder = true;
        // Timed by hand, since this stage runs on the CPU and does not pass through predict.
        const std::uint64_t sourceStart = platform::time::uptimeNanos();
        const auto f0Values = arrays::readFloats(*f0);
        // Both steps share the workspace but use separate buffers, so the spectrum can read the
        // waveform in place. The returned view is good only until the workspace is used again.
        const auto spectrum =
            source_.spectrum(source_.waveform(f0Values, sourceWorkspace_), sourceWorkspace_);
        const auto har = arrays::float32Array({1, 22, 120 * frames + 1}, spectrum);
        calls.record("NativeSource", sourceStart);

        // Marks the real frames with ones and the rest of the bucket with zeros, so the decoder
        // can tell them from padding.
        std::vector<float> decoderMask(static_cast<std::size_t>(*bucket), 0.0F);
        std::fill_n(decoderMask.begin(), frames, 1.0F);
        // The bucket fixes every time length: 130 frames in a bucket of 200 make "asr" 200 long
        // and the two curves, at two values per frame, 400 long.
        const auto decoder =
            calls.predict("Decoder_" + std::to_string(*bucket),
                          {{"asr", resizeTime(*asr, *bucket)},
                           {"F0_curve", resizeTime(*f0Half, 2 * *bucket)},
                           {"N_pred", resizeTime(*nHalf, 2 * *bucket)},
                           {"style_timbre", timbre},
                           {"mask", arrays::float16Array({1, 1, *bucket}, decoderMask)}});
        const auto features = output(*decoder, "features");
        // resizeTime accepts half precision only; testing here names the output and its type
        // instead of reporting a resize error.
        if (features->dataType() != MLMultiArrayDataType::float16) {
            throw RovizeRudV3Error::invalidInput(
                "Output 'features' holds " +
                std::string(platform::ml::toString(features->dataType())) +
                " values, expected float16");
        }
        const auto& generator = *models_.models.at("SourceGenerator");
        // The features are cut from the bucket's length back to two steps per frame, so the
        // generator works at the true length, in line with "har".
        const auto generated = calls.predict(
            "SourceGenerator", generatorInputs(generator, resizeTime(*features, 2 * frames), har,
                                               timbre, style, frames));
        // The generator may deliver finished audio under either of two names, or an intermediate
        // "x_pre" that the tail model still has to turn into audio. Finished audio is preferred
        // when several are present.
        if (auto found = optionalOutput(*generated, "audio")) {
            audio = *found;
        } else if (auto waveform = optionalOutput(*generated, "waveform")) {
            audio = *waveform;
        } else if (auto xPre = optionalOutput(*generated, "x_pre")) {
            const auto tail =
                calls.predict("Tail", {{"x_pre", arrays::float32Array((*xPre)->shape(), **xPre)}});
            audio = output(*tail, "audio");
        } else {
            throw RovizeRudV3Error::missingOutput("x_pre");
        }
    } else {
        // This stage is fed single precision, while its outputs are converted to half for the
        // vocoder.
        const auto noise = calls.predict(
            "Noise", {{"F0_curve", arrays::float32Array(f0->shape(), *f0)},
                      {"style_timbre", arrays::float32Array({1, 128}, style.first(128))}});
        const auto xSource0 = half(output(*noise, "x_source_0"));
        const auto xSource1 = half(output(*noise, "x_source_1"));
        const auto vocoder = calls.predict("Vocoder", {{"asr", asr},
                                                       {"F0_curve", f0Half},
                                                       {"N_pred", nHalf},
                                                       {"style_timbre", timbre},
                                                       {"x_source_0", xSource0},
                                                       {"x_source_1", xSource1}});
        const auto xPre = output(*vocoder, "x_pre");
        const auto tail =
            calls.predict("Tail", {{"x_pre", arrays::float32Array(xPre->shape(), *xPre)}});
        audio = output(*tail, "audio");
    }

    auto samples = arrays::readFloats(*audio);
    // The last guard for both paths: 100 frames must give exactly 60000 samples, and a single NaN
    // or infinity rejects the whole result.
    if (static_cast<std::int64_t>(samples.size()) != samplesPerFrame * frames || !finite(samples)) {
        throw RovizeRudV3Error::invalidInput("Invalid audio output");
    }
    return {std::move(samples), static_cast<int>(frames), std::move(durations),
            std::move(calls.stageMilliseconds), usedFastVocoder};
}

// Crops or extends the last dimension without resampling: values keep their time index, those past
// the new length are dropped, and the batch and channel dimensions stay as they are.
std::shared_ptr<MLMultiArray> RovizeRudV3Pipeline::resizeTime(const MLMultiArray& array,
                                                              std::int64_t length) {
    const MLShape& shape = array.shape();
    if ((shape.size() != 2 && shape.size() != 3) || shape[0] != 1 ||
        array.dataType() != MLMultiArrayDataType::float16 || length < 1) {
        throw RovizeRudV3Error::invalidInput("Invalid resize shape");
    }
    MLShape resizedShape = shape;
    resizedShape.back() = length;
    // The loop below writes only the first `kept` steps of a channel; when the array grows, the
    // steps after them keep the value makeArray gave them.
    auto resized = arrays::makeArray(resizedShape, MLMultiArrayDataType::float16);
    const std::int64_t channels = shape.size() == 3 ? shape[1] : 1;
    // The source is read through its strides, as its rows may be padded in memory. A
    // two-dimensional array counts as one channel, for which no channel stride is needed.
    const std::int64_t channelStride = shape.size() == 3 ? array.strides()[1] : 0;
    const std::int64_t timeStride = array.strides().back();
    const std::int64_t kept = std::min(length, shape.back());
    const HalfBits* source = array.data<HalfBits>();
    HalfBits* target = resized->data<HalfBits>();
    for (std::int64_t channel = 0; channel < channels; ++channel) {
        for (std::int64_t time = 0; time < kept; ++time) {
            // The target is written as tightly packed rows: with a length of 400, channel 2 at
            // time 3 lands at index 803.
            target[channel * length + time] = source[channel * channelStride + time * timeStride];
        }
    }
    return resized;
}

}  // namespace sonavex
