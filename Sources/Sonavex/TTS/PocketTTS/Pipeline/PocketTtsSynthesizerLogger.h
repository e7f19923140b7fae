#pragma once

#include "Sonavex/Shared/AppLogger.h"

namespace sonavex::PocketTtsSynthesizer {

// The logger of the static synthesis functions, category "PocketTtsSynthesizer".
const AppLogger& logger();

}  // namespace sonavex::PocketTtsSynthesizer
