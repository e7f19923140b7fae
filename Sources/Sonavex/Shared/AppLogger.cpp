/*
 * Filters messages by a process-wide minimum level, hands them to the system log and repeats the
 * more serious ones on standard error. A message goes from a level method to log(), which takes
 * one snapshot of the shared settings for both the filter and the mirroring decision. The static
 * getters and setters reach the same settings under one mutex, so a new minimum level or mirror
 * switch also affects loggers that already exist; a new default subsystem affects only loggers
 * constructed later. LogConsole builds the same line but consults neither the minimum level nor
 * the mirror switch.
 */
#include "Sonavex/Shared/AppLogger.h"

#include <chrono>
#include <exception>
#include <mutex>

#include "Platform/Log/StandardStreams.h"
#include "Platform/Time/TimeFormatting.h"

namespace sonavex {

namespace {

// The process-wide settings. The default subsystem lives under the same lock so that
// changing it while other threads make loggers is not a data race.
struct SharedSettings {
    std::mutex mutex;
    AppLogger::Configuration configuration;
    std::string defaultSubsystem = "com.brintel";
};

SharedSettings& sharedSettings() {
    // Made once on first use and never destroyed, so loggers work during static teardown.
    static SharedSettings* settings = new SharedSettings();
    return *settings;
}

// Hands out a copy, so the lock is held only while copying and not while a caller writes its
// output.
AppLogger::Configuration currentConfiguration() {
    auto& settings = sharedSettings();
    std::lock_guard lock(settings.mutex);
    return settings.configuration;
}

std::string currentTimeOfDay() {
    return platform::time::formatLocalTimeOfDay(std::chrono::system_clock::now());
}

std::string describe(const std::exception& error) {
    return error.what();
}

}  // namespace

std::optional<AppLogger::Level> AppLogger::levelFromRawValue(int rawValue) {
    // The bounds follow the enum's range and must move with it: 5 gives fault, while 6 or -1 gives
    // no level.
    if (rawValue < 0 || rawValue > 5) {
        return std::nullopt;
    }
    return static_cast<Level>(rawValue);
}

std::string_view AppLogger::consoleWord(Level level) {
    switch (level) {
        case Level::debug:
            return "DEBUG";
        case Level::info:
            return "INFO";
        case Level::notice:
            return "NOTICE";
        case Level::warning:
            return "WARN";
        case Level::error:
            return "ERROR";
        case Level::fault:
            return "FAULT";
    }
    // Reached only by a value outside the enumerators. Without a default case above, a compiler
    // can warn when a new level is left out.
    return "DEBUG";
}

platform::log::LogType AppLogger::logType(Level level) {
    using platform::log::LogType;
    switch (level) {
        case Level::debug:
            return LogType::debug;
        case Level::info:
            return LogType::info;
        case Level::notice:
            return LogType::defaultType;
        // Warnings share the system log type of errors, so only the mirrored line tells the two
        // apart, as WARN and ERROR.
        case Level::warning:
        case Level::error:
            return LogType::error;
        case Level::fault:
            return LogType::fault;
    }
    return LogType::defaultType;
}

AppLogger::AppLogger(std::string category) : AppLogger(defaultSubsystem(), std::move(category)) {}

// osLogger_ is declared before the two strings and so is initialised first, while both parameters
// are still intact; declaring it after them would hand it moved-from strings.
AppLogger::AppLogger(std::string subsystem, std::string category)
    : osLogger_(subsystem, category),
      subsystem_(std::move(subsystem)),
      category_(std::move(category)) {}

std::string AppLogger::defaultSubsystem() {
    auto& settings = sharedSettings();
    std::lock_guard lock(settings.mutex);
    return settings.defaultSubsystem;
}

void AppLogger::setDefaultSubsystem(std::string subsystem) {
    auto& settings = sharedSettings();
    std::lock_guard lock(settings.mutex);
    settings.defaultSubsystem = std::move(subsystem);
}

AppLogger::Level AppLogger::minimumLevel() {
    return currentConfiguration().minimumLevel;
}

void AppLogger::setMinimumLevel(Level level) {
    auto& settings = sharedSettings();
    std::lock_guard lock(settings.mutex);
    settings.configuration.minimumLevel = level;
}

bool AppLogger::mirrorsToConsole() {
    return currentConfiguration().mirrorsToConsole;
}

void AppLogger::setMirrorsToConsole(bool mirrors) {
    auto& settings = sharedSettings();
    std::lock_guard lock(settings.mutex);
    settings.configuration.mirrorsToConsole = mirrors;
}

std::string AppLogger::consoleLine(std::string_view timeOfDay, Level level,
                                   std::string_view category, std::string_view message) {
    std::string line;
    // The 24 is the fixed text, 18 characters with the line feed, plus the longest level word,
    // NOTICE with 6, so appending needs no second allocation.
    line.reserve(timeOfDay.size() + category.size() + message.size() + 24);
    line += '[';
    line += timeOfDay;
    line += "] [";
    line += consoleWord(level);
    line += "] [Sonavex.";
    line += category;
    line += "] ";
    line += message;
    line += '\n';
    return line;
}

void AppLogger::log(Level level, std::string_view message) const {
    const Configuration configuration = currentConfiguration();
    // A level equal to the minimum passes: with a minimum of warning (3), notice (2) stops here
    // for both outputs.
    if (level < configuration.minimumLevel) {
        return;
    }
    const auto type = logType(level);
    if (osLogger_.isEnabled(type)) {
        osLogger_.log(type, message);
    }
    // Does not depend on whether the system log accepted the entry.
    if (configuration.mirrorsToConsole && !(level < Level::warning)) {
        logToConsoleSynchronously(level, category_, message);
    }
}

void AppLogger::logToConsoleSynchronously(Level level, std::string_view category,
                                          std::string_view message) {
    const std::string line = consoleLine(currentTimeOfDay(), level, category, message);
    // Only a failed write leads to the fallback on standard output; building the line happens
    // outside the try.
    try {
        platform::log::writeToStandardError(line);
    } catch (const std::exception& error) {
        platform::log::writeToStandardOutput("Failed to write to stderr: " + describe(error) +
                                             "\n");
    }
}

void LogConsole::write(AppLogger::Level level, std::string_view category,
                       std::string_view message) {
    // Taken before the time is read, so lines through one LogConsole are stamped and written in
    // the same order. Each instance has its own mutex, so two of them are not ordered against each
    // other.
    std::lock_guard lock(mutex_);
    const std::string line = AppLogger::consoleLine(currentTimeOfDay(), level, category, message);
    try {
        platform::log::writeToStandardError(line);
    } catch (const std::exception& error) {
        platform::log::writeToStandardOutput(
            "Fatal: Failed to write to standard error. Underlying error: " + describe(error) +
            "\n");
    }
}

}  // namespace sonavex
