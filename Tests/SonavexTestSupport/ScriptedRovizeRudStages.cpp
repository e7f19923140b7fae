/*
 * Stands in for the seven stages of a speech synthesis chain with simple formulas, so that a test
 * can tell from the outputs which inputs reached a stage. The constructor registers, writes and
 * loads a model for each stage that is not marked missing, and model() hands them out while noting
 * the requests. A prediction notes its stage, runs the test's hook, fails if told to, then
 * computes its outputs from inputs that are logged as they are read. The models of a set share one
 * options object, one log and one mutex, and the destructor removes their registrations.
 */
#include "SonavexTestSupport/ScriptedRovizeRudStages.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "TestSupport/MultiArrayValues.h"

namespace testsupport::rovizerud {
namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;
using sonavex::RovizeRudStage;

// How many stage sets were made, so that each registers its models under names of its own.
std::atomic<int> stageSetsMade{0};

struct Port {
    std::string name;
    MLMultiArrayDataType type;
};

// Every element as a float; the large half-precision inputs of a long text's chunks converted
// at once.
std::vector<float> floatsOf(const MLMultiArray& array) {
    // The bulk conversion reads memory as one unbroken run of halves, so arrays with gaps between
    // elements, and those of other types, take the general path.
    if (array.dataType() != f16 || !array.isContiguous()) {
        return valuesOf<float>(array);
    }
    std::vector<float> values(static_cast<std::size_t>(array.count()));
    platform::dsp::convertHalfToFloat(
        {static_cast<const platform::dsp::HalfBits*>(array.dataPointer()), values.size()}, values);
    return values;
}

// The values of the stage's inputs, logged as they arrive.
class StageCall {
  public:
    // Keeps references to the input and the log, so it must not outlive the prediction it is made
    // for.
    StageCall(RovizeRudStage stage, const MLFeatureProvider& input, LegacyStageLog& log)
        : stage_(sonavex::rawValue(stage)), input_(input), log_(log) {}

    std::vector<float> operator()(const std::string& name) const {
        const auto& array = *input_.featureValue(name)->multiArrayValue();
        std::vector<float> values = floatsOf(array);
        // The key joins stage and input name, because stages share names such as "style_s". A
        // later prediction of the stage overwrites the entry, so the log shows the latest values,
        // not a history.
        log_.inputs[stage_ + "." + name] = values;
        log_.inputTypes[stage_ + "." + name] =
            std::string(platform::ml::toString(array.dataType()));
        return values;
    }

