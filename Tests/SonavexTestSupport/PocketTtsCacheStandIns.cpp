#include "SonavexTestSupport/PocketTtsCacheStandIns.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

#include "Platform/ML/MLMultiArrayCopy.h"
#include "TestSupport/ScriptedPocketTtsModels.h"

namespace testsupport::pocket {

namespace {

namespace ml = platform::ml;

// Also used for inputs that are not caches. The input must be present: the feature value is used
// without a check, so optional inputs such as "valid_len" and "bos_emb" are looked up directly
// instead.
std::shared_ptr<ml::MLMultiArray> cacheInput(const ml::MLFeatureProvider& input,
                                             const std::string& name) {
    return input.featureValue(name)->multiArrayValue();
}

// The cache after `rows` rows at `position`: the input array itself (copying 4 MB a call would
// make long prefills slow) with each row's first value written at its position in the key slab.
std::shared_ptr<ml::MLMultiArray> cacheWithRows(const std::shared_ptr<ml::MLMultiArray>& cache,
                                                const ml::MLMultiArray& conditioning,
                                                std::int64_t position, std::int64_t rows) {
    // This is the same array under another name, so the writes below change the caller's input
    // cache as well as the output.
    const auto& written = cache;
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::int64_t at = position + row;
        // Positions are 1024 values apart in both arrays. With position 3 and two rows, row 1
        // takes conditioning value 1024 to cache element 4 * 1024 = 4096. Rows at position 512 or
        // later are not written, though the counter of the calling function still moves past them.
        if (at < 512) {
            written->setValue(at * 1024, conditioning.value(row * 1024));
        }
    }
    return written;
}

// Gives the function shared by the unified and split conditioners. It records the row count once
// per call, not per layer, then marks the rows in each layer's key cache at that layer's own
// position and returns the position advanced by the row count.
ml::MLModelFunction recordingFunction(std::int64_t layers, bool splitKV,
                                      std::shared_ptr<std::vector<std::int64_t>> calls) {
    return [layers, splitKV, calls](const ml::MLFeatureProvider& input, ml::MLState*) {
        const auto validLength = input.featureValue("valid_len");
        // The batched form says how many rows are valid; without "valid_len" the call counts as a
        // single row.
        const auto rows =
            static_cast<std::int64_t>(validLength ? validLength->multiArrayValue()->value(0) : 1.0);
        calls->push_back(rows);
        const auto conditioning = cacheInput(input, "conditioning");
        ml::MLFeatureDictionary outputs;
        for (std::int64_t i = 0; i < layers; ++i) {
            const std::string layer = std::to_string(i);
            const auto position =
                static_cast<std::int64_t>(cacheInput(input, "position" + layer)->value(0));
            // A new array holds the advanced counter, so the position the caller passed in keeps
            // its value.
            auto counter = ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::float32);
            counter->setValue(0, static_cast<double>(position + rows));
            const auto keys = cacheInput(input, (splitKV ? "k_cache" : "cache") + layer);
            auto cache = ml::MLFeatureValue::fromMultiArray(
                cacheWithRows(keys, *conditioning, position, rows));
            if (splitKV) {
                outputs.emplace("new_k_cache" + layer, cache);
                // The value cache goes back as the input array, untouched; the marks are made in
                // the keys alone.
                outputs.emplace("new_v_cache" + layer, ml::MLFeatureValue::fromMultiArray(
                                                           cacheInput(input, "v_cache" + layer)));
                outputs.emplace("new_position" + layer,
                                ml::MLFeatureValue::fromMultiArray(counter));
            } else {
                // The unified outputs number their caches with odd numbers but their positions by
                // layer: layer 0 gives "new_cache_1" and "new_pos_0", layer 1 gives "new_cache_3"
                // and "new_pos_1". These names must match the model's description.
                outputs.emplace("new_cache_" + std::to_string(2 * i + 1), cache);
                outputs.emplace("new_pos_" + layer, ml::MLFeatureValue::fromMultiArray(counter));
            }
        }
        return outputs;
    };
}

