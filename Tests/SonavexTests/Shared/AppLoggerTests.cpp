/*
 * Follows a message from the logger to its two destinations, the system log and standard error.
 * captureLogging runs a piece of code with both captured, and the tests then compare what arrived
 * in each. Minimum level, mirroring and default subsystem are static settings shared by all
 * loggers, so a test that expects the defaults needs them in place when it starts. The last test
 * writes to LogConsole directly and expects the same line format.
 */
#include "Sonavex/Shared/AppLogger.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

using platform::log::LogType;
using platform::log::ScopedLogCapture;
using sonavex::AppLogger;
using Level = AppLogger::Level;

namespace {

// What one piece of code produced in each destination, kept apart so a test can demand one and
// rule out the other.
struct LoggedOutput {
    std::vector<platform::log::LogEntry> entries;
    std::string standardError;
};

template <typename Body>
LoggedOutput captureLogging(Body body) {
    // Both captures must be running before body is called. The entries are read while capture
    // still exists, and fetching the text ends the redirection of standard error.
    ScopedLogCapture capture;
    testing::internal::CaptureStderr();
    body();
    return {capture.entries(), testing::internal::GetCapturedStderr()};
}

// Turns a level value into the matching method call, so a table of levels can drive the test
// below.
void logAt(const AppLogger& logger, Level level, std::string_view message) {
    switch (level) {
        case Level::debug:
            return logger.debug(message);
        case Level::info:
            return logger.info(message);
        case Level::notice:
            return logger.notice(message);
        case Level::warning:
            return logger.warning(message);
        case Level::error:
            return logger.error(message);
        case Level::fault:
            return logger.fault(message);
    }
}

}  // namespace

TEST(AppLoggerTest, EachLevelReachesItsLogTypeAndOnlyWarningsAndAboveAreMirrored) {
    struct Case {
        Level level;
        LogType type;
        const char* word;  // nullptr when nothing is mirrored
    };
    // Notices go to the default log type. Warnings share the error type with errors, so in the
    // system log the type does not separate the two; the mirrored word does.
    const Case cases[] = {
        {Level::debug, LogType::debug, nullptr},        {Level::info, LogType::info, nullptr},
        {Level::notice, LogType::defaultType, nullptr}, {Level::warning, LogType::error, "WARN"},
        {Level::error, LogType::error, "ERROR"},        {Level::fault, LogType::fault, "FAULT"},
    };
    const AppLogger logger("AudioConverter");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(AppLogger::consoleWord(c.level)));
        // The %s in the message must come out unchanged in both places, which shows that messages
        // are not used as format strings.
        const auto output = captureLogging([&] { logAt(logger, c.level, "hello 100%s"); });
        ASSERT_EQ(output.entries.size(), 1u);
        EXPECT_EQ(output.entries[0].type, c.type);
        EXPECT_EQ(output.entries[0].message, "hello 100%s");
        EXPECT_EQ(output.entries[0].subsystem, "com.brintel");
        EXPECT_EQ(output.entries[0].category, "AudioConverter");
        if (c.word == nullptr) {
            EXPECT_EQ(output.standardError, "");
        } else {
            // regex_match has to cover the entire output, so a second line or any extra text
            // fails. The line opens with hours, minutes, seconds and milliseconds.
            const std::regex line(std::string(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] \[)") + c.word +
                                  R"(\] \[Sonavex\.AudioConverter\] hello 100%s\n)");
            EXPECT_TRUE(std::regex_match(output.standardError, line)) << output.standardError;
        }
    }
}

TEST(AppLoggerTest, MinimumLevelSilencesLowerLevelsEverywhere) {
    // The minimum itself still passes: an error is logged at Level::error, while a warning, one
    // step below, reaches neither destination.
    AppLogger::setMinimumLevel(Level::error);
    const AppLogger logger("Cat");
    const auto warning = captureLogging([&] { logger.warning("w"); });
    EXPECT_TRUE(warning.entries.empty());
    EXPECT_EQ(warning.standardError, "");

    const auto error = captureLogging([&] { logger.error("e"); });
    EXPECT_EQ(error.entries.size(), 1u);
    EXPECT_NE(error.standardError.find("[ERROR] [Sonavex.Cat] e"), std::string::npos);
}

