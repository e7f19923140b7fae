#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "TalvoroApp/InstanceBus.h"

namespace talvoro::app {

// Keeps one running copy of the application per session: the first copy owns a name made
// from its identifier and hears the show-window requests of later launches; a later launch
// finds the name taken, asks the running copy to show its window and ends before it starts
// anything else. The first copy also asks the copies running under the application's former
// identifiers to quit.
class SingleInstance {
  public:
    enum class Role {
        // The running copy: this process owns the name.
        first,
        // A later launch: the running copy was asked to show its window; this process ends.
        later,
        // No bus could tell (none, or it did not answer): this process runs as the only copy.
        alone,
    };

    // Decides this process's role on `bus` (none when there is no session bus; `busFailure`
    // says why). The running copy calls `showWindow` on the main thread for every later launch.
    // Every outcome but `first` is logged with its reason.
    static Role begin(InstanceBus* bus, const std::string& busFailure, std::string_view identifier,
                      std::span<const std::string_view> formerIdentifiers,
                      std::function<void()> showWindow);
};

}  // namespace talvoro::app
