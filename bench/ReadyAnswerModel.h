#pragma once

// A stand-in model that answers every prediction with the same outputs, made once by its
// caller, so that it costs nothing and what is measured is the work around it. Its outputs are
// described by name and type, of any shape; its inputs as given.

#include <utility>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace bench {

inline platform::ml::ProgrammaticModel readyAnswerModel(
    platform::ml::MLFeatureDictionary answer,
    std::vector<platform::ml::MLFeatureDescription> inputs = {}) {
    std::vector<platform::ml::MLFeatureDescription> outputs;
    for (const auto& [name, value] : answer) {
        outputs.push_back(platform::ml::MLFeatureDescription::multiArray(
            name, value.multiArrayValue()->dataType(), {}));
    }
    return {platform::ml::MLModelDescription::withFeatures(std::move(inputs), std::move(outputs)),
            [answer](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                return answer;
            }};
}

}  // namespace bench
