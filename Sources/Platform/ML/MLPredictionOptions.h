#pragma once

#include <map>
#include <memory>
#include <string>

#include "Platform/ML/MLMultiArray.h"

namespace platform::ml {

struct MLPredictionOptions {
    // Caller's arrays that receive the named outputs, written through their own strides.
    // The prediction returns these arrays as those outputs.
    std::map<std::string, std::shared_ptr<MLMultiArray>> outputBackings;
};

}  // namespace platform::ml
