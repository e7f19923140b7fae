#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TalvoroApp/InstanceBus.h"

namespace talvoro::app {

// A session bus in memory, for tests: every connection made from it is one process's
// connection. Names are owned first come, first served, and released when their connection
// goes; show-window requests reach the owner's listener at once; quit requests reach the
// owner's quit handler, which a test sets to play a copy of the former application.
class SimulatedSessionBus {
  public:
    SimulatedSessionBus();
    ~SimulatedSessionBus();
    SimulatedSessionBus(const SimulatedSessionBus&) = delete;
    SimulatedSessionBus& operator=(const SimulatedSessionBus&) = delete;

    // A new connection, as a new process would make.
    std::unique_ptr<InstanceBus> connect();

    // Makes the bus stop answering name requests (claims fail), as a hung daemon would.
    void setAnswering(bool answering);

    // Plays a process that owns `name` and answers quit requests with `onQuit`; the name is
    // released when the handler returns true (the process ended).
    void runFormerCopy(const std::string& name, std::function<bool()> onQuit);

    // The names with an owner, in alphabetical order.
    std::vector<std::string> ownedNames() const;
    // Every quit request sent, by name, in order; also those for names nobody owned.
    const std::vector<std::string>& quitRequests() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace talvoro::app
