#pragma once

// An English Pocket pack whose models cost nothing (each hands back outputs made once, or its
// own inputs), cached below a folder of its own and loaded into a store, for benchmarks that
// measure the synthesizer's own costs. The Mimi decoder marks when each frame's step began and
// the allocations made by then, so that the differences between neighbours are the cost of the
// loop around the models. Include it, and CountedAllocations.h with it, from one source only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsModelStore.h"
#include "SonavexTestSupport/PocketTtsPackWriter.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/ScriptedPocketTtsModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace bench::pocket {

namespace fs = std::filesystem;
namespace ml = platform::ml;
using Clock = std::chrono::steady_clock;
using sonavex::PocketTtsLanguage;

inline std::shared_ptr<ml::MLMultiArray> preparedArray(ml::MLShape shape, double value) {
    auto array = ml::MLMultiArray::make(std::move(shape), ml::MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < array->count(); ++i) {
        array->setValue(i, value);
    }
    return array;
}

// Each layer's cache handed back as it came, its counter advanced by the rows fed.
inline void passCachesThrough(const ml::MLFeatureProvider& input, std::int64_t layers,
                              ml::MLFeatureDictionary& outputs) {
    const auto rows = input.featureValue("valid_len");
    const double advance = rows ? rows->multiArrayValue()->value(0) : 1.0;
    for (std::int64_t i = 0; i < layers; ++i) {
        const std::string layer = std::to_string(i);
        auto counter = ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::float32);
        counter->setValue(
            0, input.featureValue("position" + layer)->multiArrayValue()->value(0) + advance);
        outputs.emplace("new_cache_" + std::to_string(2 * i + 1),
                        *input.featureValue("cache" + layer));
        outputs.emplace("new_pos_" + layer, ml::MLFeatureValue::fromMultiArray(counter));
    }
}

inline ml::ProgrammaticModel freeConditioner(std::int64_t layers) {
    auto model = testsupport::pocket::conditioner({.layers = layers});
    model.function = [layers](const ml::MLFeatureProvider& input, ml::MLState*) {
        ml::MLFeatureDictionary outputs;
        passCachesThrough(input, layers, outputs);
        return outputs;
    };
    return model;
}

inline ml::ProgrammaticModel freeFlowLMStep(std::int64_t layers) {
    auto model = testsupport::pocket::flowLMStep({.layers = layers});
    const auto hidden = preparedArray({1, 1, 1024}, 0.01);
    const auto neverEnds = preparedArray({1, 1, 1}, -10.0);
    model.function = [layers, hidden, neverEnds](const ml::MLFeatureProvider& input, ml::MLState*) {
        ml::MLFeatureDictionary outputs{{"var_hidden", ml::MLFeatureValue::fromMultiArray(hidden)},
                                        {"var_eos", ml::MLFeatureValue::fromMultiArray(neverEnds)}};
        passCachesThrough(input, layers, outputs);
        return outputs;
    };
    return model;
}

// The free flow step, but signalling the end of speech at every `speechSteps`-th step it
// takes (counted over every chunk), so that each chunk speaks that many frames and its tail.
inline ml::ProgrammaticModel freeEndingFlowLMStep(std::int64_t layers, std::int64_t speechSteps) {
    auto model = testsupport::pocket::flowLMStep({.layers = layers});
    const auto hidden = preparedArray({1, 1, 1024}, 0.01);
    const auto goesOn = preparedArray({1, 1, 1}, -10.0);
    const auto ends = preparedArray({1, 1, 1}, 10.0);
    auto steps = std::make_shared<std::atomic<std::int64_t>>(0);
    model.function = [layers, speechSteps, hidden, goesOn, ends, steps](
                         const ml::MLFeatureProvider& input, ml::MLState*) {
        const bool last = ++*steps % speechSteps == 0;
        ml::MLFeatureDictionary outputs{
            {"var_hidden", ml::MLFeatureValue::fromMultiArray(hidden)},
            {"var_eos", ml::MLFeatureValue::fromMultiArray(last ? ends : goesOn)}};
        passCachesThrough(input, layers, outputs);
        return outputs;
    };
    return model;
}

