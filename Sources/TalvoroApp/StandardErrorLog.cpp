/*
 * Writes log entries to standard error, each as a line of the form "talvoro [category] type:
 * message", dropping debug entries and carrying on when a write throws.
 */
#include "TalvoroApp/StandardErrorLog.h"

#include <exception>

#include "Platform/Log/StandardStreams.h"

namespace talvoro::app {

bool StandardErrorLog::isEnabled(const std::string&, const std::string&,
                                 platform::log::LogType type) const {
    return type != platform::log::LogType::debug;
}

void StandardErrorLog::write(const platform::log::LogEntry& entry) {
    // Checked here as well, so that a debug entry passed straight to write is dropped too.
    if (!isEnabled(entry.subsystem, entry.category, entry.type)) {
        return;
    }
    try {
        platform::log::writeToStandardError("talvoro [" + entry.category + "] " +
                                            std::string(platform::log::toString(entry.type)) +
                                            ": " + entry.message + "\n");
    } catch (const std::exception&) {
        // A closed standard error loses the line; the program goes on.
    }
}

}  // namespace talvoro::app
