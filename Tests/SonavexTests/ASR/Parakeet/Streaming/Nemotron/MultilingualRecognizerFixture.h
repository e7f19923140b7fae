/*
 * Prepares the process and the disk for a recognizer test, then lets the test read back what was
 * logged. The fixture's members do the set-up as they are constructed, before the test body runs,
 * and undo it in reverse order afterwards. A test writes a variant folder, loads a recognizer from
 * the returned path and checks the captured messages, which are filtered to one log category.
 */
#pragma once

// A temporary home for multilingual variant folders of scripted models, with the recognizer's
// log captured and every environment switch it reads unset.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/ScriptedMultilingualModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {

// A model configuration running on `units` alone.
inline platform::ml::MLModelConfiguration on(platform::ml::MLComputeUnits units) {
    platform::ml::MLModelConfiguration configuration;
    // Every other field keeps the configuration's default.
    configuration.computeUnits = units;
    return configuration;
}

// Every named model written as a compiled bundle.
inline std::map<std::string, testsupport::multilingual::AssetForm> compiled(
    const std::set<std::string>& stems) {
    std::map<std::string, testsupport::multilingual::AssetForm> assets;
    // A model left out of the set gets no entry; compiled({"encoder", "decoder"}) gives two, and a
    // caller can still add others to the returned map.
    for (const auto& stem : stems) {
        assets[stem] = testsupport::multilingual::AssetForm::compiled;
    }
    return assets;
}

class MultilingualRecognizerFixture : public ::testing::Test {
  protected:
    std::filesystem::path writeVariant(
        const testsupport::multilingual::MultilingualVariantOptions& options = {},
        const std::string& name = "variant") {
        // The same name gives the same path, so variants that must exist side by side need
        // different names.
        const auto variant = folder.path() / name;
        testsupport::multilingual::writeMultilingualVariant(variant, options);
        return variant;
    }

    std::vector<std::string> logged() const {
        return capture.messages("NemotronMultilingualStreaming");
    }

    // The log type of the first entry with this message.
    std::optional<platform::log::LogType> levelOf(const std::string& message) const {
        for (const auto& entry : capture.entries()) {
            // The whole text must match, and the same text under another category does not count.
            if (entry.category == "NemotronMultilingualStreaming" && entry.message == message) {
                return entry.type;
            }
        }
        return std::nullopt;
    }

    // True whatever the entry's log type.
    bool wasLogged(const std::string& message) const { return levelOf(message).has_value(); }

    testsupport::TemporaryDirectory folder;
    testsupport::TemporaryDirectory temporary;
    // Reads the path of `temporary`, which must therefore be declared before it.
    const testsupport::ScopedEnvironmentVariable temporaryFolder{"TMPDIR",
                                                                 temporary.path().string()};
    // A test that needs a value sets its own scoped variable in its body, which ends before this
    // one does.
    const testsupport::ScopedEnvironmentVariable speculative{"SONAVEX_ENABLE_SMART_SPECULATIVE",
                                                             std::nullopt};
    const testsupport::ScopedEnvironmentVariable encoderUnits{"SONAVEX_ENCODER_CU", std::nullopt};
    const testsupport::ScopedEnvironmentVariable decoderUnits{"SONAVEX_DECODER_CU", std::nullopt};
    const testsupport::ScopedEnvironmentVariable jointUnits{"SONAVEX_JOINT_CU", std::nullopt};
    const testsupport::ScopedEnvironmentVariable fusedUnits{"SONAVEX_DECODERJOINT_CU",
                                                            std::nullopt};
    const testsupport::ScopedEnvironmentVariable batchedUnits{"SONAVEX_JOINT_BATCHED_CU",
                                                              std::nullopt};
    // Declared last, so it is destroyed first, while the variables and folders are still in place.
    platform::log::ScopedLogCapture capture;
};

}  // namespace sonavex::tests
