#pragma once

// Voice-activity managers around the scripted model, with what the model saw recorded.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Sonavex/VAD/VadManager.h"
#include "TestSupport/Ramps.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/ScriptedVadModel.h"
#include "TestSupport/TemporaryDirectory.h"

namespace vadtest {

using namespace testsupport::vad;
using sonavex::VadConfig;
using sonavex::VadManager;
using sonavex::VadResult;
using sonavex::VadState;
using testsupport::ramp;

class VadHarness {
  public:
    // A manager around a scripted model loaded from disk; the harness's log records its calls.
    std::unique_ptr<VadManager> manager(VadModelOptions options = {}, VadConfig config = {}) {
        options.log = log;
        static std::atomic<int> models{0};
        const std::string name = "scripted-vad-" + std::to_string(models.fetch_add(1));
        return std::make_unique<VadManager>(
            config, testsupport::parakeet::loadProgrammaticModel(
                        folder_.path(), name, scriptedVadModel(std::move(options))));
    }

    const std::shared_ptr<VadModelLog> log = std::make_shared<VadModelLog>();

  private:
    testsupport::TemporaryDirectory folder_;
};

// For managers without a model.
inline const std::shared_ptr<platform::ml::MLModel> noModel{};

// Results carrying only their probabilities, as segmentation reads them.
inline std::vector<VadResult> resultsOf(const std::vector<float>& probabilities) {
    std::vector<VadResult> results;
    for (const float probability : probabilities) {
        results.push_back({.probability = probability});
    }
    return results;
}

// `count` copies of the probability, appended.
inline std::vector<float>& repeat(std::vector<float>& probabilities, int count, float probability) {
    probabilities.insert(probabilities.end(), static_cast<std::size_t>(count), probability);
    return probabilities;
}

}  // namespace vadtest