// The caches come back (as copies, or as the input arrays themselves) and every counter one
// further, under the stand-ins' names.
void advanceCaches(const ml::MLFeatureProvider& input, std::int64_t layers, bool splitKV,
                   bool copyCaches, ml::MLFeatureDictionary& outputs) {
    for (std::int64_t i = 0; i < layers; ++i) {
        const std::string layer = std::to_string(i);
        auto counter = ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::float32);
        counter->setValue(0, cacheInput(input, "position" + layer)->value(0) + 1.0);
        const auto copyOf = [&](const std::string& inputName) {
            const auto cache = cacheInput(input, inputName);
            // With a copy, the returned cache has storage separate from the input, so a later
            // write to one does not show in the other. Without it, both are the same array and a
            // step costs no cache copy.
            return ml::MLFeatureValue::fromMultiArray(copyCaches ? ml::contiguousCopy(*cache)
                                                                 : cache);
        };
        if (splitKV) {
            outputs.emplace("new_k_cache" + layer, copyOf("k_cache" + layer));
            outputs.emplace("new_v_cache" + layer, copyOf("v_cache" + layer));
            outputs.emplace("new_position" + layer, ml::MLFeatureValue::fromMultiArray(counter));
        } else {
            outputs.emplace("new_cache_" + std::to_string(2 * i + 1), copyOf("cache" + layer));
            outputs.emplace("new_pos_" + layer, ml::MLFeatureValue::fromMultiArray(counter));
        }
    }
}

std::shared_ptr<ml::MLModel> loadStandIn(const std::filesystem::path& folder,
                                         const std::string& name, ml::ProgrammaticModel model) {
    ml::registerProgrammaticModel(name, std::move(model));
    const auto modelFolder = folder / (name + ".mlmodelc");
    ml::writeProgrammaticModelFolder(modelFolder, name);
    return ml::MLModel::load(modelFolder);
}

// Logit n of the script for the n-th call counted in `steps` (-10 without a script, the last
// entry once it runs out); `calls` counts every call and `onStep` sees that count first.
ml::ProgrammaticModel scriptedFlowLMStepModel(std::int64_t layers, bool splitKV, bool copyCaches,
                                              std::shared_ptr<const std::vector<float>> eosScript,
                                              std::shared_ptr<std::int64_t> steps,
                                              std::shared_ptr<std::int64_t> calls = nullptr,
                                              std::function<void(std::int64_t)> onStep = {}) {
    ml::ProgrammaticModel model = splitKV ? aneFlowLMStep(layers) : flowLMStep({.layers = layers});
    const std::string hidden = splitKV ? "transformer_out" : "var_hidden";
    const std::string eos = splitKV ? "is_eos" : "var_eos";
    // The captures are copies of shared pointers, so copies of this model still advance the same
    // counters and read the same script.
    model.function = [=](const ml::MLFeatureProvider& input, ml::MLState*) {
        if (calls) {
            ++*calls;
            // `onStep` runs inside the prediction, before any output is made, and needs a `calls`
            // counter: without one it is not called.
            if (onStep) {
                onStep(*calls);
            }
        }
        const auto sequence = cacheInput(input, "sequence");
        auto transformer = ml::MLMultiArray::make({1, 1, 1024}, ml::MLMultiArrayDataType::float32);
        for (std::int64_t i = 0; i < 32; ++i) {
            transformer->setValue(i, sequence->value(i));
        }
        // Elements 0 to 31 hold the sequence, so the position goes to element 32 and the "bos_emb"
        // flag to element 33. Layer 0 speaks for the other layers' positions.
        transformer->setValue(32, cacheInput(input, "position0")->value(0));
        transformer->setValue(33, input.featureValue("bos_emb") ? 1.0 : 0.0);
        auto logit = ml::MLMultiArray::make({1, 1, 1}, ml::MLMultiArrayDataType::float32);
        const auto step = static_cast<std::size_t>((*steps)++);
        // The script is read at call time, so a rewritten one takes effect at the next step. With
        // three entries, steps 0, 1 and 2 read their own entry and step 4 reads entry min(4, 2) =
        // 2. The empty case is handled first because size() - 1 would wrap around.
        logit->setValue(
            0, eosScript->empty() ? -10.0 : (*eosScript)[std::min(step, eosScript->size() - 1)]);
        ml::MLFeatureDictionary outputs{{hidden, ml::MLFeatureValue::fromMultiArray(transformer)},
                                        {eos, ml::MLFeatureValue::fromMultiArray(logit)}};
        advanceCaches(input, layers, splitKV, copyCaches, outputs);
        return outputs;
    };
    return model;
}

}  // namespace

ScriptedFlowLMStep scriptedFlowLMStep(const std::filesystem::path& folder, const std::string& name,
                                      std::int64_t layers, bool splitKV,
                                      std::vector<float> eosScript) {
    // This one counter serves as both the script position and the reported call count. Nothing
    // here resets it, so the script runs on across chunks.
    auto calls = std::make_shared<std::int64_t>(0);
    return {
        loadStandIn(folder, name,
                    scriptedFlowLMStepModel(
                        layers, splitKV, true,
                        std::make_shared<const std::vector<float>>(std::move(eosScript)), calls)),
        calls};
}