  private:
    std::string stage_;
    const MLFeatureProvider& input_;
    LegacyStageLog& log_;
};

// A float32 array of the shape whose element i is value(i). The stages answer arrays of hundreds
// of thousands of elements for every chunk of a long text, so the value is inlined, not called
// through a std::function.
template <typename Value>
MLFeatureValue arrayOf(const MLShape& shape, const Value& value) {
    auto array = MLMultiArray::make(shape, f32);
    float* data = array->data<float>();
    for (std::int64_t index = 0; index < array->count(); ++index) {
        data[index] = value(index);
    }
    return MLFeatureValue::fromMultiArray(array);
}

// The stage's outputs, computed from its logged inputs.
MLFeatureDictionary compute(RovizeRudStage stage, const StageCall& in,
                            const LegacyStageOptions& options) {
    // Calls of `in` whose result is dropped are there for their side effect: they put the input
    // into the log. Removing one would hide that input from the tests, although the outputs would
    // stay the same.
    switch (stage) {
        case RovizeRudStage::albert: {
            const auto ids = in("input_ids");
            in("attention_mask");
            const auto n = static_cast<std::int64_t>(ids.size());
            return {
                {"bert_dur", arrayOf({1, n, 768}, [&](std::int64_t i) { return ids[i / 768]; })}};
        }
        case RovizeRudStage::postAlbert: {
            const auto ids = in("input_ids");
            in("bert_dur");
            in("attention_mask");
            in("style_s");
            const float speed = in("speed").at(0);
            std::vector<std::int32_t> tokenIds(ids.begin(), ids.end());
            // Without a scripted function every token lasts 2 frames. A scripted one may return
            // another number of durations than there are tokens, which is why "duration" takes its
            // length from d and the other outputs from n.
            const auto frames = options.durations ? options.durations(tokenIds)
                                                  : std::vector<float>(ids.size(), 2.0F);
            const auto n = static_cast<std::int64_t>(ids.size());
            const auto d = static_cast<std::int64_t>(frames.size());
            // Dividing by speed lets a test see it arrive: 2 frames at speed 0.5 become 4.
            return {
                {"duration", arrayOf({1, d}, [&](std::int64_t i) { return frames[i] / speed; })},
                {"d", arrayOf({1, n, hidden}, [](std::int64_t i) { return 0.5F * i; })},
                {"t_en", arrayOf({1, hidden, n}, [](std::int64_t i) { return 0.25F * i; })}};
        }
        case RovizeRudStage::alignment: {
            const auto durations = in("pred_dur");
            in("d");
            in("t_en");
            // The output width is the sum of the durations, so 2, 3 and 1 give 6 columns.
            std::int64_t frames = 0;
            for (const float count : durations) {
                frames += static_cast<std::int64_t>(count);
            }
            return {{"en", arrayOf({1, hidden, frames}, [](std::int64_t i) { return 0.125F * i; })},
                    {"asr", arrayOf({1, hidden, frames}, [](std::int64_t) { return 1.0F; })}};
        }
        case RovizeRudStage::prosody: {
            const auto en = in("en");
            const float style = in("style_s").at(0);
            // The input is [1, hidden, frames], so its size over hidden gives the frames back.
            // Both outputs carry two values per frame, and "F0" shows the first style value: 0.5
            // gives 100.5 throughout.
            const auto frames = static_cast<std::int64_t>(en.size()) / hidden;
            return {{"F0", arrayOf({1, 2 * frames}, [&](std::int64_t) { return 100.0F + style; })},
                    {"N", arrayOf({1, 2 * frames}, [](std::int64_t) { return 0.5F; })}};
        }
        case RovizeRudStage::noise: {
            const auto f0 = in("F0_curve");
            in("style_timbre");
            const auto count = static_cast<std::int64_t>(f0.size());
            // Two different constants let a test notice if the sources are swapped on their way to
            // the vocoder.
            return {{"x_source_0", arrayOf({1, 1, count}, [](std::int64_t) { return 0.25F; })},
                    {"x_source_1", arrayOf({1, 1, count}, [](std::int64_t) { return 0.75F; })}};
        }
        case RovizeRudStage::vocoder: {
            const auto asr = in("asr");
            in("F0_curve");
            in("N_pred");
            in("x_source_0");
            in("x_source_1");
            // The first timbre value becomes "x_pre" and from there the loudness of the tail's
            // wave, so the final audio reveals which voice was used.
            const float scale = in("style_timbre").at(0);
            const auto frames = static_cast<std::int64_t>(asr.size()) / hidden;
            return {{"x_pre", arrayOf({1, 1, frames}, [&](std::int64_t) { return scale; })}};
        }
        case RovizeRudStage::tail: {
            const auto scales = in("x_pre");
            const auto frames = static_cast<std::int64_t>(scales.size());
            const auto count = options.tailSamples.value_or(frames * samplesPerFrame);
            auto audio = arrayOf({1, count}, [&](std::int64_t i) {
                // A scripted sample count need not fit the frames, so the first frame's scale then
                // serves for all samples; dividing the index could run past the end of the scales.
                const std::int64_t frame = options.tailSamples ? 0 : i / samplesPerFrame;
                return scales[frame] * knownWave(i % samplesPerFrame);
            });
            // Written over the finished wave, so the samples around these keep their expected
            // values.
            for (const std::int64_t index : options.nanSamples) {
                audio.multiArrayValue()->setValue(index, std::nan(""));
            }
            return {{"audio", audio}};
        }
    }
    return {};
}

// Names and types change between stages, and the caller has to bridge that: "F0" comes back as
// "F0_curve", "N" as "N_pred", and the float "duration" as int32 "pred_dur". Noise and tail take
// float32 where the other stages take half precision.
std::vector<Port> inputsOf(RovizeRudStage stage) {
    switch (stage) {
        case RovizeRudStage::albert:
            return {{"input_ids", i32}, {"attention_mask", i32}};
        case RovizeRudStage::postAlbert:
            return {{"bert_dur", f16},
                    {"input_ids", i32},
                    {"attention_mask", i32},
                    {"style_s", f16},
                    {"speed", f16}};
        case RovizeRudStage::alignment:
            return {{"pred_dur", i32}, {"d", f16}, {"t_en", f16}};
        case RovizeRudStage::prosody:
            return {{"en", f16}, {"style_s", f16}};
        case RovizeRudStage::noise:
            return {{"F0_curve", f32}, {"style_timbre", f32}};
        case RovizeRudStage::vocoder:
            return {{"asr", f16},        {"F0_curve", f16},   {"N_pred", f16},
                    {"x_source_0", f16}, {"x_source_1", f16}, {"style_timbre", f16}};
        case RovizeRudStage::tail:
            return {{"x_pre", f32}};
    }
    return {};
}

// These names must match the keys that compute() returns for the stage, or the declaration and the
// answer would drift apart.
std::vector<std::string> outputsOf(RovizeRudStage stage) {
    switch (stage) {
        case RovizeRudStage::albert:
            return {"bert_dur"};
        case RovizeRudStage::postAlbert:
            return {"duration", "d", "t_en"};
        case RovizeRudStage::alignment:
            return {"en", "asr"};
        case RovizeRudStage::prosody:
            return {"F0", "N"};
        case RovizeRudStage::noise:
            return {"x_source_0", "x_source_1"};
        case RovizeRudStage::vocoder:
            return {"x_pre"};
        case RovizeRudStage::tail:
            return {"audio"};
    }
    return {};
}

ProgrammaticModel stageModel(RovizeRudStage stage, std::shared_ptr<LegacyStageOptions> options,
                             std::shared_ptr<LegacyStageLog> log,
                             std::shared_ptr<std::mutex> predicting) {
    std::vector<MLFeatureDescription> inputs;
    for (const Port& port : inputsOf(stage)) {
        inputs.push_back(MLFeatureDescription::multiArray(port.name, port.type, {}));
    }
    std::vector<MLFeatureDescription> outputs;
    for (const std::string& name : outputsOf(stage)) {
        // An omitted output is left out of the declaration here and out of the answer below, both
        // by the key "stage.output".
        if (options->omittedOutputs.contains(sonavex::rawValue(stage) + "." + name)) {
            continue;
        }
        outputs.push_back(MLFeatureDescription::multiArray(name, f32, {}));
    }
    return {
        MLModelDescription::withFeatures(std::move(inputs), std::move(outputs)),
        [stage, options, log, predicting](const MLFeatureProvider& input, platform::ml::MLState*) {
            // The mutex is common to the whole set, so serialized predictions exclude each other
            // across stages as well. It is held until the answer is returned, hook included; a
            // hook that ran another prediction of the set on the same thread would block for good.
            std::unique_lock lock(*predicting, std::defer_lock);
            if (options->serialized) {
                lock.lock();
            }
            // Noted before the hook and the failure check, so a failing stage still appears among
            // those run, though its inputs are never logged.
            log->stagesRun.push_back(sonavex::rawValue(stage));
            if (options->onStage) {
                options->onStage(stage);
            }
            if (options->failing == stage) {
                throw std::runtime_error("stand-in failure");
            }
            auto answer = compute(stage, StageCall(stage, input, *log), *options);
            // Filtering comes after the computation, so the inputs are logged even when the
            // outputs are dropped. Taking the iterator from erase() keeps the loop valid after a
            // removal.
            for (auto entry = answer.begin(); entry != answer.end();) {
                const auto key = sonavex::rawValue(stage) + "." + entry->first;
                entry =
                    options->omittedOutputs.contains(key) ? answer.erase(entry) : std::next(entry);
            }
            return answer;
        }};
}

}  // namespace

