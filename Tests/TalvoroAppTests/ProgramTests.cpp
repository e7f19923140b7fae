#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>

#include "Platform/Files/FolderLock.h"
#include "TalvoroAppTests/ProgramEnvironment.h"
#include "TalvoroAppTests/QtTestApplication.h"
#include "TestSupport/FilePermissions.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/X11TestWindow.h"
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

    // Starts the program in the session, its errors with its output; without a session bus to
    // reach when asked.
    void launch(QProcess& program, bool withBus = true) {
        QProcessEnvironment environment =
            talvoro::app::testing::programEnvironment(xvfb, bus, home);
        environment.insert("AT_SPI_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/at-spi"));
        if (!withBus) {
            environment.insert("DBUS_SESSION_BUS_ADDRESS",
                               QStringLiteral("unix:path=/nonexistent/session-bus"));
        }
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(TALVORO_PROGRAM_PATH), {});
    }

    // Why the program cannot be started here on an account with no home folder; empty when it
    // can: this account's entry without one is laid over the account list for the program.
    std::string noHomeSkipReason() {
        const auto accountList = home.write("passwd", accountListWithoutHome());
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(
            QStringLiteral("unshare"),
            withAccountList(accountList, {QStringLiteral("getent"), QStringLiteral("passwd"),
                                          QString::number(::getuid())}));
        const bool probed = probe.waitForFinished(10000) && probe.exitCode() == 0;
        const std::string entry = probe.readAll().toStdString();
        const auto fields = accountFields(entry);
        if (!probed || fields.size() != 7 || !fields[5].empty()) {
            return "no account entry without a home folder can be laid over this one for the "
                   "program: " +
                   entry;
        }
        return {};
    }

    // Starts the program on that account, with no HOME and no XDG folders, and `temporary` as its
    // temporary folder.
    void launchWithoutHome(QProcess& program, const std::filesystem::path& temporary) {
        QProcessEnvironment environment =
            talvoro::app::testing::programEnvironment(xvfb, bus, home);
        for (const char* variable :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            environment.remove(QString::fromLatin1(variable));
        }
        environment.insert("TMPDIR", QString::fromStdString(temporary.string()));
        environment.insert("AT_SPI_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/at-spi"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral("unshare"),
                      withAccountList(home / "passwd", {QStringLiteral(TALVORO_PROGRAM_PATH)}));
    }

    // Starts the program as launchWithoutHome does, waits until it runs with its tray, and quits
    // it; `output` gets all it printed.
    void runOnceWithoutHome(const std::filesystem::path& temporary, std::string& output) {
        QProcess program;
        launchWithoutHome(program, temporary);
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(readUntilTheTrayLine(program, output)) << output;
        ASSERT_EQ(program.state(), QProcess::Running) << output;
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(10000));
        output += program.readAll().toStdString();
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

// The history's folder of the launches with a home, holding a history and a write of it cut
// short after its flush, newer than the file, which the copy that runs takes in its place.
std::filesystem::path layHistoryWithAWholeWrite(const testsupport::TemporaryDirectory& home) {
    const auto folder = home / "data/Talvoro";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0700));
    for (const auto& [name, bytes, seconds] :
         {std::tuple{"history.json", R"([{"text": "Call Nadia at noon"}])", 1'700'000'000},
          std::tuple{"history.json.tmp-1",
                     R"([{"text": "Buy oat milk"}, {"text": "Call Nadia at noon"}])",
                     1'700'000'010}}) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        std::filesystem::permissions(folder / name, std::filesystem::perms(0600));
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, (folder / name).c_str(), times, 0);
    }
    return folder;
}

// Two launches at the same moment: the bus gives the name to one of them, which runs on, holding
// the lock on the history's folder and the history it recovered; the other asks it for its
// window and ends with success, having touched neither.
TEST_F(ProgramSessionTest, TwoLaunchesAtOnceLeaveOneRunningCopy) {
    const auto folder = layHistoryWithAWholeWrite(home);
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
    EXPECT_EQ(endedOutput.find("Recovered the history"), std::string::npos) << endedOutput;

    std::string runningOutput;
    EXPECT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            runningOutput += running.readAll().toStdString();
            return runningOutput.find("main window was asked for") != std::string::npos;
        },
        kStartLimit))
        << runningOutput;
    EXPECT_EQ(running.state(), QProcess::Running);
    EXPECT_NE(runningOutput.find("Recovered the history from " +
                                 (folder / "history.json.tmp-1").string()),
              std::string::npos)
        << runningOutput;
    EXPECT_EQ(platform::files::FolderLock(folder).state(),
              platform::files::FolderLock::State::heldByAnother)
        << "the copy that runs holds the history's folder";
    running.terminate();
    ASSERT_TRUE(running.waitForFinished(10000));
}

