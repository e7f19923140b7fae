/*
 * Builds a set of small computed models, writes their folders under one root and registers the
 * programs that answer for them. Each stage function describes one model's inputs, outputs and
 * arithmetic; programOf wraps it with recording, gating, failures and altered outputs taken from
 * the options; the constructor places the results on disk. The arithmetic is simple enough that a
 * value can be followed from stage to stage, for example from token ids to waveform samples. All
 * models of a set share one record and one mutex, and their registrations last as long as the set
 * object.
 */
#include "SonavexTestSupport/ScriptedStyleTTS2Models.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/MultiArrayValues.h"

namespace testsupport::styletts2 {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::MLSizeRange;

constexpr auto styleF32 = MLMultiArrayDataType::float32;
constexpr auto styleI32 = MLMultiArrayDataType::int32;
constexpr std::int64_t longest = 4096;

// Numbers the sets made in this process, so that two sets alive at once register under different
// names; atomic because sets may be made on several threads.
std::atomic<int> styleModelSetsMade{0};

// A tensor whose dimensions take the given ranges; a fixed dimension is a range of one size.
MLFeatureDescription stylePort(const std::string& name, MLMultiArrayDataType type,
                               const std::vector<MLSizeRange>& dimensions) {
    // The nominal shape takes the lower bound of each dimension, so {fixed(1), flexible()} is
    // declared as [1, 1] while the range constraint still admits lengths up to 4096.
    MLShape lowest;
    for (const auto& range : dimensions) {
        lowest.push_back(range.lowerBound);
    }
    auto description = MLFeatureDescription::multiArray(name, type, lowest);
    description.multiArrayConstraint->shapeConstraint = {
        platform::ml::MLShapeConstraintType::range, {}, dimensions};
    return description;
}

MLSizeRange fixed(std::int64_t size) {
    return {size, size};
}

MLSizeRange flexible() {
    return {1, longest};
}

// One model before the options are applied. The results of compute are matched to output names by
// position, not by name, so both must keep the same order; renaming an output leaves its values as
// they are.
struct StyleStage {
    std::string name;
    std::vector<MLFeatureDescription> inputs;
    std::vector<std::string> outputs;
    // The outputs' values and shapes, in the order of their meaning.
    std::function<std::vector<std::pair<std::vector<float>, MLShape>>(
        const std::map<std::string, std::vector<float>>&)>
        compute;
};

std::vector<float> inputOr(const std::map<std::string, std::vector<float>>& in,
                           const std::string& name) {
    // There is no default value: at() throws std::out_of_range when the stage does not declare an
    // input of that name.
    return in.at(name);
}

StyleStage textEncoderStage() {
    return {
        "text_encoder",
        {stylePort("tokens", styleI32, {fixed(1), flexible()}),
         stylePort("input_lengths", styleI32, {fixed(1)}),
         stylePort("text_mask", styleF32, {fixed(1), flexible()})},
        {"t_en"},
        [](const auto& in) {
            const auto ids = inputOr(in, "tokens");
            const auto n = static_cast<std::int64_t>(ids.size());
            std::vector<float> tEn;
            for (std::int64_t c = 0; c < textChannels; ++c) {
                // Repeats the ids once per channel, which matches the channel-first shape: ids 5
                // and 6 give the row 5, 6 in every channel.
                tEn.insert(tEn.end(), ids.begin(), ids.end());
            }
            return std::vector<std::pair<std::vector<float>, MLShape>>{{tEn, {1, textChannels, n}}};
        }};
}

// The two outputs are laid out differently: bert_dur runs position by position, d_en channel by
// channel. A token 7 gives 7.3 in channel 3 of bert_dur, and 7, 14, 21 in the first three channels
// of d_en. A positive lengthOffset pads d_en with zeros beyond t and a negative one cuts it short,
// while bert_dur keeps t positions.
StyleStage bertStage(std::int64_t t, std::int64_t lengthOffset) {
    return {"bert",
            {stylePort("tokens", styleI32, {fixed(1), fixed(t)}),
             stylePort("attention_mask", styleI32, {fixed(1), fixed(t)})},
            {"bert_dur", "d_en"},
            [t, lengthOffset](const auto& in) {
                const auto tokens = inputOr(in, "tokens");
                std::vector<float> bertDur;
                for (std::int64_t p = 0; p < t; ++p) {
                    for (std::int64_t c = 0; c < bertChannels; ++c) {
                        bertDur.push_back(tokens[p] + 0.1f * static_cast<float>(c));
                    }
                }
                const std::int64_t length = t + lengthOffset;
                std::vector<float> encoding;
                for (std::int64_t c = 0; c < encodingChannels; ++c) {
                    for (std::int64_t p = 0; p < length; ++p) {
                        encoding.push_back(p < t ? tokens[p] * static_cast<float>(c + 1) : 0.0f);
                    }
                }
                return std::vector<std::pair<std::vector<float>, MLShape>>{
                    {bertDur, {1, t, bertChannels}}, {encoding, {1, encodingChannels, length}}};
            }};
}

StyleStage refEncoderStage(std::int64_t styleValues) {
    return {
        "ref_encoder",
        {stylePort("mel", styleF32, {fixed(1), fixed(1), fixed(80), flexible()})},
        {"ref_s"},
        [styleValues](const auto& in) {
            const float first = inputOr(in, "mel").front();
            std::vector<float> refS;
            for (std::int64_t i = 0; i < styleValues; ++i) {
                // The first mel value shifts the whole vector, so the result shows which audio was
                // encoded: a first value of 2 gives 102, 103, 104 and so on.
                refS.push_back(100.0f + static_cast<float>(i) + first);
            }
            return std::vector<std::pair<std::vector<float>, MLShape>>{{refS, {1, styleValues}}};
        }};
}

StyleStage samplerStage(std::int64_t t, std::int64_t styleValues) {
    return {
        "fused_diffusion_sampler",
        {stylePort("noise_init", styleF32, {fixed(1), fixed(1), fixed(256)}),
         stylePort("noise", styleF32, {fixed(4), fixed(1), fixed(1), fixed(256)}),
         stylePort("embedding", styleF32, {fixed(1), fixed(t), fixed(bertChannels)}),
         stylePort("features", styleF32, {fixed(1), fixed(256)})},
        {"s_pred"},
        [styleValues](const auto& in) {
            const auto noise = inputOr(in, "noise_init");
            const auto features = inputOr(in, "features");
            std::vector<float> sPred(static_cast<std::size_t>(styleValues), 0.0f);
            // Style values beyond the length of noise_init stay zero. Features are read at the
            // same index, so they must be at least as long as noise_init; both are declared with
            // 256 values. The noise and embedding inputs do not affect the result.
            for (std::size_t i = 0; i < sPred.size() && i < noise.size(); ++i) {
                sPred[i] = noise[i] + features[i];
            }
            return std::vector<std::pair<std::vector<float>, MLShape>>{{sPred, {1, styleValues}}};
        }};
}

StyleStage durationStage(const StandInOptions& options) {
    const auto script = options.durationLogits;
    return {
        "duration_predictor",
        {stylePort("d_en", styleF32, {fixed(1), fixed(encodingChannels), flexible()}),
         stylePort("s", styleF32, {fixed(1), fixed(128)}),
         stylePort("text_mask", styleF32, {fixed(1), flexible()})},
        {"d", "duration"},
        [script](const auto& in) {
            const auto dEn = inputOr(in, "d_en");
            const auto n = static_cast<std::int64_t>(dEn.size()) / encodingChannels;
            std::vector<float> d;
            for (std::int64_t i = 0; i < n; ++i) {
                for (std::int64_t c = 0; c < durationChannels; ++c) {
                    // The input is channel-first, so its first n values are channel 0, which in
                    // the output of bertStage holds the plain token ids. A token 7 thus gives
                    // 7.00, 7.01, 7.02 across the channels of d, now laid out position by
                    // position.
                    d.push_back(dEn[static_cast<std::size_t>(i)] + 0.01f * static_cast<float>(c));
                }
            }
            // Without a script every position lasts 2 frames.
            const auto logits =
                script ? script(n)
                       : logitsForDurations(std::vector<int>(static_cast<std::size_t>(n), 2));
            // The class count follows from the script's own output, so a script can answer with a
            // width other than maxDuration; its size should be a multiple of n. The max avoids a
            // division by zero when there are no positions.
            const auto classes =
                static_cast<std::int64_t>(logits.size()) / std::max<std::int64_t>(n, 1);
            return std::vector<std::pair<std::vector<float>, MLShape>>{
                {d, {1, n, durationChannels}}, {logits, {1, n, classes}}};
        }};
}

StyleStage sourceStage() {
    return {
        "fused_f0n_har_source",
        {stylePort("en", styleF32, {fixed(1), fixed(durationChannels), flexible()}),
         stylePort("s", styleF32, {fixed(1), fixed(128)})},
        {"F0_pred", "N_pred", "har_source"},
        [](const auto& in) {
            const auto en = inputOr(in, "en");
            const float s = inputOr(in, "s").front();
            const auto frames = static_cast<std::int64_t>(en.size()) / durationChannels;
            std::vector<float> f0;
            std::vector<float> noise;
            // Doubles the frame rate by integer division: channel 0 values 5 and 6 become 5, 5, 6,
            // 6 in F0_pred. The offset of frames selects channel 1 for N_pred, as en is
            // channel-first.
            for (std::int64_t j = 0; j < 2 * frames; ++j) {
                f0.push_back(en[static_cast<std::size_t>(j / 2)]);
                noise.push_back(en[static_cast<std::size_t>(frames + j / 2)]);
            }
            return std::vector<std::pair<std::vector<float>, MLShape>>{
                {f0, {1, 2 * frames}},
                {noise, {1, 2 * frames}},
                {std::vector<float>(static_cast<std::size_t>(2 * frames), s), {1, 1, 2 * frames}}};
        }};
}

StyleStage decoderPreStage() {
    return {"decoder_pre",
            {stylePort("asr", styleF32, {fixed(1), fixed(textChannels), flexible()}),
             stylePort("f0_pred", styleF32, {fixed(1), {1, 2 * longest}}),
             stylePort("n_pred", styleF32, {fixed(1), {1, 2 * longest}}),
             stylePort("ref", styleF32, {fixed(1), fixed(128)})},
            {"x_pre"},
            [](const auto& in) {
                const auto asr = inputOr(in, "asr");
                const auto frames = static_cast<std::int64_t>(asr.size()) / textChannels;
                // Only channel 0 of x_pre carries data: the first 2 × frames entries repeat each
                // frame of channel 0 of asr twice, and the other 511 channels stay zero.
                // upsampleStage reads channel 0 alone, so the two must agree on this.
                std::vector<float> xPre(static_cast<std::size_t>(512 * 2 * frames), 0.0f);
                for (std::int64_t j = 0; j < 2 * frames; ++j) {
                    xPre[static_cast<std::size_t>(j)] = asr[static_cast<std::size_t>(j / 2)];
                }
                return std::vector<std::pair<std::vector<float>, MLShape>>{
                    {xPre, {1, 512, 2 * frames}}};
            }};
}

StyleStage upsampleStage(std::optional<std::int64_t> waveformLength) {
    return {
        "decoder_upsample",
        {stylePort("x_pre", styleF32, {fixed(1), fixed(512), {1, 2 * longest}}),
         stylePort("ref", styleF32, {fixed(1), fixed(128)}),
         stylePort("har_source", styleF32, {fixed(1), fixed(1), {1, 2 * longest}})},
        {"waveform"},
        [waveformLength](const auto& in) {
            const auto xPre = inputOr(in, "x_pre");
            const auto frames = static_cast<std::int64_t>(xPre.size()) / 512;
            const std::int64_t length = waveformLength.value_or(frames * samplesPerXPreFrame);
            std::vector<float> waveform;
            for (std::int64_t i = 0; i < length; ++i) {
                // Each sample tells its source frame and its offset there: a frame holding 5 gives
                // 5000, 5001, 5002 and so on. If waveformLength asks for more than the frames
                // provide, the index stays at the last frame and the offset keeps growing; a
                // shorter length just cuts the end.
                const std::int64_t j = std::min(i / samplesPerXPreFrame, frames - 1);
                waveform.push_back(1000.0f * xPre[static_cast<std::size_t>(j)] +
                                   static_cast<float>(i - j * samplesPerXPreFrame));
            }
            const auto count = static_cast<std::int64_t>(waveform.size());
            return std::vector<std::pair<std::vector<float>, MLShape>>{{waveform, {1, 1, count}}};
        }};
}

MLFeatureValue answerArray(const std::vector<float>& values, const MLShape& shape,
                           MLMultiArrayDataType type) {
    // The shape must have room for exactly the given values, since the float path copies them as
    // one block; other types are set one element at a time.
    auto array = MLMultiArray::make(shape, type);
    if (type == styleF32) {
        std::memcpy(array->data<float>(), values.data(), values.size() * sizeof(float));
    } else {
        for (std::size_t i = 0; i < values.size(); ++i) {
            array->setValue(static_cast<std::int64_t>(i), values[i]);
        }
    }
    return MLFeatureValue::fromMultiArray(array);
}

// Options are looked up by stage name and copied when the program is built, so later changes to
// them have no effect. The exceptions are failNow and the gate, which are held through pointers
// and consulted on every call.
platform::ml::ProgrammaticModel programOf(StyleStage stage, const std::string& modelName,
                                          const StandInOptions& options,
                                          std::shared_ptr<StageRecord> record,
                                          std::shared_ptr<std::mutex> recording) {
    std::vector<std::string> names = stage.outputs;
    if (const auto renamed = options.outputNames.find(stage.name);
        renamed != options.outputNames.end()) {
        // The list replaces all names of the stage. It may not be longer than the stage's computed
        // outputs, except for one further name when the last output is a scalar.
        names = renamed->second;
    }
    const bool extra = options.extraOutput.contains(stage.name);
    const bool scalarLast = options.scalarOutput.contains(stage.name);
    const auto typeOf = options.outputTypes.find(stage.name);
    const MLMultiArrayDataType type =
        typeOf == options.outputTypes.end() ? styleF32 : typeOf->second;
    const bool failing = options.failing.contains(stage.name);
    const auto droppedEntry = options.droppedValues.find(stage.name);
    const std::int64_t dropped =
        droppedEntry == options.droppedValues.end() ? 0 : droppedEntry->second;
    const auto gateEntry = options.gates.find(stage.name);
    const auto gate = gateEntry == options.gates.end() ? nullptr : gateEntry->second;

    std::vector<MLFeatureDescription> outputs;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With scalarLast the last name is declared as a double and answers 1.0, so a tensor
        // computed for that position is dropped. Tensors are declared with an empty shape because
        // their sizes depend on the input.
        outputs.push_back(scalarLast && i + 1 == names.size()
                              ? MLFeatureDescription::scalar(names[i], MLFeatureType::double_)
                              : MLFeatureDescription::multiArray(names[i], type, {}));
    }
    if (extra) {
        outputs.push_back(MLFeatureDescription::multiArray("extra", type, {}));
    }
    auto inputNames = std::make_shared<std::vector<std::string>>();
    for (const auto& input : stage.inputs) {
        inputNames->push_back(input.name);
    }
    return {MLModelDescription::withFeatures(stage.inputs, outputs),
            [stage, modelName, names, extra, scalarLast, type, failing, dropped, inputNames, gate,
             kept = std::make_shared<const std::set<std::string>>(options.keptInputs),
             failNow = options.failNow, record,
             recording](const MLFeatureProvider& input, platform::ml::MLState*) {
                std::map<std::string, std::vector<float>> in;
                {
                    // The models of a set write to one record, so they share this lock. It ends
                    // with the block, before the gate, so a stage held at its gate does not keep
                    // others from recording.
                    const std::lock_guard lock(*recording);
                    record->modelsRun.push_back(modelName);
                    for (const auto& name : *inputNames) {
                        in[name] = valuesOf<float>(*input.featureValue(name)->multiArrayValue());
                        // The key uses the stage name, the run list the file's base name:
                        // bert_fp16 and bert_fp16_t64 appear separately in modelsRun but both
                        // write "bert.tokens". inputs keeps just the latest call, while history
                        // grows with each call for the keys asked for.
                        const std::string key = stage.name + "." + name;
                        record->inputs[key] = in[name];
                        if (kept->contains(key)) {
                            record->history[key].push_back(in[name]);
                        }
                    }
                }
                // Gate and failure come after recording, so a call that is held up or throws still
                // shows in the record with its inputs.
                if (gate) {
                    gate->pass();
                }
                if (failing || (failNow && failNow->load())) {
                    throw std::runtime_error("stand-in failure");
                }
                auto values = stage.compute(in);
                if (dropped > 0) {
                    // Takes values off the end of the first output and flattens its shape, because
                    // the old dimensions no longer fit the count: 256 values with 3 dropped become
                    // shape [253]. The number dropped must not exceed the output's size.
                    auto& first = values.front().first;
                    first.resize(first.size() - static_cast<std::size_t>(dropped));
                    values.front().second = {static_cast<std::int64_t>(first.size())};
                }
                MLFeatureDictionary answer;
                for (std::size_t i = 0; i < names.size(); ++i) {
                    answer.emplace(names[i],
                                   scalarLast && i + 1 == names.size()
                                       ? MLFeatureValue::fromDouble(1.0)
                                       : answerArray(values[i].first, values[i].second, type));
                }
                if (extra) {
                    answer.emplace("extra", answerArray({0.0f}, {1}, type));
                }
                return answer;
            }};
}

}  // namespace

