// The lock on a folder that keeps a second copy of a program off the files the first one writes:
// held by one process at a time, let go when its holder ends however it ends, and telling a
// folder held by another from one that cannot be locked at all.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Files/FolderLock.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::files::FolderLock;
namespace fs = std::filesystem;

// A process of the test's own that takes the lock on a folder, says what it got over a pipe and
// keeps it until it is told to end (or is killed).
class LockingProcess {
  public:
    explicit LockingProcess(const fs::path& folder) {
        int said[2];
        int told[2];
        if (::pipe(said) != 0 || ::pipe(told) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(said[0]);
            ::close(told[1]);
            {
                const FolderLock lock(folder);
                const char state = static_cast<char>('0' + static_cast<int>(lock.state()));
                [[maybe_unused]] const auto written = ::write(said[1], &state, 1);
                // Until the test closes its end.
                char ignored = 0;
                [[maybe_unused]] const auto read = ::read(told[0], &ignored, 1);
            }
            ::_exit(0);
        }
        ::close(said[1]);
        ::close(told[0]);
        said_ = said[0];
        told_ = told[1];
    }

    ~LockingProcess() {
        end();
        if (said_ >= 0) {
            ::close(said_);
        }
    }

    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

    // What the process's lock found, once it has taken it; none when the process never said.
    std::optional<FolderLock::State> state() {
        char state = 0;
        if (pid_ <= 0 || ::read(said_, &state, 1) != 1) {
            return std::nullopt;
        }
        return static_cast<FolderLock::State>(state - '0');
    }

    // Lets the process end on its own, its lock going with its object; waits for it.
    void end() {
        if (told_ >= 0) {
            ::close(told_);
            told_ = -1;
        }
        wait();
    }

    // Ends the process at once, as a crash would, with its lock still taken; waits for it.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
        }
        wait();
    }

  private:
    void wait() {
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    int said_ = -1;
    int told_ = -1;
};

class FolderLockTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory folder;
};

TEST_F(FolderLockTest, OneObjectOfAProcessHoldsItAtATimeUntilItGoes) {
    std::optional<FolderLock> first(std::in_place, folder.path());
    ASSERT_EQ(first->state(), FolderLock::State::held);
    EXPECT_TRUE(first->held());
    {
        const FolderLock second(folder.path());
        EXPECT_EQ(second.state(), FolderLock::State::heldByAnother);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.failure(), "");
    }
    first.reset();
    const FolderLock third(folder.path());
    EXPECT_EQ(third.state(), FolderLock::State::held);
}

TEST_F(FolderLockTest, TwoProcessesNeverHoldItAtOnce) {
    LockingProcess other(folder.path());
    ASSERT_EQ(other.state(), FolderLock::State::held);
    EXPECT_EQ(FolderLock(folder.path()).state(), FolderLock::State::heldByAnother);

    other.end();
    const FolderLock mine(folder.path());
    ASSERT_EQ(mine.state(), FolderLock::State::held);
    LockingProcess later(folder.path());
    EXPECT_EQ(later.state(), FolderLock::State::heldByAnother);
}

TEST_F(FolderLockTest, AProcessKilledWhileHoldingItLetsItGo) {
    LockingProcess other(folder.path());
    ASSERT_EQ(other.state(), FolderLock::State::held);
    other.kill();
    EXPECT_EQ(FolderLock(folder.path()).state(), FolderLock::State::held);
}

TEST_F(FolderLockTest, AFolderThatCannotBeLockedIsToldFromOneHeldByAnother) {
    struct Case {
        const char* name;
        std::function<fs::path(const testsupport::TemporaryDirectory&)> place;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"missing", [](const auto& in) { return in / "missing"; }, "No such file or directory"},
        {"a file", [](const auto& in) { return in.write("file", "x"); }, "Not a directory"},
        {"inside a file", [](const auto& in) { return in.write("other", "x") / "folder"; },
         "Not a directory"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const FolderLock lock(row.place(folder));
        EXPECT_EQ(lock.state(), FolderLock::State::cannotLock);
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(lock.failure(), row.failure);
    }
}

}  // namespace
