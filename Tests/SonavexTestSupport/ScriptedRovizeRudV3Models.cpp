/*
 * Builds a fake speech synthesis model chain whose outputs are simple functions of its inputs, so
 * a test can work out the expected audio by hand. The constructor registers the models in the
 * process under names unique to the instance and writes model folders that refer to those names. A
 * prediction first notes its key in the shared log, then reads its inputs through Inputs, which
 * records their values and shapes, and then computes its answer. The destructor takes the names
 * out of the registry again.
 */
#include "SonavexTestSupport/ScriptedRovizeRudV3Models.h"

#include <algorithm>
#include <atomic>

#include "SonavexTestSupport/ScriptedRovizeRudStages.h"

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/ProgrammaticModels.h"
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
using platform::ml::MLShapeConstraintType;

constexpr auto f16 = MLMultiArrayDataType::float16;
constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr auto i32 = MLMultiArrayDataType::int32;
constexpr std::int64_t hidden = 8;

// Goes into the name prefix, so two sets alive at once do not register the same model name. The
// first set gets "rovize-rud-v3-0-".
std::atomic<int> instances{0};

// An input of any size along the dimensions given as -1.
MLFeatureDescription ranged(const std::string& name, MLMultiArrayDataType type, MLShape shape) {
    auto description = MLFeatureDescription::multiArray(name, type, {});
    auto& constraint = *description.multiArrayConstraint;
    constraint.shapeConstraint.type = MLShapeConstraintType::range;
    // The shape {1, -1, 768} becomes the size pairs {1, 1}, {1, -1} and {768, 768}. The loop also
    // overwrites the local copy with ones, so the declared default shape is {1, 1, 1}, fixed
    // dimensions included. An input that needs another default must set it afterwards, as the
    // weights inputs do.
    for (std::int64_t& size : shape) {
        constraint.shapeConstraint.sizeRangeForDimension.push_back(
            size < 0 ? platform::ml::MLSizeRange{1, -1} : platform::ml::MLSizeRange{size, size});
        size = 1;
    }
    constraint.shape = shape;
    return description;
}

MLFeatureDescription fixed(const std::string& name, MLMultiArrayDataType type, MLShape shape) {
    return MLFeatureDescription::multiArray(name, type, std::move(shape));
}

// Calls `value` with the flat element index, last dimension fastest, and finishes before it
// returns, so the callback may capture locals by reference.
MLFeatureValue arrayOf(const MLShape& shape, MLMultiArrayDataType type,
                       const std::function<float(std::int64_t)>& value) {
    auto array = MLMultiArray::make(shape, type);
    for (std::int64_t index = 0; index < array->count(); ++index) {
        array->setValue(index, value(index));
    }
    return MLFeatureValue::fromMultiArray(array);
}

// A view of one prediction's inputs. It holds references to the provider and the log, so it must
// not outlive the call it was made for.
struct Inputs {
    const MLFeatureProvider& provider;
    V3Log& log;
    std::string key;

    // Reading an input is also what logs it, which is why the models below call this even for
    // inputs whose values they ignore. Without such a call the input would be absent from the log.
    // A second run of the same model overwrites the first run's entry, while modelsRun keeps both.
    std::vector<float> operator()(const std::string& name) const {
        const auto& array = *provider.featureValue(name)->multiArrayValue();
        const auto logical = valuesOf(array);
        std::vector<float> values(logical.begin(), logical.end());
        log.inputs[key + "." + name] = values;
        log.shapes[key + "." + name] = array.shape();
        return values;
    }
    MLShape shape(const std::string& name) const {
        return provider.featureValue(name)->multiArrayValue()->shape();
    }
};

using Compute = std::function<MLFeatureDictionary(const Inputs&)>;

}  // namespace

std::string simpleNativeSourceJSON() {
    std::vector<float> real(220, 0.0F);
    // Taken as rows of 20, the real basis has 11 rows with ones only in the first, and the
    // imaginary basis is zero. Bin 0 is therefore the plain sum of a frame and the other bins are
    // zero.
    std::fill_n(real.begin(), 20, 1.0F);
    return platform::json::Value{{"linear_weights", std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0, 0}},
                                 {"linear_bias", 0.5},
                                 {"real_basis", real},
                                 {"imag_basis", std::vector<float>(220, 0.0F)}}
        .dump();
}