TEST(AppLoggerTest, MirroringOffKeepsOnlyTheSystemLogEntry) {
    AppLogger::setMirrorsToConsole(false);
    EXPECT_FALSE(AppLogger::mirrorsToConsole());
    // A fault is the highest level and would normally be mirrored, so the empty standard error can
    // only come from the setting.
    const auto output = captureLogging([] { AppLogger("Cat").fault("f"); });
    ASSERT_EQ(output.entries.size(), 1u);
    EXPECT_EQ(output.entries[0].type, LogType::fault);
    EXPECT_EQ(output.standardError, "");
}

TEST(AppLoggerTest, MirroredLineNamesTheCategoryNeverTheSubsystem) {
    const auto output =
        captureLogging([] { AppLogger("com.example.custom", "Spotter").warning("careful"); });
    ASSERT_EQ(output.entries.size(), 1u);
    EXPECT_EQ(output.entries[0].subsystem, "com.example.custom");
    EXPECT_NE(output.standardError.find("] [Sonavex.Spotter] careful\n"), std::string::npos);
    EXPECT_EQ(output.standardError.find("com.example.custom"), std::string::npos);
}

TEST(AppLoggerTest, DefaultSubsystemIsCapturedWhenTheLoggerIsMade) {
    // Made before the default changes and inspected afterwards: a logger keeps the subsystem it
    // was created with, and only later loggers pick up the new one.
    const AppLogger before("Cat");
    AppLogger::setDefaultSubsystem("com.example.engine");
    const AppLogger after("Cat");
    EXPECT_EQ(before.subsystem(), "com.brintel");
    EXPECT_EQ(after.subsystem(), "com.example.engine");
}

TEST(AppLoggerTest, LevelsExistOnlyForRawValuesZeroToFive) {
    EXPECT_EQ(AppLogger::levelFromRawValue(0), Level::debug);
    EXPECT_EQ(AppLogger::levelFromRawValue(5), Level::fault);
    // Values on either side of the range give an empty optional instead of being moved to the
    // nearest level.
    EXPECT_FALSE(AppLogger::levelFromRawValue(6).has_value());
    EXPECT_FALSE(AppLogger::levelFromRawValue(-1).has_value());
    EXPECT_TRUE(Level::warning < Level::error);
}

TEST(AppLoggerTest, ConfigurationDefaultsPassEverythingAndMirror) {
    // Compares the default-constructed configuration with an explicit one; the two checks below
    // ask the same of the live settings.
    EXPECT_EQ(AppLogger::Configuration{}, (AppLogger::Configuration{Level::debug, true}));
    EXPECT_EQ(AppLogger::minimumLevel(), Level::debug);
    EXPECT_TRUE(AppLogger::mirrorsToConsole());
}

TEST(AppLoggerTest, SettingsSurviveConcurrentUse) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                AppLogger::setDefaultSubsystem("s" + std::to_string(t));
                // Switches between passing everything and passing only faults, so whether the
                // debug line below is logged depends on how the threads interleave. The test does
                // not check that.
                AppLogger::setMinimumLevel(i % 2 ? Level::fault : Level::debug);
                AppLogger("Cat").debug("x");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The thread that writes last is not predictable, so only the shared first letter of "s0" to
    // "s3" is checked. A torn or corrupted string could fail here.
    EXPECT_EQ(AppLogger::defaultSubsystem().substr(0, 1), "s");
}

TEST(LogConsoleTest, WritesTheSameLineShape) {
    sonavex::LogConsole console;
    testing::internal::CaptureStderr();
    console.write(Level::warning, "Console", "m");
    const std::string written = testing::internal::GetCapturedStderr();
    // Twelve characters of digits, colons and dots are the length of a time such as 12:34:56.789.
    EXPECT_TRUE(std::regex_match(
        written, std::regex(R"(\[[0-9:.]{12}\] \[WARN\] \[Sonavex\.Console\] m\n)")));
}
