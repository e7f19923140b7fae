// The whole application as a user meets it: the program, built with stand-ins of the speech
// models' ONNX exports in its model cache, runs on a virtual display with a session bus and a
// sound server of the test's own; a window of the test holds a focused text field; the test
// holds the dictation key through XTest while a recording of the speech the stand-ins hear
// plays into the sound server's sink, whose monitor is the microphone, and lets go. The text
// must reach the history file, and the field. The models ran on the real model runtime, which
// must have left none of its telemetry in the home, and the history must be the user's alone.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/System/Environment.h"
#include "SonavexTestSupport/StandInSpeech.h"
#include "TalvoroAppTests/ProgramEnvironment.h"
#include "TalvoroAppTests/QtTestApplication.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/FilePermissions.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/RuntimeTelemetry.h"
#include "TestSupport/SoundServer.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/X11TestWindow.h"
#include "TestSupport/XvfbRig.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;

std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// What the model runtime keeps of its telemetry anywhere below the folder.
std::vector<std::string> runtimeTelemetryUnder(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    auto items = platform::files::DirectoryEnumerator::make(folder);
    while (items) {
        const auto item = items->next();
        if (!item) {
            break;
        }
        if (testsupport::isRuntimeTelemetryName(item->filename().string())) {
            found.push_back(item->string());
        }
    }
    return found;
}

TEST(EndToEndTest, HoldingTheKeyWhileSpeakingTypesTheTextAndKeepsItInTheHistory) {
    testsupport::SoundServer sound;
    if (!sound.start()) {
        GTEST_SKIP() << "no sound server: " << sound.failure();
    }
    testsupport::XvfbRig xvfb;
    if (!xvfb.running()) {
        GTEST_SKIP() << "no virtual display: " << xvfb.reason();
    }
    testsupport::PrivateBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "no private session bus: " << bus.failure();
    }
    // The accessibility bus, through which the program reads the field it types into.
    QProcess accessibilityBus;
    accessibilityBus.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                           {QStringLiteral("--launch-immediately")});
    if (!accessibilityBus.waitForStarted(10000)) {
        GTEST_SKIP() << "no accessibility bus: " << accessibilityBus.errorString().toStdString();
    }
    const testsupport::TemporaryDirectory home;

    const auto recordingFile = home / "dictation.wav";
    const std::string sentence = "hello brave new world";
    audiotest::writeWAV(recordingFile, kRate, {testsupport::standin::say(sentence, kRate)});

    // The test's hand on the keyboard, then its window with the field, which takes the focus.
    testsupport::X11TestWindow keyboard(xvfb.name());
    platform::system::setEnvironmentValue("DISPLAY", xvfb.name());
    platform::system::setEnvironmentValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    talvoro::app::testing::testApplication("xcb");
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("Target"));
    field.resize(400, 40);
    field.show();
    ASSERT_TRUE(talvoro::app::testing::processEventsUntil([&] { return field.isVisible(); }));
    // With no window manager, the focus is whatever the last request gave it. The field is
    // focused the way a click would, at the server's time: Qt's own request carries the time
    // of the last event it heard, and the server ignores it when another client has since
    // moved the focus at a later time. Only the server's word that the field's window holds
    // the focus counts, Qt's idea of its active window follows it.
    const auto fieldWindow = static_cast<unsigned long>(field.winId());
    const auto focusTheField = [&] {
        keyboard.focus(fieldWindow);
        field.setFocus();
        return talvoro::app::testing::processEventsUntil([&] {
            return keyboard.focusedWindow() == fieldWindow && field.isActiveWindow() &&
                   field.hasFocus();
        });
    };
    ASSERT_TRUE(focusTheField()) << "the test's field never took the focus";

    QProcess program;
    // The models are the build's own.
    auto environment = talvoro::app::testing::programEnvironment(xvfb, bus, home);
    // Where the runtime would keep its telemetry, and asked for, so that none found is the
    // engine's doing.
    for (const char* name : testsupport::buildMachineVariables) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("ORT_DISABLE_TELEMETRY"), QStringLiteral("0"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TALVORO_SCRIPTED_PROGRAM_PATH), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    std::string output;
    const auto readOutput = [&] { output += program.readAll().toStdString(); };
    ASSERT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            readOutput();
            return (output.find("Event tap installed") != std::string::npos &&
                    output.find("The speech model is ready") != std::string::npos) ||
                   program.state() == QProcess::NotRunning;
        },
        60s))
        << output;
    ASSERT_EQ(program.state(), QProcess::Running)
        << (program.exitStatus() == QProcess::CrashExit
                ? "the program crashed"
                : "the program ended with status " + std::to_string(program.exitCode()))
        << "\nprogram:\n"
        << output;
    // The first run opens the main window, which takes the focus once it is mapped: that can
    // come after the program says it is ready, so the test waits for it before the field
    // takes the focus back; a focus taken after the dictation key went down would send the
    // paste to the program's own window.
    ASSERT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            readOutput();
            return keyboard.focusedWindow() != fieldWindow;
        },
        30s))
        << "the first run's main window never took the focus\nprogram:\n"
        << output;
    ASSERT_TRUE(focusTheField()) << "the field never took the focus back";

    // The Menu key stands for Fn on a PC keyboard.
    keyboard.post("Menu", true);
    // A cold microphone takes a moment to deliver its first audio; the speaker waits for it.
    ASSERT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            readOutput();
            return output.find("first audio reached the app") != std::string::npos;
        },
        30s))
        << output;
    ASSERT_TRUE(sound.startPlaying(recordingFile));
    ASSERT_TRUE(sound.finishPlaying());
    keyboard.post("Menu", false);

    // The build for tests keeps its data under a root of its own, away from the user's.
    const auto ownRoot = home / "data" / "talvoro-scripted";
    const auto historyFile = ownRoot / "data" / "Talvoro" / "history.json";
    EXPECT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            readOutput();
            return readFile(historyFile).find(sentence) != std::string::npos;
        },
        60s))
        << "history: " << readFile(historyFile) << "\nprogram:\n"
        << output;

    EXPECT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] { return field.text().toStdString().find(sentence) != std::string::npos; }, 30s))
        << "field: " << field.text().toStdString() << "\nprogram:\n"
        << output;

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    for (const auto& usersOwn :
         {home / "data" / "Talvoro", home / "data" / "Sonavex", home / "config" / "user-defaults",
          home / "config" / "autostart"}) {
        EXPECT_FALSE(std::filesystem::exists(usersOwn)) << usersOwn << " was written";
    }
    EXPECT_TRUE(std::filesystem::exists(ownRoot / "data" / "Sonavex" / "Models"));

    // The speech models ran on the model runtime, whose telemetry would sit in the cache or
    // home folder; the engine turned it off.
    EXPECT_EQ(runtimeTelemetryUnder(home.path()), std::vector<std::string>{});
    // What the user said is theirs alone.
    EXPECT_EQ(testsupport::permissionsOf(historyFile), 0600u);
    EXPECT_EQ(testsupport::permissionsOf(historyFile.parent_path()), 0700u);
    EXPECT_EQ(testsupport::permissionsOf(historyFile.parent_path() / "Recordings"), 0700u);
    accessibilityBus.terminate();
    accessibilityBus.waitForFinished(10000);
}

}  // namespace
