#include <gtest/gtest.h>

#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>

#include "TalvoroAppTests/ProgramEnvironment.h"
#include "TalvoroAppTests/QtTestApplication.h"
#include "TestSupport/FilePermissions.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/XvfbRig.h"

namespace {

struct Run {
    int exitCode = -1;
    std::string output;
};

// Runs the program with the environment's changes in `prefix` (env's arguments), its standard
// output and error together.
Run runProgram(const std::string& prefix) {
    const std::string command = "env " + prefix + " '" TALVORO_PROGRAM_PATH "' 2>&1";
    Run run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        run.output += buffer;
    }
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ProgramTest, WithoutDisplayItSaysItNeedsAnX11SessionAndFails) {
    const auto run = runProgram("-u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, -1) << "the program did not exit normally";
    EXPECT_NE(run.output.find("needs an X11 graphical session"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("DISPLAY is not set"), std::string::npos) << run.output;
}

TEST(ProgramTest, WithADisplayNobodyServesItSaysSoAndFails) {
    const testsupport::TemporaryDirectory folder;
    const auto run = runProgram("DISPLAY=:4917 XAUTHORITY=" + (folder / "none").string());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("does not answer"), std::string::npos) << run.output;
}

// How long a program may take to start on a loaded machine.
constexpr auto kStartLimit = std::chrono::seconds(60);

// Reads the program's output into `output` until its tray's line, which comes once Qt is
// connected and the window is made, or until it ends; false if neither comes in time.
bool readUntilTheTrayLine(QProcess& program, std::string& output) {
    return talvoro::app::testing::processEventsUntil(
        [&] {
            output += program.readAll().toStdString();
            return output.find("No system tray") != std::string::npos ||
                   program.state() == QProcess::NotRunning;
        },
        kStartLimit);
}

// Launches of the real program in a session of the test's own: a virtual display, a private
// session bus and a home folder. These launches are about the session bus and the display; the
// accessibility bus, which the end-to-end test starts, would be started on demand here, slowly
// on a loaded machine.
class ProgramSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!xvfb.running()) {
            GTEST_SKIP() << "no virtual display: " << xvfb.reason();
        }
        if (!bus.start()) {
            GTEST_SKIP() << "no private session bus: " << bus.failure();
        }
        talvoro::app::testing::testApplication();
    }

    // Starts the program in the session, its errors with its output.
    void launch(QProcess& program) {
        QProcessEnvironment environment =
            talvoro::app::testing::programEnvironment(xvfb, bus, home);
        environment.insert("AT_SPI_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/at-spi"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(TALVORO_PROGRAM_PATH), {});
    }

    testsupport::XvfbRig xvfb;
    testsupport::PrivateBus bus;
    const testsupport::TemporaryDirectory home;
};

// An X server that has had no client yet resets itself when its first one leaves; the program's
// own check of the display must not leave Qt to connect during that reset.
TEST_F(ProgramSessionTest, StartsAsTheFirstClientOfAFreshDisplay) {
    QProcess program;
    launch(program);
    ASSERT_TRUE(program.waitForStarted(10000));
    std::string output;
    ASSERT_TRUE(readUntilTheTrayLine(program, output)) << output;
    EXPECT_EQ(program.state(), QProcess::Running) << output;
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
}

// Two launches at the same moment: the bus gives the name to one of them, which runs on; the
// other asks it for its window and ends with success.
TEST_F(ProgramSessionTest, TwoLaunchesAtOnceLeaveOneRunningCopy) {
    QProcess launches[2];
    for (auto& program : launches) {
        launch(program);
    }
    for (auto& program : launches) {
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    // One of them ends on its own.
    ASSERT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            return launches[0].state() == QProcess::NotRunning ||
                   launches[1].state() == QProcess::NotRunning;
        },
        kStartLimit));
    QProcess& ended = launches[0].state() == QProcess::NotRunning ? launches[0] : launches[1];
    QProcess& running = &ended == &launches[0] ? launches[1] : launches[0];
    const std::string endedOutput = ended.readAll().toStdString();
    EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit) << endedOutput;
    EXPECT_EQ(ended.exitCode(), 0) << endedOutput;
    EXPECT_NE(endedOutput.find("already runs"), std::string::npos) << endedOutput;

    std::string runningOutput;
    EXPECT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            runningOutput += running.readAll().toStdString();
            return runningOutput.find("main window was asked for") != std::string::npos;
        },
        kStartLimit))
        << runningOutput;
    EXPECT_EQ(running.state(), QProcess::Running);
    running.terminate();
    ASSERT_TRUE(running.waitForFinished(10000));
}

