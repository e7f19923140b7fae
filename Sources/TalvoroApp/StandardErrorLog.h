#pragma once

#include <string>

#include "Platform/Log/UnifiedLog.h"

namespace talvoro::app {

// The program's log: information and worse, one line each on standard error with the
// category, so that a user who starts Talvoro from a terminal sees why something is missing.
class StandardErrorLog final : public platform::log::LogSink {
  public:
    bool isEnabled(const std::string& subsystem, const std::string& category,
                   platform::log::LogType type) const override;
    void write(const platform::log::LogEntry& entry) override;
};

}  // namespace talvoro::app
