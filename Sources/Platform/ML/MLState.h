#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"

namespace platform::ml {

// The buffers a stateful model keeps from one prediction to the next, made by the model
// (MLModel::makeState) zero-filled. Every function of a multi-function model whose states
// have the same names, types and shapes can run against the same state.
class MLState {
  public:
    explicit MLState(const std::map<std::string, MLFeatureDescription>& stateDescriptions);

    std::set<std::string> stateNames() const;
    // The named buffer itself: writes to it change the state. Throws MLModelError for a
    // name the state does not hold.
    std::shared_ptr<MLMultiArray> multiArray(const std::string& stateName) const;

  private:
    std::map<std::string, std::shared_ptr<MLMultiArray>> buffers_;
};

}  // namespace platform::ml
