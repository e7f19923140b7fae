#pragma once

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ModelNames/DovetoneChunk.h"
#include "Sonavex/ModelNames/DovetoneVariant.h"

namespace sonavex {

// Which echo and noise suppression model to load and where it runs.
struct DovetoneConfig {
    DovetoneVariant variant = DovetoneVariant::v13;
    DovetoneChunk chunk = DovetoneChunk::batch256ms;
    platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::cpuOnly;
};

}  // namespace sonavex