// Two launches at the same moment with no session bus to tell them apart: the lock on the
// history's folder does. One runs on, holding it and the history it recovered; the other says in
// a window that Talvoro already runs, and ends with success once the window is closed.
TEST_F(ProgramSessionTest, TwoLaunchesAtOnceWithoutASessionBusLeaveOneRunningCopy) {
    const auto folder = layHistoryWithAWholeWrite(home);
    QProcess launches[2];
    for (auto& program : launches) {
        launch(program, false);
    }
    for (auto& program : launches) {
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    const std::string heldOff = "Talvoro already runs, with its history in " + folder.string() +
                                ", so this copy does not start.";
    std::string outputs[2];
    int heldOffIndex = -1;
    ASSERT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            for (int index = 0; index < 2; ++index) {
                outputs[index] += launches[index].readAll().toStdString();
                if (outputs[index].find(heldOff) != std::string::npos) {
                    heldOffIndex = index;
                }
            }
            return heldOffIndex >= 0 || launches[0].state() == QProcess::NotRunning ||
                   launches[1].state() == QProcess::NotRunning;
        },
        kStartLimit))
        << outputs[0] << outputs[1];
    ASSERT_GE(heldOffIndex, 0) << outputs[0] << outputs[1];
    QProcess& ended = launches[heldOffIndex];
    QProcess& running = launches[1 - heldOffIndex];
    std::string& runningOutput = outputs[1 - heldOffIndex];

    testsupport::X11TestWindow display(xvfb.name());
    const auto window = display.mappedWindowOf(static_cast<pid_t>(ended.processId()));
    ASSERT_TRUE(window) << "the copy held off shows why";
    display.close(*window);
    ASSERT_TRUE(ended.waitForFinished(20000));
    const std::string endedOutput = outputs[heldOffIndex] + ended.readAll().toStdString();
    EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit) << endedOutput;
    EXPECT_EQ(ended.exitCode(), 0) << endedOutput;
    EXPECT_EQ(endedOutput.find("Recovered the history"), std::string::npos) << endedOutput;

    ASSERT_TRUE(readUntilTheTrayLine(running, runningOutput)) << runningOutput;
    EXPECT_EQ(running.state(), QProcess::Running) << runningOutput;
    EXPECT_NE(runningOutput.find("Recovered the history from " +
                                 (folder / "history.json.tmp-1").string()),
              std::string::npos)
        << runningOutput;
    EXPECT_EQ(platform::files::FolderLock(folder).state(),
              platform::files::FolderLock::State::heldByAnother);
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