ScriptedRovizeRudV3Models::ScriptedRovizeRudV3Models(const std::filesystem::path& root,
                                                     V3Options options)
    : root_(root),
      prefix_("rovize-rud-v3-" + std::to_string(instances++) + "-"),
      log_(std::make_shared<V3Log>()) {
    // The registered callbacks capture this shared pointer rather than `this`, so a model still
    // held after the set is destroyed keeps a valid log.
    const auto log = log_;
    // Registers one model and writes its folder. `key` names the model in the log and, after the
    // prefix, in the registry; `file` is only the folder's name on disk. The lambda captures by
    // reference and must not be used after the constructor returns, unlike `compute`, which is
    // copied into the model.
    const auto add = [&](const std::filesystem::path& folder, const std::string& file,
                         const std::string& key, std::vector<MLFeatureDescription> inputs,
                         std::vector<MLFeatureDescription> outputs, Compute compute) {
        const std::string name = prefix_ + key;
        platform::ml::registerProgrammaticModel(
            name, {MLModelDescription::withFeatures(std::move(inputs), std::move(outputs)),
                   [log, key, compute](const MLFeatureProvider& provider, platform::ml::MLState*) {
                       // Logged before computing, so a prediction that throws still shows up in
                       // the run order.
                       log->modelsRun.push_back(key);
                       return compute(Inputs{provider, *log, key});
                   }});
        registered_.push_back(name);
        platform::ml::writeProgrammaticModelFolder(folder / (file + ".mlmodelc"), name);
    };
    // Outputs are declared without a shape, since their length depends on the input of the
    // prediction.
    const auto out = [](const std::string& name, MLMultiArrayDataType type) {
        return MLFeatureDescription::multiArray(name, type, {});
    };
    const auto tokens = [](const Inputs& in, const std::string& name) {
        return static_cast<std::int64_t>(in(name).size());
    };
    const auto albert = [&](const Inputs& in) {
        const auto ids = in("input_ids");
        in("attention_mask");
        const auto n = static_cast<std::int64_t>(ids.size());
        // The 768 features of a token all repeat its id: elements 1536 to 2303 hold the id of
        // token 2.
        return MLFeatureDictionary{{"bert_dur", arrayOf({1, n, 768}, f16, [ids](std::int64_t i) {
                                        return ids[i / 768];
                                    })}};
    };
    // The fixed-length variants compute the same as the ranged model below. They differ in the
    // declared shape and in the log key, such as "Albert_16" against "Albert", which shows a test
    // which one was chosen.
    for (const int bucket : options.albertBuckets) {
        add(fast(), "KokoroAlbert_" + std::to_string(bucket), "Albert_" + std::to_string(bucket),
            {fixed("input_ids", i32, {1, bucket}), fixed("attention_mask", i32, {1, bucket})},
            {out("bert_dur", f16)}, albert);
    }
    add(base(), "KokoroAlbert", "Albert",
        {ranged("input_ids", i32, {1, -1}), ranged("attention_mask", i32, {1, -1})},
        {out("bert_dur", f16)}, albert);
    const auto durations = options.durations;
    add(base(), "KokoroPostAlbert", "PostAlbert",
        {ranged("bert_dur", f16, {1, -1, 768}), ranged("input_ids", i32, {1, -1}),
         ranged("attention_mask", i32, {1, -1}), fixed("style_s", f16, {1, 128}),
         fixed("speed", f16, {1})},
        {out("duration", f32), out("d", f16), out("t_en", f16)}, [durations](const Inputs& in) {
            const auto ids = in("input_ids");
            in("bert_dur");
            in("attention_mask");
            in("style_s");
            const float speed = in("speed").at(0);
            // The ids come back from the log reader as floats and are turned into int32 again for
            // the script. The length of "duration" follows the script's answer, while "d" and
            // "t_en" follow the number of ids, so a script should answer one value per id. With
            // the default of 2 frames, speed 0.5 gives a duration of 4.
            const auto frames = durations ? durations({ids.begin(), ids.end()})
                                          : std::vector<float>(ids.size(), 2.0F);
            const auto n = static_cast<std::int64_t>(ids.size());
            return MLFeatureDictionary{
                {"duration",
                 arrayOf({1, static_cast<std::int64_t>(frames.size())}, f32,
                         [frames, speed](std::int64_t i) { return frames[i] / speed; })},
                {"d", arrayOf({1, n, hidden}, f16, [](std::int64_t) { return 0.5F; })},
                {"t_en", arrayOf({1, hidden, n}, f16, [](std::int64_t) { return 0.25F; })}};
        });
    add(base(), "KokoroAlignment", "Alignment",
        {ranged("pred_dur", i32, {1, -1}), ranged("d", f16, {1, -1, hidden}),
         ranged("t_en", f16, {1, hidden, -1})},
        {out("asr", f16), out("en", f16)}, [](const Inputs& in) {
            // The durations set the length of everything downstream: 2, 3 and 1 add up to 6
            // frames.
            std::int64_t frames = 0;
            for (const float count : in("pred_dur")) {
                frames += static_cast<std::int64_t>(count);
            }
            in("d");
            in("t_en");
            return MLFeatureDictionary{
                {"asr", arrayOf({1, hidden, frames}, f16, [](std::int64_t) { return 1.0F; })},
                {"en", arrayOf({1, hidden, frames}, f16, [](std::int64_t) { return 0.5F; })}};
        });
    add(base(), "KokoroProsody_v2", "Prosody",
        {ranged("en", f16, {1, hidden, -1}), fixed("style_s", f16, {1, 128})},
        {out("F0", f32), out("N", f32)}, [](const Inputs& in) {
            // "en" holds 8 values per frame, so 48 values are 6 frames, and the two curves get 12
            // values each.
            const auto frames = static_cast<std::int64_t>(in("en").size()) / hidden;
            in("style_s");
            return MLFeatureDictionary{
                {"F0", arrayOf({1, 2 * frames}, f32, [](std::int64_t) { return 120.0F; })},
                {"N", arrayOf({1, 2 * frames}, f32, [](std::int64_t) { return 0.5F; })}};
        });
    // Captures by copy because `tokens` is a local of the constructor and the model runs after the
    // constructor has returned.
    add(base(), "KokoroNoise_v2", "Noise",
        {ranged("F0_curve", f32, {1, -1}), fixed("style_timbre", f32, {1, 128})},
        {out("x_source_0", f32), out("x_source_1", f32)}, [=](const Inputs& in) {
            // Here the helper counts curve values, two per frame, not tokens.
            const auto count = tokens(in, "F0_curve");
            in("style_timbre");
            return MLFeatureDictionary{
                {"x_source_0", arrayOf({1, 1, count}, f32, [](std::int64_t) { return 0.25F; })},
                {"x_source_1", arrayOf({1, 1, count}, f32, [](std::int64_t) { return 0.75F; })}};
        });
    add(base(), "KokoroVocoder", "Vocoder",
        {ranged("asr", f16, {1, hidden, -1}), ranged("F0_curve", f16, {1, -1}),
         ranged("N_pred", f16, {1, -1}), ranged("x_source_0", f16, {1, 1, -1}),
         ranged("x_source_1", f16, {1, 1, -1}), fixed("style_timbre", f16, {1, 128})},
        {out("x_pre", f32)}, [](const Inputs& in) {
            const auto frames = static_cast<std::int64_t>(in("asr").size()) / hidden;
            in("F0_curve");
            in("N_pred");
            in("x_source_0");
            in("x_source_1");
            // The first timbre value becomes the loudness of the whole utterance: the tail
            // multiplies its waveform by it, so a test can hear from the audio which style was
            // passed.
            const float scale = in("style_timbre").at(0);
            return MLFeatureDictionary{
                {"x_pre", arrayOf({1, 1, frames}, f32, [scale](std::int64_t) { return scale; })}};
        });
    const int lengthError = options.audioLengthError;
    add(base(), "KokoroTail_v2", "Tail", {ranged("x_pre", f32, {1, 1, -1})}, {out("audio", f32)},
        [lengthError](const Inputs& in) {
            const auto scales = in("x_pre");
            const auto count = static_cast<std::int64_t>(scales.size()) * 600 + lengthError;
            // The index is clamped for a length error of +1. Two frames then give 1201 samples,
            // and sample 1200 would ask for a third scale; it uses the second one instead.
            return MLFeatureDictionary{
                {"audio", arrayOf({1, count}, f32, [scales](std::int64_t i) {
                     return scales[std::min<std::size_t>(static_cast<std::size_t>(i / 600),
                                                         scales.size() - 1)] *
                            knownWave(i % 600);
                 })}};
        });
    // Used both for the declaration and for the array, so a float32 answer is consistent with what
    // the model declares.
    const auto featureType = options.float32Features ? f32 : f16;
    for (const int bucket : options.decoderBuckets) {
        add(decoder(), "KokoroDecoderPre_" + std::to_string(bucket),
            "Decoder_" + std::to_string(bucket),
            {fixed("asr", f16, {1, hidden, bucket}), fixed("F0_curve", f16, {1, 2 * bucket}),
             fixed("N_pred", f16, {1, 2 * bucket}), fixed("style_timbre", f16, {1, 128}),
             fixed("mask", f16, {1, 1, bucket})},
            {out("features", featureType)}, [bucket, featureType](const Inputs& in) {
                in("asr");
                in("F0_curve");
                in("N_pred");
                in("style_timbre");
                const auto mask = in("mask");
                // Each of the 8 rows repeats the mask, every mask value twice. With bucket 20,
                // element 47 is position 7 of the second row and takes mask value 3. Frames masked
                // with 0 therefore give zero features, and the generator turns those into silence.
                return MLFeatureDictionary{
                    {"features",
                     arrayOf({1, hidden, 2 * bucket}, featureType, [mask, bucket](std::int64_t i) {
                         return mask[static_cast<std::size_t>((i % (2 * bucket)) / 2)];
                     })}};
            });
    }
    // The generator's interface is put together from the options. The order of the descriptions
    // does not matter to the callback, which looks its inputs up by name.
    std::vector<MLFeatureDescription> generatorInputs{ranged("har", f32, {1, 22, -1})};
    const std::string featureName = options.referenceForm ? "x_pre" : "features";
    generatorInputs.push_back(ranged(featureName, f16, {1, hidden, -1}));
    if (options.referenceForm) {
        generatorInputs.push_back(fixed("ref_s", f32, {1, 256}));
        for (const char* mask : {"mask", "mask_x10", "mask_x60"}) {
            generatorInputs.push_back(ranged(mask, f32, {1, 1, -1}));
        }
    } else {
        generatorInputs.push_back(fixed("style_timbre", f16, {1, 128}));
    }
    if (options.weightsShape) {
        MLShape shape = *options.weightsShape;
        for (const char* weights : {"weights_x10", "weights_x60"}) {
            // `ranged` works on its own copy of the shape, so the -1 entries are still there for
            // the loop below. A declared {1, -1, 7} ends up with the default shape {1, 5, 7}.
            auto description = ranged(weights, f16, shape);
            // The declared default shape is what the pipeline reads the layout from.
            for (std::size_t dimension = 0; dimension < shape.size(); ++dimension) {
                description.multiArrayConstraint->shape[dimension] =
                    shape[dimension] < 0 ? 5 : shape[dimension];
            }
            generatorInputs.push_back(description);
        }
    }
    const auto answer = options.answer;
    std::vector<MLFeatureDescription> generatorOutputs;
    // For GeneratorAnswer::nothing the list stays empty, which matches the empty dictionary the
    // callback returns.
    if (answer == GeneratorAnswer::audio) {
        generatorOutputs.push_back(out("audio", f32));
    } else if (answer == GeneratorAnswer::waveform) {
        generatorOutputs.push_back(out("waveform", f32));
    } else if (answer == GeneratorAnswer::xPreOnly) {
        generatorOutputs.push_back(out("x_pre", f32));
    }
    add(fast(), "KokoroSourceGenerator", "SourceGenerator", generatorInputs, generatorOutputs,
        [featureName, answer, lengthError, weighted = options.weightsShape.has_value(),
         reference = options.referenceForm](const Inputs& in) {
            const auto features = in(featureName);
            const auto har = in("har");
            // The features carry 8 channels and two columns per frame: 640 values are 40 frames.
            const auto frames = static_cast<std::int64_t>(features.size()) / hidden / 2;
            const auto columns = static_cast<std::int64_t>(har.size()) / 22;
            // Only the inputs declared for the chosen form may be read, because the reader
            // dereferences the feature without checking that it exists.
            if (reference) {
                in("ref_s");
                in("mask");
                in("mask_x10");
                in("mask_x60");
            } else {
                in("style_timbre");
            }
            if (weighted) {
                in("weights_x10");
                in("weights_x60");
            }
            // Returns before any audio is made, leaving the caller with 0.5 per frame to feed to
            // the tail.
            if (answer == GeneratorAnswer::xPreOnly) {
                return MLFeatureDictionary{
                    {"x_pre", arrayOf({1, 1, frames}, f32, [](std::int64_t) { return 0.5F; })}};
            }
            const auto count = 600 * frames + lengthError;
            // Both indices stay within the first row, so only channel 0 of the features and row 0
            // of "har" are heard. Sample 1000 is feature column 3 times harmonic column 200. The
            // clamps keep the index in the row when the length error adds a sample: with 40
            // frames, sample 24000 would ask for feature column 80 and gets 79.
            auto audio = arrayOf({1, count}, f32, [&](std::int64_t i) {
                return features[static_cast<std::size_t>(std::min(i / 300, 2 * frames - 1))] *
                       har[static_cast<std::size_t>(std::min(i / 5, columns - 1))];
            });
            MLFeatureDictionary result;
            if (answer != GeneratorAnswer::nothing) {
                result.emplace(answer == GeneratorAnswer::audio ? "audio" : "waveform", audio);
            }
            return result;
        });
    platform::files::createDirectory(fast());
    platform::files::writeAtomically(fast() / "native-source.json", simpleNativeSourceJSON());
}

// Only the registry entries go away here; the folders under the root stay on disk for their owner
// to delete.
ScriptedRovizeRudV3Models::~ScriptedRovizeRudV3Models() {
    for (const std::string& name : registered_) {
        platform::ml::unregisterProgrammaticModel(name);
    }
}

}  // namespace testsupport::rovizerud
