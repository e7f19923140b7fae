#pragma once

// Echo and noise suppression streams and managers around the scripted model, with what the
// model saw recorded, and tasks that run their operations.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Sonavex/Enhancement/DoveTone/DovetoneManager.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneStream.h"
#include "TestSupport/ScriptedDovetoneModel.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace dovetonetest {

using namespace testsupport::dovetone;
using sonavex::DovetoneStream;

class DovetoneHarness {
  public:
    // The scripted model loaded from disk; the harness's log records its calls.
    std::shared_ptr<platform::ml::MLModel> model(DovetoneModelOptions options = {}) {
        options.log = log;
        static std::atomic<int> models{0};
        return testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "scripted-dovetone-" + std::to_string(models.fetch_add(1)),
            scriptedDovetoneModel(std::move(options)));
    }

    std::unique_ptr<DovetoneStream> stream(std::int64_t samplesPerCall,
                                           DovetoneModelOptions options = {}) {
        options.samplesPerCall = samplesPerCall;
        return std::make_unique<DovetoneStream>(model(std::move(options)), samplesPerCall);
    }

    const std::shared_ptr<DovetoneModelLog> log = std::make_shared<DovetoneModelLog>();
    testsupport::TemporaryDirectory folder;
};

// Distinct samples: i + offset, scaled small.
inline std::vector<float> numbered(std::size_t count, std::size_t offset = 0) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(i + offset + 1) / 65536.0f;
    }
    return samples;
}

// Spins until the condition holds; false after 30 s, so that a faulty test fails instead of
// hanging.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace dovetonetest