// Two launches of the real program in one session, with a display and a session bus of the
// test's own: the first runs, says it has no tray to show itself in and owns the name; the
// second asks it for its window and ends at once with success.
TEST_F(ProgramSessionTest, ASecondLaunchReachesTheFirstAndEnds) {
    QProcess first;
    launch(first);
    ASSERT_TRUE(first.waitForStarted(10000));

    const auto watcher = QDBusConnection::connectToBus(QString::fromStdString(bus.address()),
                                                       QStringLiteral("program-test-watcher"));
    ASSERT_TRUE(watcher.isConnected());
    const QString name = QStringLiteral("com.ostrelbimna.talvoro");
    std::string firstOutput;
    ASSERT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            firstOutput += first.readAll().toStdString();
            return watcher.interface()->isServiceRegistered(name).value() ||
                   first.state() == QProcess::NotRunning;
        },
        kStartLimit))
        << firstOutput;
    ASSERT_EQ(first.state(), QProcess::Running) << firstOutput;

    QProcess second;
    launch(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    const std::string secondOutput = second.readAll().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondOutput;
    EXPECT_NE(secondOutput.find("already runs"), std::string::npos) << secondOutput;

    EXPECT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            firstOutput += first.readAll().toStdString();
            return firstOutput.find("main window was asked for") != std::string::npos;
        },
        kStartLimit))
        << firstOutput;
    // Xvfb has no notification area.
    EXPECT_NE(firstOutput.find("No system tray"), std::string::npos) << firstOutput;

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    QDBusConnection::disconnectFromBus(QStringLiteral("program-test-watcher"));
}

// The fields of an entry of the account list: name, password, user, group, comment, home folder
// and shell.
std::vector<std::string> accountFields(const std::string& entry) {
    std::vector<std::string> fields(1);
    for (const char character : entry) {
        if (character == ':') {
            fields.emplace_back();
        } else if (character != '\n') {
            fields.back() += character;
        }
    }
    return fields;
}

// A copy of the account list in which this account's entry names no home folder.
std::string accountListWithoutHome() {
    std::ifstream system("/etc/passwd");
    std::string list;
    for (std::string line; std::getline(system, line);) {
        auto fields = accountFields(line);
        if (fields.size() == 7 && fields[2] == std::to_string(::getuid())) {
            fields[5].clear();
            line = fields[0];
            for (std::size_t index = 1; index < fields.size(); ++index) {
                line += ":" + fields[index];
            }
        }
        list += line + "\n";
    }
    return list;
}

// The arguments of unshare that run `command` with the account list at `accountList` laid over
// the system's, in a mount namespace of the command's own: the superuser's, else one in a user
// namespace of its own, where this user may mount.
QStringList withAccountList(const std::filesystem::path& accountList, const QStringList& command) {
    QStringList arguments;
    if (::geteuid() != 0) {
        arguments << QStringLiteral("--map-current-user");
    }
    arguments << QStringLiteral("--mount") << QStringLiteral("sh") << QStringLiteral("-c")
              << QStringLiteral("mount --bind \"$0\" /etc/passwd && exec \"$@\"")
              << QString::fromStdString(accountList.string());
    return arguments + command;
}

// A start on an account with no home folder at all, no HOME and an account entry without one:
// the program runs, keeps its history, recordings and settings in its own folder in the
// temporary folder, for the user alone, and says that it leaves the login item off.
TEST_F(ProgramSessionTest, WithNoHomeFolderItRunsWithItsFilesInItsOwnTemporaryFolder) {
    const auto accountList = home.write("passwd", accountListWithoutHome());
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("unshare"),
                withAccountList(accountList, {QStringLiteral("getent"), QStringLiteral("passwd"),
                                              QString::number(::getuid())}));
    const bool probed = probe.waitForFinished(10000) && probe.exitCode() == 0;
    const std::string entry = probe.readAll().toStdString();
    const auto fields = accountFields(entry);
    if (!probed || fields.size() != 7 || !fields[5].empty()) {
        GTEST_SKIP() << "no account entry without a home folder can be laid over this one "
                        "for the program: "
                     << entry;
    }

    const auto temporary = home / "tmp";
    std::filesystem::create_directory(temporary);
    QProcessEnvironment environment = talvoro::app::testing::programEnvironment(xvfb, bus, home);
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        environment.remove(QString::fromLatin1(variable));
    }
    environment.insert("TMPDIR", QString::fromStdString(temporary.string()));
    environment.insert("AT_SPI_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/at-spi"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral("unshare"),
                  withAccountList(accountList, {QStringLiteral(TALVORO_PROGRAM_PATH)}));
    ASSERT_TRUE(program.waitForStarted(10000));
    std::string output;
    // The tray's line comes after the launch, which has shown the window and noted it.
    ASSERT_TRUE(readUntilTheTrayLine(program, output)) << output;
    ASSERT_EQ(program.state(), QProcess::Running) << output;

    const auto folder = temporary / "Talvoro";
    EXPECT_NE(output.find("There is no home folder: keeping the settings and the speech models "
                          "in " +
                          folder.string() + " with the history"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Talvoro is not started at login: with no home folder, there is no "
                          "autostart folder that the desktop reads"),
              std::string::npos)
        << output;
    for (const auto& [item, mode] : std::vector<std::pair<std::filesystem::path, mode_t>>{
             {folder, 0700},
             {folder / "Recordings", 0700},
             {folder / "user-defaults", 0700},
             {folder / "user-defaults/com.ostrelbimna.talvoro.json", 0600}}) {
        SCOPED_TRACE(item.string());
        ASSERT_TRUE(std::filesystem::exists(item)) << output;
        EXPECT_EQ(testsupport::permissionsOf(item), mode);
    }

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
}

}  // namespace
