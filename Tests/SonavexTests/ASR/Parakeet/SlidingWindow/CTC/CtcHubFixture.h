#pragma once

// A loopback model hub serving scripted CTC keyword-spotting model pairs under their
// repositories, with the engine's default models folder in a home folder of the test's own.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "TestSupport/CtcModelFolders.h"

namespace sonavex::tests {

class CtcHubFixture : public ModelHubFixture {
  protected:
    // Puts the variant's repository on the hub; returns the pieces of its vocabulary.
    std::vector<std::string> publish(CtcModelVariant variant,
                                     const testsupport::ctc::CtcModelFolderOptions& options = {}) {
        return testsupport::ctc::writeCtcModelFolder(
            served / std::string(remotePath(repo(variant))), options);
    }

    // Fetches of a file of the variant's repository ("AudioEncoder.mlmodelc/coremldata.bin").
    std::size_t fetchesOf(CtcModelVariant variant, const std::string& file) const {
        const std::string prefix = "/" + std::string(remotePath(repo(variant))) + "/resolve/";
        const auto paths = requestPaths();
        return static_cast<std::size_t>(
            std::count_if(paths.begin(), paths.end(), [&](const std::string& path) {
                return path.starts_with(prefix) && path.ends_with("/" + file);
            }));
    }

    bool loggedIn(std::string_view category, std::string_view text) const {
        const auto lines = capture.messages(category);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
};

}  // namespace sonavex::tests
