#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"

namespace testsupport {

// What a scripted model still declares, and still answers, once the test leaves out the named
// outputs.
inline std::vector<platform::ml::MLFeatureDescription> declaredExcept(
    std::vector<platform::ml::MLFeatureDescription> descriptions,
    const std::set<std::string>& omitted) {
    std::erase_if(descriptions,
                  [&](const auto& description) { return omitted.contains(description.name); });
    return descriptions;
}

// Float32 outputs of any shape under the given names, less the omitted ones.
inline std::vector<platform::ml::MLFeatureDescription> declaredFloatsExcept(
    const std::vector<std::string>& names, const std::set<std::string>& omitted) {
    std::vector<platform::ml::MLFeatureDescription> descriptions;
    for (const auto& name : names) {
        descriptions.push_back(platform::ml::MLFeatureDescription::multiArray(
            name, platform::ml::MLMultiArrayDataType::float32, {}));
    }
    return declaredExcept(std::move(descriptions), omitted);
}

inline platform::ml::MLFeatureDictionary answeredExcept(platform::ml::MLFeatureDictionary outputs,
                                                        const std::set<std::string>& omitted) {
    std::erase_if(outputs, [&](const auto& output) { return omitted.contains(output.first); });
    return outputs;
}

}  // namespace testsupport