// Gives one row of maxDuration logits per duration. Duration 2 gives 30, 30 and then −30 to the
// end of the row, so the logistic values of the row add up to 2. Values outside 1 to maxDuration
// throw, and an empty list gives no logits.
std::vector<float> logitsForDurations(const std::vector<int>& durations) {
    std::vector<float> logits;
    for (const int duration : durations) {
        if (duration < 1 || duration > maxDuration) {
            throw std::invalid_argument("a stand-in duration lies between 1 and maxDuration");
        }
        for (std::int64_t j = 0; j < maxDuration; ++j) {
            // The logistic function of ±30 is 1 and below 1e-13 in single precision.
            logits.push_back(j < duration ? 30.0f : -30.0f);
        }
    }
    return logits;
}

ScriptedStyleTTS2Models::ScriptedStyleTTS2Models(const fs::path& root, StandInOptions options)
    : record_(std::make_shared<StageRecord>()) {
    const auto recording = std::make_shared<std::mutex>();
    const std::string prefix = "styletts2-stand-in-" + std::to_string(styleModelSetsMade++) + "-";
    const fs::path folder = root / "styletts2";
    auto place = [&](const std::string& file, StyleStage stage) {
        // Cuts the folder extension, so file must end in it: "bert_fp16.mlmodelc" registers as the
        // prefix followed by "bert_fp16".
        const std::string base = file.substr(0, file.size() - std::string(".mlmodelc").size());
        platform::ml::registerProgrammaticModel(
            prefix + base, programOf(std::move(stage), base, options, record_, recording));
        registered_.push_back(prefix + base);
        platform::ml::writeProgrammaticModelFolder(folder / file, prefix + base);
    };
    place("text_encoder_fp16.mlmodelc", textEncoderStage());
    place("bert_fp16.mlmodelc", bertStage(57, options.encodingLengthOffset));
    place("ref_encoder_fp16.mlmodelc", refEncoderStage(options.styleValues));
    place("fused_diffusion_sampler_fp16.mlmodelc", samplerStage(57, options.styleValues));
    place("duration_predictor_fp16.mlmodelc", durationStage(options));
    place("fused_f0n_har_source.mlmodelc", sourceStage());
    place("decoder_pre_fp16.mlmodelc", decoderPreStage());
    place("decoder_upsample_fp16.mlmodelc", upsampleStage(options.waveformLength));
    // These two stages declare a fixed token length, so each further length needs a model of its
    // own; the unsuffixed ones above take 57. The other stages have no fixed token length and need
    // one model each.
    for (const std::int64_t t : {64, 128, 256}) {
        const std::string suffix = "_t" + std::to_string(t) + ".mlmodelc";
        place("bert_fp16" + suffix, bertStage(t, options.encodingLengthOffset));
        place("fused_diffusion_sampler_fp16" + suffix, samplerStage(t, options.styleValues));
    }
}

// Removes the registrations but not the folders, which then name programs that are no longer
// registered. Keep the set alive while its models are to be loaded.
ScriptedStyleTTS2Models::~ScriptedStyleTTS2Models() {
    for (const auto& name : registered_) {
        platform::ml::unregisterProgrammaticModel(name);
    }
}

}  // namespace testsupport::styletts2