// At 24,000 samples a second a 400 Hz sine repeats every 60 samples and peaks at sample 15. The
// tail passes the position within a frame, so the wave starts from 0 again at each frame.
float knownWave(std::int64_t sampleInFrame) {
    return static_cast<float>(
        std::sin(2.0 * std::numbers::pi * 400.0 * static_cast<double>(sampleInFrame) / 24000.0));
}

ScriptedRovizeRudStages::ScriptedRovizeRudStages(LegacyStageOptions options)
    : options_(std::make_shared<LegacyStageOptions>(std::move(options))),
      log_(std::make_shared<LegacyStageLog>()),
      prefix_("rovize-rud-stages-" + std::to_string(stageSetsMade++) + "-") {
    const auto predicting = std::make_shared<std::mutex>();
    for (const RovizeRudStage stage : sonavex::allRovizeRudStages) {
        // A missing stage gets neither a registration nor a folder nor an entry in the map, so
        // model() throws for it.
        if (options_->missing.contains(stage)) {
            continue;
        }
        const std::string name = prefix_ + sonavex::rawValue(stage);
        platform::ml::registerProgrammaticModel(name,
                                                stageModel(stage, options_, log_, predicting));
        const auto bundle = folder_ / sonavex::bundleName(stage);
        platform::ml::writeProgrammaticModelFolder(bundle, name);
        models_[stage] = platform::ml::MLModel::load(bundle);
    }
}

ScriptedRovizeRudStages::~ScriptedRovizeRudStages() {
    for (const RovizeRudStage stage : sonavex::allRovizeRudStages) {
        platform::ml::unregisterProgrammaticModel(prefix_ + sonavex::rawValue(stage));
    }
}

std::shared_ptr<platform::ml::MLModel> ScriptedRovizeRudStages::model(RovizeRudStage stage) {
    // Noted before the lookup, so a request for a missing stage is recorded too.
    requested_.push_back(stage);
    const auto found = models_.find(stage);
    if (found == models_.end()) {
        throw sonavex::RovizeRudError::modelNotLoaded(sonavex::bundleName(stage));
    }
    return found->second;
}

}  // namespace testsupport::rovizerud
