#pragma once

#include <memory>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// The named output of a prediction as a multi-array; null when the model gave no output of
// that name, or one that is not a multi-array.
std::shared_ptr<platform::ml::MLMultiArray> multiArrayOutput(
    const platform::ml::MLFeatureProvider& outputs, const std::string& name);

}  // namespace sonavex
