#pragma once

#include <functional>
#include <memory>
#include <string>

namespace talvoro::app {

// What one running copy of the application needs of the session's message bus: a name of its
// own, a request to show its window that a later launch sends to the name's owner, and a
// polite request to quit for the owner of another name. Used on the main thread.
class InstanceBus {
  public:
    enum class Claim {
        // This connection now owns the name.
        owned,
        // Another connection owns it; this one does not wait in line for it.
        taken,
        // The bus did not answer the request.
        failed,
    };

    virtual ~InstanceBus() = default;

    // Calls `handler` on the main thread each time a show-window request reaches this
    // connection as the owner of `name`. Set up before claiming, so that no request sent
    // between the claim and the set-up is lost.
    virtual void listenForShowWindow(const std::string& name, std::function<void()> handler) = 0;

    // Asks for `name`, without replacing an owner and without queueing for it.
    virtual Claim claim(const std::string& name) = 0;

    // Sends the show-window request to the owner of `name`. Does not wait for an answer.
    virtual void sendShowWindow(const std::string& name) = 0;

    // Asks the owner of `name`, if any, to quit. Does not wait for an answer, so an owner that
    // never answers holds nothing up; one that refuses keeps running.
    virtual void askToQuit(const std::string& name) = 0;
};

// The object path and interface under which a copy named `name` hears its requests: the name
// with its dots as the path's slashes, and the name itself (each with "_" for a "-", which
// neither may hold).
std::string instanceObjectPath(const std::string& name);
std::string instanceInterface(const std::string& name);

// The session bus through Qt, on a connection of its own; none, with why in `failure`, when
// there is no session bus to reach.
struct SessionBusConnection {
    std::unique_ptr<InstanceBus> bus;
    std::string failure;
};
SessionBusConnection connectToSessionBus();

}  // namespace talvoro::app