ml::ProgrammaticModel addingFlowDecoderModel(FlowDecoderStandInOptions options) {
    ml::ProgrammaticModel model = flowDecoder();
    const std::vector<ml::MLFeatureDescription> outputs =
        options.outputName.empty()
            ? std::vector<ml::MLFeatureDescription>{}
            : std::vector<ml::MLFeatureDescription>{ml::MLFeatureDescription::multiArray(
                  options.outputName, ml::MLMultiArrayDataType::float32,
                  {1, options.latentValues})};
    // The declared outputs are replaced along with the function, so that the description agrees
    // with the renamed, shortened or absent output returned below.
    model.description.outputDescriptionsByName.clear();
    for (const ml::MLFeatureDescription& output : outputs) {
        model.description.outputDescriptionsByName.emplace(output.name, output);
    }
    model.function = [options](const ml::MLFeatureProvider& input, ml::MLState*) {
        ml::MLFeatureDictionary result;
        if (options.outputName.empty()) {
            return result;
        }
        const auto noise = cacheInput(input, "latent_init");
        const auto transformer = cacheInput(input, "transformer_out");
        auto latent =
            ml::MLMultiArray::make({1, options.latentValues}, ml::MLMultiArrayDataType::float32);
        for (std::int64_t i = 0; i < options.latentValues; ++i) {
            latent->setValue(i, noise->value(i) + transformer->value(i));
        }
        result.emplace(options.outputName, ml::MLFeatureValue::fromMultiArray(latent));
        return result;
    };
    return model;
}

std::shared_ptr<ml::MLModel> addingFlowDecoder(const std::filesystem::path& folder,
                                               const std::string& name,
                                               FlowDecoderStandInOptions options) {
    return loadStandIn(folder, name, addingFlowDecoderModel(std::move(options)));
}

ml::ProgrammaticModel countingMimiDecoderModel(MimiDecoderStandInOptions options,
                                               std::shared_ptr<std::int64_t> calls) {
    ml::ProgrammaticModel model =
        mimiDecoder({.statesNamedLikeInputs = options.statesNamedLikeInputs});
    // The keys are discovered before any output is removed below, so the state mapping still lists
    // the dropped one and the function can recognize it.
    const auto keys = sonavex::PocketTtsMimiKeys::discover(model.description);
    auto& outputs = model.description.outputDescriptionsByName;
    // The old declaration has to go even when audio is wanted, because emplace keeps an existing
    // entry and would ignore the type and size from the options.
    outputs.erase("audio_frame");
    if (options.audioOutput) {
        outputs.emplace("audio_frame",
                        ml::MLFeatureDescription::multiArray("audio_frame", options.audioType,
                                                             {1, 1, options.audioValues}));
    }
    for (const auto& pair : keys.stateMapping) {
        if (pair.input == options.droppedStateOutput) {
            outputs.erase(pair.output);
        }
    }
    model.function = [keys, options, calls](const ml::MLFeatureProvider& input, ml::MLState*) {
        ++*calls;
        const auto latent = cacheInput(input, "latent");
        // The step count is read before the state advances. Called with an offset of 4, the model
        // writes 4 from sample 32 onward and returns 5 as the next offset.
        const double steps = cacheInput(input, "attn0_offset")->value(0);
        ml::MLFeatureDictionary result;
        if (options.audioOutput) {
            auto audio = ml::MLMultiArray::make({1, 1, options.audioValues}, options.audioType);
            for (std::int64_t i = 0; i < options.audioValues; ++i) {
                audio->setValue(i, i < 32 ? latent->value(i) : steps);
            }
            result.emplace("audio_frame", ml::MLFeatureValue::fromMultiArray(audio));
        }
        for (const auto& pair : keys.stateMapping) {
            // This skips the same output that was removed from the description above, so what is
            // declared and what is returned stay in step.
            if (pair.input == options.droppedStateOutput) {
                continue;
            }
            auto next = cacheInput(input, pair.input);
            if (pair.input == "attn0_offset") {
                // `next` still points at the caller's array here, so the advanced offset goes into
                // a new one and the input state stays as it was. A caller that passes the old
                // state again gets the same frame.
                next = ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::float32);
                next->setValue(0, steps + 1.0);
            }
            result.emplace(pair.output, ml::MLFeatureValue::fromMultiArray(next));
        }
        return result;
    };
    return model;
}

