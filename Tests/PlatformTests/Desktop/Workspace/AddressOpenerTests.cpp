#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Desktop/Workspace/GioAddressOpener.h"
#include "Platform/Desktop/Workspace/SimulatedAddressOpener.h"
#include "Platform/Log/UnifiedLog.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace platform::workspace {
namespace {

using testsupport::ScopedEnvironmentVariable;
using Strings = std::vector<std::string>;

// A desktop of the test's own: its data and configuration folders hold only a handler that
// writes the address it is started with into a pipe the test reads, registered as the
// default for the scheme "talvoro-test" and for plain text files. GIO reads the folders once
// per process, as each test of ours has one of its own.
class GioAddressOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fifo = folder / "opened";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Open before any writer: reading never blocks, and an end of file comes only once a
        // writer has come and gone.
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);

        const auto script = folder.write(
            "bin/record-address", "#!/bin/sh\nprintf '%s' \"$1\" > '" + fifo.string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        folder.write("data/applications/talvoro-test-handler.desktop",
                     "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Address recorder\n"
                     "Exec=" +
                         script.string() +
                         " %u\n"
                         "MimeType=x-scheme-handler/talvoro-test;text/plain;\n"
                         "NoDisplay=true\n");
        folder.write("config/mimeapps.list",
                     "[Default Applications]\n"
                     "x-scheme-handler/talvoro-test=talvoro-test-handler.desktop\n"
                     "text/plain=talvoro-test-handler.desktop\n");
        std::filesystem::create_directories(folder / "empty");
    }

    void TearDown() override {
        if (reader >= 0) {
            close(reader);
        }
    }

    // What the handler wrote, once it has finished; none when nothing came within the limit.
    std::optional<std::string> addressHandled() {
        std::string text;
        bool written = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd readable{reader, POLLIN, 0};
            if (poll(&readable, 1, 1000) <= 0) {
                continue;
            }
            char buffer[512];
            const auto got = read(reader, buffer, sizeof buffer);
            if (got > 0) {
                text.append(buffer, static_cast<std::size_t>(got));
                written = true;
            } else if (got == 0 && written) {
                return text;
            } else if (got == 0) {
                // The writer opened and closed without writing: an empty address.
                return text;
            }
        }
        return std::nullopt;
    }

    testsupport::TemporaryDirectory folder;
    std::filesystem::path fifo;
    int reader = -1;
    ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", (folder / "data").string()};
    ScopedEnvironmentVariable dataDirs{"XDG_DATA_DIRS", (folder / "empty").string()};
    ScopedEnvironmentVariable configHome{"XDG_CONFIG_HOME", (folder / "config").string()};
    ScopedEnvironmentVariable configDirs{"XDG_CONFIG_DIRS", (folder / "empty").string()};
    // No session bus: the launch is not announced on one.
    ScopedEnvironmentVariable sessionBus{"DBUS_SESSION_BUS_ADDRESS",
                                         "unix:path=/nonexistent/session_bus"};
    log::ScopedLogCapture log;
    GioAddressOpener opener;
};

TEST_F(GioAddressOpenerTest, StartsTheSchemesDefaultHandlerWithTheAddress) {
    const std::string address = "talvoro-test:com.example.settings?Privacy_Microphone";
    ASSERT_TRUE(opener.open(address));
    EXPECT_EQ(addressHandled(), address);
    EXPECT_TRUE(log.messages("workspace").empty());
}

TEST_F(GioAddressOpenerTest, AFileIsOpenedByTheHandlerOfItsContent) {
    const auto file = folder.write("notes/today.txt", "plain words\n");
    const std::string address = "file://" + file.string();
    ASSERT_TRUE(opener.open(address));
    // A handler that takes addresses is given a local file by its path.
    EXPECT_EQ(addressHandled(), file.string());
}

struct RefusedCase {
    const char* name;
    const char* address;
};

class RefusedAddressTest : public GioAddressOpenerTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedAddressTest, IsLoggedAndOpensNothing) {
    EXPECT_FALSE(opener.open(GetParam().address));
    const auto messages = log.messages("workspace");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(GetParam().address), std::string::npos) << messages[0];
    // Nothing was started: a handled address written after it is the first the pipe sees.
    ASSERT_TRUE(opener.open("talvoro-test:after"));
    EXPECT_EQ(addressHandled(), "talvoro-test:after");
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedAddressTest,
    ::testing::Values(RefusedCase{"ASchemeNothingHandles", "talvoro-unhandled:anything"},
                      RefusedCase{"NoScheme", "just some words"}, RefusedCase{"Empty", ""},
                      RefusedCase{"AFileOfAContentNothingHandles", "file:///nonexistent/a.png"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) { return param.param.name; });

TEST(SimulatedAddressOpenerTest, RecordsWhatItOpensAndWhatItRefuses) {
    SimulatedAddressOpener opener;
    opener.removeHandler("X-Apple.SystemPreferences");
    struct Case {
        const char* address;
        bool opened;
    };
    const std::vector<Case> cases{
        {"https://example.com/releases", true},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone", false},
        {"mailto:someone@example.com", true},
        {"no scheme here", false},
        {":empty-scheme", false},
        {"1http://digits-first", false},
        {"", false},
    };
    Strings opened;
    Strings refused;
    for (const auto& entry : cases) {
        EXPECT_EQ(opener.open(entry.address), entry.opened) << entry.address;
        (entry.opened ? opened : refused).emplace_back(entry.address);
    }
    EXPECT_EQ(opener.opened(), opened);
    EXPECT_EQ(opener.refused(), refused);
}

}  // namespace
}  // namespace platform::workspace