// A start on an account with no home folder at all, no HOME and an account entry without one:
// the program runs, keeps its history, recordings and settings in its own folder in the
// temporary folder, for the user alone, and says that it leaves the login item off.
TEST_F(ProgramSessionTest, WithNoHomeFolderItRunsWithItsFilesInItsOwnTemporaryFolder) {
    if (const auto reason = noHomeSkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const auto temporary = home / "tmp";
    std::filesystem::create_directory(temporary);
    QProcess program;
    launchWithoutHome(program, temporary);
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

// What may stand at "Talvoro" in the temporary folder that is not the user's alone, left there
// before the program starts; the answer says why it cannot be laid here, empty when it was.
struct NotTheUsersFolder {
    const char* id;
    std::function<std::string(const std::filesystem::path& named)> leave;
};

void PrintTo(const NotTheUsersFolder& row, std::ostream* out) {
    *out << row.id;
}

const std::vector<NotTheUsersFolder> kNotTheUsersFolders = {
    {"AnotherAccountsFolder",
     [](const std::filesystem::path& named) {
         std::filesystem::create_directory(named);
         std::filesystem::permissions(named, std::filesystem::perms(0700));
         return testsupport::giveToAnotherAccount(named)
                    ? std::string()
                    : std::string("this process may not give items to another account");
     }},
    {"ALinkToAFolderOfTheUsers",
     [](const std::filesystem::path& named) {
         const auto target = named.parent_path().parent_path() / "elsewhere";
         std::filesystem::create_directory(target);
         std::filesystem::permissions(target, std::filesystem::perms(0700));
         std::filesystem::create_directory_symlink(target, named);
         return std::string();
     }},
    {"AFolderOfTheUsersOpenToOthers",
     [](const std::filesystem::path& named) {
         std::filesystem::create_directory(named);
         std::filesystem::permissions(named, std::filesystem::perms(0755));
         return std::string();
     }},
};

// What stands at a path, as lstat sees it: type, owner and permissions.
std::string itemAt(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    return std::to_string(info.st_mode) + " " + std::to_string(info.st_uid);
}

// The items of the folder whose names start with "Talvoro".
std::vector<std::string> talvoroItemsIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.path().filename().string().starts_with("Talvoro")) {
            names.push_back(item.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class TemporaryFolderNotTheUsersTest : public ProgramSessionTest,
                                       public ::testing::WithParamInterface<NotTheUsersFolder> {};

// With no home folder and a "Talvoro" in the temporary folder that is not the user's alone, each
// start keeps the user's files in the same folder of the user's own, "Talvoro-<user id>", and
// finds there what the start before left: here the history with a write of it cut short, which
// the second start recovers. What stands at "Talvoro" is left as it was; once it is gone, the
// history is still found where it is.
TEST_P(TemporaryFolderNotTheUsersTest, EveryStartKeepsTheFilesInTheSameFolderOfTheUsersOwn) {
    if (const auto reason = noHomeSkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const auto temporary = home / "tmp";
    std::filesystem::create_directory(temporary);
    const auto named = temporary / "Talvoro";
    if (const auto reason = GetParam().leave(named); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const std::string before = itemAt(named);
    const auto folder = temporary / ("Talvoro-" + std::to_string(::geteuid()));
    const std::string older = R"([{"text": "Call Nadia at noon"}])";
    const std::string whole = R"([{"text": "Buy oat milk"}, {"text": "Call Nadia at noon"}])";

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        std::string output;
        ASSERT_NO_FATAL_FAILURE(runOnceWithoutHome(temporary, output));

        EXPECT_NE(
            output.find("Keeping the history and recordings in " + folder.string() + ", since " +
                        named.string() + " is not a folder of this user's alone"),
            std::string::npos)
            << output;
        EXPECT_NE(output.find("There is no home folder: keeping the settings and the speech models "
                              "in " +
                              folder.string() + " with the history"),
                  std::string::npos)
            << output;
        EXPECT_EQ(talvoroItemsIn(temporary),
                  (std::vector<std::string>{"Talvoro", folder.filename().string()}));
        EXPECT_EQ(itemAt(named), before) << "what stands at Talvoro is left as it was";
        EXPECT_EQ(testsupport::permissionsOf(folder), 0700);
        if (start == 1) {
            // A dictation's write of the history cut short before it replaced the file.
            const auto history = folder / "history.json";
            const auto write = folder / "history.json.tmp-1";
            for (const auto& [file, bytes, seconds] : {std::tuple{history, older, 1'700'000'000},
                                                       std::tuple{write, whole, 1'700'000'010}}) {
                std::ofstream(file, std::ios::binary) << bytes;
                std::filesystem::permissions(file, std::filesystem::perms(0600));
                const timespec times[2] = {{seconds, 0}, {seconds, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
            }
        } else {
            EXPECT_NE(output.find("Recovered the history from " +
                                  (folder / "history.json.tmp-1").string() +
                                  ", a write that was cut short before it replaced " +
                                  (folder / "history.json").string()),
                      std::string::npos)
                << output;
            std::ifstream recovered(folder / "history.json", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(recovered), {}), whole);
        }
    }

    // What stood at "Talvoro" is gone: the next start still finds the history where it is, and
    // makes no "Talvoro" beside it.
    std::filesystem::remove_all(named);
    std::string output;
    ASSERT_NO_FATAL_FAILURE(runOnceWithoutHome(temporary, output));
    EXPECT_NE(
        output.find("Keeping the history and recordings in " + folder.string() +
                    ", which holds them since an earlier start, rather than in " + named.string()),
        std::string::npos)
        << output;
    EXPECT_EQ(talvoroItemsIn(temporary), std::vector<std::string>{folder.filename().string()});
    std::ifstream kept(folder / "history.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), whole);
}

INSTANTIATE_TEST_SUITE_P(LeftBefore, TemporaryFolderNotTheUsersTest,
                         ::testing::ValuesIn(kNotTheUsersFolders),
                         [](const ::testing::TestParamInfo<NotTheUsersFolder>& row) {
                             return std::string(row.param.id);
                         });

// With neither "Talvoro" nor "Talvoro-<user id>" in the temporary folder the user's alone, there
// is nowhere private to keep the history: the program says so, in a window too, and does not
// start, and writes nothing through either.
TEST_F(ProgramSessionTest, WithNoHomeFolderAndNoPrivateFolderToHaveItSaysSoAndDoesNotStart) {
    if (const auto reason = noHomeSkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const auto temporary = home / "tmp";
    const auto elsewhere = home / "elsewhere";
    std::filesystem::create_directory(temporary);
    std::filesystem::create_directory(elsewhere);
    const auto named = temporary / "Talvoro";
    const auto second = temporary / ("Talvoro-" + std::to_string(::geteuid()));
    std::filesystem::create_directory_symlink(elsewhere, named);
    std::filesystem::create_directory_symlink(elsewhere, second);

    QProcess program;
    launchWithoutHome(program, temporary);
    ASSERT_TRUE(program.waitForStarted(10000));
    const std::string refusal =
        "There is no home folder, and Talvoro has no folder of this user's alone in " +
        temporary.string() + " to keep the history in (neither \"" + named.string() + "\" nor \"" +
        second.string() + "\" is a folder of this user's alone), so it does not start";
    std::string output;
    ASSERT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            output += program.readAll().toStdString();
            return output.find(refusal) != std::string::npos ||
                   program.state() == QProcess::NotRunning;
        },
        kStartLimit))
        << output;
    ASSERT_NE(output.find(refusal), std::string::npos) << output;

    // The program runs under unshare, which it replaced (exec), so the process is the program.
    testsupport::X11TestWindow display(xvfb.name());
    const auto window = display.mappedWindowOf(static_cast<pid_t>(program.processId()));
    ASSERT_TRUE(window) << "the refusal is shown in a window";
    display.close(*window);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1) << output;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "nothing is made through the links";
}

// Where the history's folder cannot be opened, so that no copy can lock it, two launches at the
// same moment with no session bus still leave one running copy, kept apart by the lock in the
// runtime folder: the other says in a window that Talvoro already runs, and ends. The copy that
// runs says, in the log and the window, that it cannot keep its history there, and why.
struct UnopenableFolder {
    const char* id;
    // Lays the data folder out.
    std::function<void(const std::filesystem::path& data)> lay;
    // How the program is started there: the command, then its arguments, the program among them.
    std::function<QStringList(const std::filesystem::path& data, const QString& program)> command;
    // Why the history cannot be kept there.
    std::string why;
};

void PrintTo(const UnopenableFolder& row, std::ostream* out) {
    *out << row.id;
}

const std::vector<UnopenableFolder> kUnopenableFolders = {
    // As a volume mounted read-only: the program runs in a mount namespace of its own where the
    // data folder is, so that "Talvoro" cannot be made in it.
    {"AMissingFolderUnderAReadOnlyDataFolder",
     [](const std::filesystem::path& data) { std::filesystem::create_directories(data); },
     [](const std::filesystem::path& data, const QString& program) {
         QStringList command{QStringLiteral("unshare")};
         if (::geteuid() != 0) {
             command << QStringLiteral("--map-current-user");
         }
         return command << QStringLiteral("--mount") << QStringLiteral("sh") << QStringLiteral("-c")
                        << QStringLiteral(
                               "mount --bind \"$0\" \"$0\" && "
                               "mount -o remount,bind,ro \"$0\" && exec \"$@\"")
                        << QString::fromStdString(data.string()) << program;
     },
     "that folder cannot be made (Read-only file system)"},
    // The user's own folder without the right to list it, with a whole write of the history
    // beside it that no start can find. The superuser may list it all the same: the program runs
    // without the superuser's capabilities, as any other user does.
    {"TheUsersFolderThatCannotBeListed",
     [](const std::filesystem::path& data) {
         const auto folder = data / "Talvoro";
         std::filesystem::create_directories(folder);
         std::ofstream(folder / "history.json") << R"([{"text": "Call Nadia at noon"}])";
         std::ofstream(folder / "history.json.tmp-1")
             << R"([{"text": "Buy oat milk"}, {"text": "Call Nadia at noon"}])";
         std::filesystem::permissions(folder, std::filesystem::perms(0300));
     },
     [](const std::filesystem::path&, const QString& program) {
         if (::geteuid() != 0) {
             return QStringList{program};
         }
         return QStringList{QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-all"),
                            QStringLiteral("--inh-caps=-all"), QStringLiteral("--"), program};
     },
     "that folder cannot be opened (Permission denied)"},
};

class UnopenableFolderTest : public ProgramSessionTest,
                             public ::testing::WithParamInterface<UnopenableFolder> {
  protected:
    ~UnopenableFolderTest() override {
        // So that the test's folder can be removed by a user who may not list it.
        std::error_code ignored;
        std::filesystem::permissions(home / "data/Talvoro", std::filesystem::perms(0700), ignored);
    }

    // Starts the program as the row does, without a session bus to reach, with a runtime folder
    // of its own as a desktop session has.
    void launchInRow(QProcess& program, const QStringList& command) {
        QProcessEnvironment environment =
            talvoro::app::testing::programEnvironment(xvfb, bus, home);
        environment.insert("AT_SPI_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/at-spi"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS",
                           QStringLiteral("unix:path=/nonexistent/session-bus"));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((home / "runtime").string()));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(command.front(), command.mid(1));
    }
};

TEST_P(UnopenableFolderTest, TwoLaunchesAtOnceWithoutASessionBusLeaveOneRunningCopy) {
    const auto& row = GetParam();
    const auto data = home / "data";
    std::filesystem::create_directory(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms(0700));
    row.lay(data);
    const auto command = row.command(data, QStringLiteral(TALVORO_PROGRAM_PATH));
    {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        auto probing = row.command(data, QStringLiteral("true"));
        probe.start(probing.front(), probing.mid(1));
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
            GTEST_SKIP() << "the program cannot be started so here: "
                         << probe.readAll().toStdString();
        }
    }

    QProcess launches[2];
    for (auto& program : launches) {
        launchInRow(program, command);
    }
    for (auto& program : launches) {
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    const auto folder = data / "Talvoro";
    const std::string heldOff = "Talvoro already runs, with its history in " + folder.string() +
                                ", so this copy does not start.";
    std::string outputs[2];
    int heldOffIndex = -1;
    const auto running = [&](int index) {
        return outputs[index].find("No system tray") != std::string::npos;
    };
    ASSERT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            for (int index = 0; index < 2; ++index) {
                outputs[index] += launches[index].readAll().toStdString();
                if (outputs[index].find(heldOff) != std::string::npos) {
                    heldOffIndex = index;
                }
            }
            return heldOffIndex >= 0 || (running(0) && running(1)) ||
                   launches[0].state() == QProcess::NotRunning ||
                   launches[1].state() == QProcess::NotRunning;
        },
        kStartLimit))
        << outputs[0] << outputs[1];
    ASSERT_GE(heldOffIndex, 0) << "both copies run:\n" << outputs[0] << "\n" << outputs[1];
    QProcess& ended = launches[heldOffIndex];
    QProcess& copy = launches[1 - heldOffIndex];
    std::string& copyOutput = outputs[1 - heldOffIndex];

    testsupport::X11TestWindow display(xvfb.name());
    const auto window = display.mappedWindowOf(static_cast<pid_t>(ended.processId()));
    ASSERT_TRUE(window) << "the copy held off shows why";
    display.close(*window);
    ASSERT_TRUE(ended.waitForFinished(20000));
    const std::string endedOutput = outputs[heldOffIndex] + ended.readAll().toStdString();
    EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit) << endedOutput;
    EXPECT_EQ(ended.exitCode(), 0) << endedOutput;
    EXPECT_EQ(endedOutput.find("running as the only copy"), std::string::npos) << endedOutput;

    ASSERT_TRUE(readUntilTheTrayLine(copy, copyOutput)) << copyOutput;
    EXPECT_EQ(copy.state(), QProcess::Running) << copyOutput;
    EXPECT_NE(copyOutput.find("Talvoro cannot keep its history in " + folder.string() + ", since " +
                              row.why + "."),
              std::string::npos)
        << copyOutput;
    copy.terminate();
    ASSERT_TRUE(copy.waitForFinished(10000));
}

INSTANTIATE_TEST_SUITE_P(Folders, UnopenableFolderTest, ::testing::ValuesIn(kUnopenableFolders),
                         [](const ::testing::TestParamInfo<UnopenableFolder>& row) {
                             return std::string(row.param.id);
                         });

// With no home folder, both of the temporary folder's folders of the user's alone may hold a
// history, as a start of an earlier version could leave them: the start keeps the one written
// last and names the other in the log (and the window), whichever of the two it is.
TEST_F(ProgramSessionTest, WithNoHomeFolderAStartNamesTheOtherFolderThatHoldsAHistory) {
    if (const auto reason = noHomeSkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const auto temporary = home / "tmp";
    std::filesystem::create_directory(temporary);
    const auto named = temporary / "Talvoro";
    const auto second = temporary / ("Talvoro-" + std::to_string(::geteuid()));
    for (const auto& [newer, other] : {std::pair{named, second}, std::pair{second, named}}) {
        SCOPED_TRACE(newer.filename().string() + " written last");
        for (const auto& [folder, seconds] :
             {std::pair{newer, 1'700'000'010}, std::pair{other, 1'700'000'000}}) {
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms(0700));
            const auto history = folder / "history.json";
            std::ofstream(history, std::ios::binary) << R"([{"text": "Call Nadia at noon, from )"
                                                     << folder.filename().string() << R"("}])";
            std::filesystem::permissions(history, std::filesystem::perms(0600));
            const timespec times[2] = {{seconds, 0}, {seconds, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, history.c_str(), times, 0), 0);
        }
        std::string output;
        ASSERT_NO_FATAL_FAILURE(runOnceWithoutHome(temporary, output));
        EXPECT_NE(output.find("Another history of yours is in " + other.string() +
                              ", which Talvoro does not show: it keeps your history in " +
                              newer.string() + "."),
                  std::string::npos)
            << output;
    }
}