CountingMimiDecoder countingMimiDecoder(const std::filesystem::path& folder,
                                        const std::string& name,
                                        MimiDecoderStandInOptions options) {
    auto calls = std::make_shared<std::int64_t>(0);
    // Discovery runs on a fresh description that takes over just the naming option, since that one
    // changes the state names while the others remove or reshape outputs.
    const auto keys = sonavex::PocketTtsMimiKeys::discover(
        mimiDecoder({.statesNamedLikeInputs = options.statesNamedLikeInputs}).description);
    return {loadStandIn(folder, name, countingMimiDecoderModel(options, calls)), keys, calls};
}

RecordingConditioner recordingConditioner(const std::filesystem::path& folder,
                                          const std::string& name, std::int64_t layers,
                                          bool splitKV) {
    auto calls = std::make_shared<std::vector<std::int64_t>>();
    ml::ProgrammaticModel model =
        splitKV ? aneConditioner(layers) : conditioner({.layers = layers});
    model.function = recordingFunction(layers, splitKV, calls);
    return {loadStandIn(folder, name, std::move(model)), calls};
}

SynthesisStandIns installSynthesisStandIns(const std::filesystem::path& languageFolder,
                                           std::int64_t layers, SynthesisStandInOptions options) {
    // Numbering the installs gives each its own registered names, such as
    // "pocket-synthesis-1-cond", so a second install does not take over the models of the first.
    // The counter is atomic so that tests may install from several threads.
    static std::atomic<int> installs{0};
    const std::string prefix = "pocket-synthesis-" + std::to_string(++installs) + "-";
    SynthesisStandIns standIns{std::make_shared<std::vector<float>>(std::move(options.eosScript)),
                               std::make_shared<std::vector<std::int64_t>>(),
                               std::make_shared<std::int64_t>(0),
                               std::make_shared<std::int64_t>(0)};
    // Position in the end-of-speech script, set back to 0 by conditioner calls. It is separate
    // from `standIns.steps`, which runs on over all chunks.
    auto chunkSteps = std::make_shared<std::int64_t>(0);
    // One mutex is shared by the wrapped functions, which keep it alive after this function
    // returns. A prediction of one model therefore also holds back those of the others.
    const auto serial = std::make_shared<std::mutex>();
    const auto install = [&](const std::string& folder, const std::string& name,
                             ml::ProgrammaticModel model) {
        if (options.serialized) {
            model.function = [serial, function = std::move(model.function)](
                                 const ml::MLFeatureProvider& input, ml::MLState* state) {
                const std::lock_guard lock(*serial);
                return function(input, state);
            };
        }
        ml::registerProgrammaticModel(prefix + name, std::move(model));
        ml::writeProgrammaticModelFolder(languageFolder / folder, prefix + name);
    };
    // Both cache forms are installed, so the folder suits either placement. They share the same
    // records and counters, whichever form is run.
    for (const bool splitKV : {false, true}) {
        ml::ProgrammaticModel conditionerModel =
            splitKV ? aneConditioner(layers) : conditioner({.layers = layers});
        // Resets the script position before recording. With the script {-10, 5}, two steps read
        // -10 and 5, and the first step after the next conditioner call reads -10 again.
        conditionerModel.function =
            [chunkSteps, record = recordingFunction(layers, splitKV, standIns.conditionerCalls)](
                const ml::MLFeatureProvider& input, ml::MLState* state) {
                *chunkSteps = 0;
                return record(input, state);
            };
        // The chunk position is passed as `steps`, which picks the script entry, and the running
        // total as `calls`, which `onStep` receives. Swapping them would stop the script from
        // restarting with each chunk.
        auto step = scriptedFlowLMStepModel(layers, splitKV, false, standIns.eosScript, chunkSteps,
                                            standIns.steps, options.onStep);
        if (splitKV) {
            install("cond_prefill_ane.mlmodelc", "cond-ane", std::move(conditionerModel));
            install("flowlm_step_ane.mlmodelc", "flowlm-ane", std::move(step));
        } else {
            install("cond_prefill.mlmodelc", "cond", std::move(conditionerModel));
            // The step is copied here because the second name still needs it. Both copies share
            // their counters, so a step counts the same whichever of the two folders is loaded.
            install("flowlm_step.mlmodelc", "flowlm", step);
            install("flowlm_stepv2.mlmodelc", "flowlm-v2", std::move(step));
        }
    }
    install("flow_decoder_fused.mlmodelc", "flow-decoder", addingFlowDecoderModel({}));
    install("mimi_decoder.mlmodelc", "mimi",
            countingMimiDecoderModel(options.mimi, standIns.mimiCalls));
    return standIns;
}

}  // namespace testsupport::pocket