inline ml::ProgrammaticModel freeFlowDecoder() {
    auto model = testsupport::pocket::flowDecoder();
    const auto latent = preparedArray({1, 32}, 0.02);
    model.function = [latent](const ml::MLFeatureProvider&, ml::MLState*) {
        return ml::MLFeatureDictionary{
            {"latent_final", ml::MLFeatureValue::fromMultiArray(latent)}};
    };
    return model;
}

// When each Mimi step began and the allocations made by then: one entry per frame, taken on the
// generating thread, so the differences between neighbours are the frame loop's own cost.
struct FrameMarks {
    std::vector<Clock::time_point> times;
    std::vector<long> allocations;

    FrameMarks() {
        times.reserve(20000);
        allocations.reserve(20000);
    }
};

inline ml::ProgrammaticModel freeMimiDecoder(std::shared_ptr<FrameMarks> marks) {
    auto model = testsupport::pocket::mimiDecoder();
    const auto audio = preparedArray({1, 1, 1920}, 0.1);
    model.function = [audio, marks](const ml::MLFeatureProvider& input, ml::MLState*) {
        if (marks->times.size() < marks->times.capacity()) {
            marks->allocations.push_back(bench::allocationCount.load());
            marks->times.push_back(Clock::now());
        }
        ml::MLFeatureDictionary outputs{{"audio_frame", ml::MLFeatureValue::fromMultiArray(audio)}};
        for (const auto& [name, shape] : testsupport::pocket::mimiDecoderStates()) {
            outputs.emplace(name, *input.featureValue(name));
        }
        return outputs;
    };
    return model;
}

// A cached English pack whose models cost nothing, and its loaded store. Its flow step never
// signals the end of speech, so that every chunk decodes its estimate, unless `speechSteps` is
// given: then every chunk's speech ends after that many steps.
struct FreePack {
    testsupport::TemporaryDirectory served;
    testsupport::TemporaryDirectory base;
    testsupport::LoopbackHub hub{served.path()};
    std::unique_ptr<sonavex::PocketTtsModelStore> store;
    std::shared_ptr<FrameMarks> marks = std::make_shared<FrameMarks>();

    explicit FreePack(std::optional<std::int64_t> speechSteps = std::nullopt) {
        ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
        const fs::path repository = base.path() / "Models/pocket-tts";
        testsupport::pocket::writePack(repository, PocketTtsLanguage::english,
                                       {.strayFiles = false});
        const fs::path pack = repository / sonavex::repoSubdirectory(PocketTtsLanguage::english);
        const auto install = [&](const char* folder, const std::string& name,
                                 ml::ProgrammaticModel model) {
            ml::registerProgrammaticModel(name, std::move(model));
            ml::writeProgrammaticModelFolder(pack / folder, name);
        };
        install("cond_prefill.mlmodelc", "bench-free-cond", freeConditioner(6));
        // Each pack's models under names of their own: a second pack in the process must not
        // take the first one's flow step.
        const std::string flowName =
            speechSteps ? "bench-free-flowlm-ending-" + std::to_string(*speechSteps)
                        : std::string("bench-free-flowlm");
        const auto flowStep = [&] {
            return speechSteps ? freeEndingFlowLMStep(6, *speechSteps) : freeFlowLMStep(6);
        };
        install("flowlm_step.mlmodelc", flowName, flowStep());
        install("flowlm_stepv2.mlmodelc", flowName, flowStep());
        install("flow_decoder_fused.mlmodelc", "bench-free-flow", freeFlowDecoder());
        install("mimi_decoder.mlmodelc", "bench-free-mimi", freeMimiDecoder(marks));
        store = std::make_unique<sonavex::PocketTtsModelStore>(
            PocketTtsLanguage::english, base.path(), sonavex::PocketTtsPrecision::fp16,
            sonavex::PocketTtsModelPlacement::gpu);
        store->loadIfNeeded();
    }
};

}  // namespace bench::pocket
