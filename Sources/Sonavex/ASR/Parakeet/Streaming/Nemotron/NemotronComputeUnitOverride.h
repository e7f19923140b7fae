#pragma once

#include <string>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Lets an environment variable choose the compute units of one multilingual model, read at
// every call. Unset, `base` comes back as it is. A value that is, upper-cased and untrimmed,
// "CPU" or "CPU_ONLY", "CPU_AND_GPU", "ALL" or "CPU_AND_NE" gives a fresh default
// configuration holding only those units (nothing else of `base` carries over) and logs it at
// info; any other value logs a warning and gives `base`.
platform::ml::MLModelConfiguration computeUnitOverride(
    const std::string& name, const platform::ml::MLModelConfiguration& base,
    const AppLogger& logger);

}  // namespace sonavex
