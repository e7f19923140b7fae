#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Files/FolderLock.h"
#include "TalvoroApp/InstanceBus.h"

namespace talvoro::app {

// Keeps one running copy of the application, decided before anything of the application is
// made: the first copy owns a name made from its identifier on the session bus and hears the
// show-window requests of later launches; a later launch finds the name taken, asks the
// running copy to show its window and ends before it starts anything else. The copy that runs
// also holds the lock on the history's folder (see FolderLock) for the life of the process, so
// that it alone writes and recovers the history; the lock alone keeps a second copy off where
// the bus cannot tell (no session bus, one that does not answer, or a copy of another session
// of the user's). So does a second lock, on a folder of the user's alone in the runtime folder
// ($XDG_RUNTIME_DIR) named for the history's folder, which keeps a second copy off where the
// history's folder cannot be opened to be locked (the user's folder without the right to list
// it, or one that cannot be made); a copy held off by either does not start. The copy that runs
// asks the copies running under the application's former identifiers to quit.
class SingleInstance {
  public:
    enum class Role {
        // The running copy: this process owns the name.
        first,
        // A later launch: the running copy was asked to show its window; this process ends.
        later,
        // No bus could tell (none, or it did not answer), and no other copy holds either lock:
        // this process runs as the only copy.
        alone,
        // Another copy holds the lock on the history's folder, or the one in the runtime folder:
        // this process ends, telling the user so in a window, since it cannot reach that copy.
        heldOff,
    };

    struct Start {
        Role role = Role::alone;
        // The running copy's lock on the history's folder, to be kept for the life of the
        // process; it holds nothing where the folder cannot be locked (the log says why). None
        // for a process that ends.
        std::unique_ptr<platform::files::FolderLock> lock;
        // The running copy's lock in the runtime folder, to be kept for the life of the process
        // as well; none where there is no runtime folder, or for a process that ends.
        std::unique_ptr<platform::files::FolderLock> runtimeLock;
        // What a process held off tells the user in its window; empty otherwise.
        std::string heldOffMessage;
    };

    // Decides this process's role on `bus` (none when there is no session bus; `busFailure`
    // says why), then, unless it is a later launch, by the locks on `historyFolder()`, asked
    // for only then, and in the runtime folder. The running copy calls `showWindow` on the main
    // thread for every later launch. Every outcome but `first` is logged with its reason.
    static Start begin(InstanceBus* bus, const std::string& busFailure, std::string_view identifier,
                       std::span<const std::string_view> formerIdentifiers,
                       const std::function<std::filesystem::path()>& historyFolder,
                       std::function<void()> showWindow);
};

}  // namespace talvoro::app
