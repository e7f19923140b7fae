#include "Sonavex/Diarizer/Offline/Core/ProfilingLog.h"

#include <string>
#include <system_error>

#include "Platform/Log/StandardStreams.h"

namespace sonavex {

void emitProfileLog(std::string_view message, const AppLogger& profilingLogger) {
    try {
        platform::log::writeToStandardError("[Profiling] " + std::string(message) + "\n");
    } catch (const std::system_error& error) {
        profilingLogger.warning(std::string("Failed to write profiling log: ") + error.what());
    }
}

}  // namespace sonavex
