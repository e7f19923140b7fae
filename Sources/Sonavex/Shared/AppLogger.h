#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Log/UnifiedLog.h"

namespace sonavex {

// The engine's logger: one category per type, entries to the system log, and warnings,
// errors and faults mirrored as one line each to standard error.
class AppLogger {
  public:
    enum class Level : int { debug = 0, info = 1, notice = 2, warning = 3, error = 4, fault = 5 };

    // Process-wide settings that govern every logger at once.
    struct Configuration {
        Level minimumLevel = Level::debug;
        bool mirrorsToConsole = true;
        bool operator==(const Configuration&) const = default;
    };

    static std::optional<Level> levelFromRawValue(int rawValue);
    // The word of the mirrored line: "DEBUG", "INFO", "NOTICE", "WARN", "ERROR", "FAULT".
    static std::string_view consoleWord(Level level);
    static platform::log::LogType logType(Level level);

    explicit AppLogger(std::string category);
    AppLogger(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    void debug(std::string_view message) const { log(Level::debug, message); }
    void info(std::string_view message) const { log(Level::info, message); }
    void notice(std::string_view message) const { log(Level::notice, message); }
    void warning(std::string_view message) const { log(Level::warning, message); }
    void error(std::string_view message) const { log(Level::error, message); }
    void fault(std::string_view message) const { log(Level::fault, message); }

    static std::string defaultSubsystem();
    static void setDefaultSubsystem(std::string subsystem);
    static Level minimumLevel();
    static void setMinimumLevel(Level level);
    static bool mirrorsToConsole();
    static void setMirrorsToConsole(bool mirrors);

    // The mirrored line for the given pieces and time of day, line feed included.
    static std::string consoleLine(std::string_view timeOfDay, Level level,
                                   std::string_view category, std::string_view message);

  private:
    void log(Level level, std::string_view message) const;
    static void logToConsoleSynchronously(Level level, std::string_view category,
                                          std::string_view message);

    platform::log::Logger osLogger_;
    std::string subsystem_;
    std::string category_;
};

inline bool operator<(AppLogger::Level lhs, AppLogger::Level rhs) {
    return static_cast<int>(lhs) < static_cast<int>(rhs);
}

// Writes mirrored lines one at a time. The logger itself mirrors synchronously and does
// not use it; it serves hosts that want their own serialised console writer.
class LogConsole {
  public:
    void write(AppLogger::Level level, std::string_view category, std::string_view message);

  private:
    std::mutex mutex_;
};

}  // namespace sonavex
