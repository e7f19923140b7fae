#pragma once

#include <string_view>

#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Writes "[Profiling] ", the message and a line feed to standard error, where timing
// summaries of the offline stages are read. A failed write is logged at warning on
// `profilingLogger` as "Failed to write profiling log: " and the error, and ignored.
void emitProfileLog(std::string_view message, const AppLogger& profilingLogger);

}  // namespace sonavex
