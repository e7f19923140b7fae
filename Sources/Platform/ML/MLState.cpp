#include "Platform/ML/MLState.h"

#include "Platform/ML/MLModelError.h"

namespace platform::ml {

MLState::MLState(const std::map<std::string, MLFeatureDescription>& stateDescriptions) {
    for (const auto& [name, description] : stateDescriptions) {
        if (!description.stateConstraint) {
            throw MLModelError::invalidState("state '" + name + "' has no buffer description");
        }
        buffers_.emplace(name, MLMultiArray::make(description.stateConstraint->bufferShape,
                                                  description.stateConstraint->dataType));
    }
}

std::set<std::string> MLState::stateNames() const {
    std::set<std::string> names;
    for (const auto& [name, buffer] : buffers_) {
        names.insert(name);
    }
    return names;
}

std::shared_ptr<MLMultiArray> MLState::multiArray(const std::string& stateName) const {
    const auto found = buffers_.find(stateName);
    if (found == buffers_.end()) {
        throw MLModelError::invalidState("no state named '" + stateName + "'");
    }
    return found->second;
}

}  // namespace platform::ml