// With neither of the temporary folder's folders the user's alone, the refusal the program
// prints, and shows, is a whole sentence.
TEST_F(ProgramSessionTest, WithNoHomeFolderAndNoPrivateFolderTheRefusalIsAWholeSentence) {
    if (const auto reason = noHomeSkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const auto temporary = home / "tmp";
    const auto elsewhere = home / "elsewhere";
    std::filesystem::create_directory(temporary);
    std::filesystem::create_directory(elsewhere);
    for (const auto& name : {std::string("Talvoro"), "Talvoro-" + std::to_string(::geteuid())}) {
        std::filesystem::create_directory_symlink(elsewhere, temporary / name);
    }
    QProcess program;
    launchWithoutHome(program, temporary);
    ASSERT_TRUE(program.waitForStarted(10000));
    std::string output;
    ASSERT_TRUE(talvoro::app::testing::processEventsUntil(
        [&] {
            output += program.readAll().toStdString();
            return output.find("so it does not start") != std::string::npos ||
                   program.state() == QProcess::NotRunning;
        },
        kStartLimit))
        << output;
    EXPECT_NE(output.find("so it does not start.\n"), std::string::npos) << output;

    testsupport::X11TestWindow display(xvfb.name());
    const auto window = display.mappedWindowOf(static_cast<pid_t>(program.processId()));
    ASSERT_TRUE(window) << "the refusal is shown in a window";
    display.close(*window);
    ASSERT_TRUE(program.waitForFinished(20000));
}

// A start on a desktop with no notification area, as scripts/run.sh makes it, prints only the
// program's own lines: nothing of Qt's, such as a widget given a negative size.
TEST_F(ProgramSessionTest, AStartPrintsOnlyItsOwnLines) {
    std::filesystem::create_directory(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms(0700));
    QProcess program;
    QProcessEnvironment environment = talvoro::app::testing::programEnvironment(xvfb, bus, home);
    environment.insert("AT_SPI_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/at-spi"));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((home / "runtime").string()));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TALVORO_PROGRAM_PATH), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    std::string output;
    // The main window is shown, fitted and noted before the tray's line.
    ASSERT_TRUE(readUntilTheTrayLine(program, output)) << output;
    ASSERT_EQ(program.state(), QProcess::Running) << output;
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    output += program.readAll().toStdString();

    std::vector<std::string> others;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("talvoro [")) {
            others.push_back(line);
        }
    }
    EXPECT_EQ(others, std::vector<std::string>{}) << output;
}

}  // namespace
