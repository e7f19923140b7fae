#include "SonavexTestSupport/PocketTtsCacheStandIns.h"

#include <algorithm>

#include "Platform/ML/MLMultiArrayCopy.h"
#include "TestSupport/ScriptedPocketTtsModels.h"

namespace testsupport::pocket {

namespace {

namespace ml = platform::ml;

std::shared_ptr<ml::MLMultiArray> cacheInput(const ml::MLFeatureProvider& input,
                                             const std::string& name) {
    return input.featureValue(name)->multiArrayValue();
}

// The cache after `rows` rows at `position`: the input array itself (copying 4 MB a call would
// make long prefills slow) with each row's first value written at its position in the key slab.
std::shared_ptr<ml::MLMultiArray> cacheWithRows(const std::shared_ptr<ml::MLMultiArray>& cache,
                                                const ml::MLMultiArray& conditioning,
                                                std::int64_t position, std::int64_t rows) {
    const auto& written = cache;
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::int64_t at = position + row;
        if (at < 512) {
            written->setValue(at * 1024, conditioning.value(row * 1024));
        }
    }
    return written;
}

ml::MLModelFunction recordingFunction(std::int64_t layers, bool splitKV,
                                      std::shared_ptr<std::vector<std::int64_t>> calls) {
    return [layers, splitKV, calls](const ml::MLFeatureProvider& input, ml::MLState*) {
        const auto validLength = input.featureValue("valid_len");
        const auto rows =
            static_cast<std::int64_t>(validLength ? validLength->multiArrayValue()->value(0) : 1.0);
        calls->push_back(rows);
        const auto conditioning = cacheInput(input, "conditioning");
        ml::MLFeatureDictionary outputs;
        for (std::int64_t i = 0; i < layers; ++i) {
            const std::string layer = std::to_string(i);
            const auto position =
                static_cast<std::int64_t>(cacheInput(input, "position" + layer)->value(0));
            auto counter = ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::float32);
            counter->setValue(0, static_cast<double>(position + rows));
            const auto keys = cacheInput(input, (splitKV ? "k_cache" : "cache") + layer);
            auto cache = ml::MLFeatureValue::fromMultiArray(
                cacheWithRows(keys, *conditioning, position, rows));
            if (splitKV) {
                outputs.emplace("new_k_cache" + layer, cache);
                outputs.emplace("new_v_cache" + layer, ml::MLFeatureValue::fromMultiArray(
                                                           cacheInput(input, "v_cache" + layer)));
                outputs.emplace("new_position" + layer,
                                ml::MLFeatureValue::fromMultiArray(counter));
            } else {
                outputs.emplace("new_cache_" + std::to_string(2 * i + 1), cache);
                outputs.emplace("new_pos_" + layer, ml::MLFeatureValue::fromMultiArray(counter));
            }
        }
        return outputs;
    };
}

// The caches come back as copies and every counter one further, under the stand-ins' names.
void advanceCaches(const ml::MLFeatureProvider& input, std::int64_t layers, bool splitKV,
                   ml::MLFeatureDictionary& outputs) {
    for (std::int64_t i = 0; i < layers; ++i) {
        const std::string layer = std::to_string(i);
        auto counter = ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::float32);
        counter->setValue(0, cacheInput(input, "position" + layer)->value(0) + 1.0);
        const auto copyOf = [&](const std::string& inputName) {
            return ml::MLFeatureValue::fromMultiArray(
                ml::contiguousCopy(*cacheInput(input, inputName)));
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

}  // namespace

ScriptedFlowLMStep scriptedFlowLMStep(const std::filesystem::path& folder, const std::string& name,
                                      std::int64_t layers, bool splitKV,
                                      std::vector<float> eosScript) {
    auto calls = std::make_shared<std::int64_t>(0);
    ml::ProgrammaticModel model = splitKV ? aneFlowLMStep(layers) : flowLMStep({.layers = layers});
    const std::string hidden = splitKV ? "transformer_out" : "var_hidden";
    const std::string eos = splitKV ? "is_eos" : "var_eos";
    model.function = [=](const ml::MLFeatureProvider& input, ml::MLState*) {
        const auto sequence = cacheInput(input, "sequence");
        auto transformer = ml::MLMultiArray::make({1, 1, 1024}, ml::MLMultiArrayDataType::float32);
        for (std::int64_t i = 0; i < 32; ++i) {
            transformer->setValue(i, sequence->value(i));
        }
        transformer->setValue(32, cacheInput(input, "position0")->value(0));
        transformer->setValue(33, input.featureValue("bos_emb") ? 1.0 : 0.0);
        auto logit = ml::MLMultiArray::make({1, 1, 1}, ml::MLMultiArrayDataType::float32);
        const auto step = static_cast<std::size_t>((*calls)++);
        logit->setValue(
            0, eosScript.empty() ? -10.0 : eosScript[std::min(step, eosScript.size() - 1)]);
        ml::MLFeatureDictionary outputs{{hidden, ml::MLFeatureValue::fromMultiArray(transformer)},
                                        {eos, ml::MLFeatureValue::fromMultiArray(logit)}};
        advanceCaches(input, layers, splitKV, outputs);
        return outputs;
    };
    return {loadStandIn(folder, name, std::move(model)), calls};
}

std::shared_ptr<ml::MLModel> addingFlowDecoder(const std::filesystem::path& folder,
                                               const std::string& name,
                                               FlowDecoderStandInOptions options) {
    ml::ProgrammaticModel model = flowDecoder();
    const std::vector<ml::MLFeatureDescription> outputs =
        options.outputName.empty()
            ? std::vector<ml::MLFeatureDescription>{}
            : std::vector<ml::MLFeatureDescription>{ml::MLFeatureDescription::multiArray(
                  options.outputName, ml::MLMultiArrayDataType::float32,
                  {1, options.latentValues})};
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
    return loadStandIn(folder, name, std::move(model));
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

}  // namespace testsupport::pocket
