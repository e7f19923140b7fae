#pragma once

#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The log of the model hub's downloads and loads: category "DownloadUtils", made on first use.
const AppLogger& hubLogger();

}  // namespace sonavex
