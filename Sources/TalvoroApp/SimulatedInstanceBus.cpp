/*
 * Imitates the session bus in memory, so that several copies of the program can be played in one
 * process. Each connection gets its own number and shares one State, which lives until the bus and
 * its last connection are gone. Handlers run inside the call that triggers them, and nothing is
 * locked, so use it from one thread at a time.
 */
#include "TalvoroApp/SimulatedInstanceBus.h"

#include <utility>

namespace talvoro::app {

struct SimulatedSessionBus::State {
    struct Owner {
        // The connection's number; 0 for a former copy played by the test.
        int connection = 0;
        // Empty when the owner claimed the name without listening, and for a former copy; a
        // request then does nothing.
        std::function<void()> showWindow;
        std::function<bool()> onQuit;
    };

    std::map<std::string, Owner> owners;
    // The listeners of each connection, by name, until the name is claimed.
    std::map<std::pair<int, std::string>, std::function<void()>> listeners;
    std::vector<std::string> quitRequests;
    bool answering = true;
    // Starts at 1, so that 0 stays free for former copies and no connection's end removes them.
    int nextConnection = 1;
};

namespace {

class SimulatedConnection final : public InstanceBus {
  public:
    SimulatedConnection(std::shared_ptr<SimulatedSessionBus::State> state, int number)
        : state_(std::move(state)), number_(number) {}

    // The end of a connection frees its names, so another connection can then claim them.
    ~SimulatedConnection() override {
        std::erase_if(state_->owners,
                      [this](const auto& entry) { return entry.second.connection == number_; });
        std::erase_if(state_->listeners,
                      [this](const auto& entry) { return entry.first.first == number_; });
    }

    // Works before or after claim(): an earlier handler waits in the listeners until claim()
    // copies it, a later one also replaces the owner's.
    void listenForShowWindow(const std::string& name, std::function<void()> handler) override {
        state_->listeners[{number_, name}] = handler;
        const auto owner = state_->owners.find(name);
        if (owner != state_->owners.end() && owner->second.connection == number_) {
            owner->second.showWindow = std::move(handler);
        }
    }

    // With connections 1 and 2, the first claim by 1 gives owned and a repeat gives owned again,
    // while 2 gets taken until 1 is destroyed. A bus that does not answer fails even the owner's
    // claim.
    Claim claim(const std::string& name) override {
        if (!state_->answering) {
            return Claim::failed;
        }
        const auto owner = state_->owners.find(name);
        if (owner != state_->owners.end()) {
            return owner->second.connection == number_ ? Claim::owned : Claim::taken;
        }
        SimulatedSessionBus::State::Owner entry;
        entry.connection = number_;
        const auto listener = state_->listeners.find({number_, name});
        if (listener != state_->listeners.end()) {
            entry.showWindow = listener->second;
        }
        state_->owners.emplace(name, std::move(entry));
        return Claim::owned;
    }

    void sendShowWindow(const std::string& name) override {
        const auto owner = state_->owners.find(name);
        if (owner != state_->owners.end() && owner->second.showWindow) {
            // A copy: the handler may end the owner's connection.
            const auto handler = owner->second.showWindow;
            handler();
        }
    }

    void askToQuit(const std::string& name) override {
        // Recorded first, so requests to names without an owner, or whose owner refuses, are
        // listed too.
        state_->quitRequests.push_back(name);
        const auto owner = state_->owners.find(name);
        if (owner != state_->owners.end() && owner->second.onQuit) {
            const auto handler = owner->second.onQuit;
            if (handler()) {
                // Erased by name because the handler may have changed the map, which could leave
                // the iterator invalid. A handler that returns false keeps the name, and later
                // claims still get taken.
                state_->owners.erase(name);
            }
        }
    }

  private:
    std::shared_ptr<SimulatedSessionBus::State> state_;
    int number_;
};

}  // namespace

SimulatedSessionBus::SimulatedSessionBus() : state_(std::make_shared<State>()) {}

SimulatedSessionBus::~SimulatedSessionBus() = default;

std::unique_ptr<InstanceBus> SimulatedSessionBus::connect() {
    return std::make_unique<SimulatedConnection>(state_, state_->nextConnection++);
}

void SimulatedSessionBus::setAnswering(bool answering) {
    state_->answering = answering;
}

// Takes the name over from any present owner, without telling it.
void SimulatedSessionBus::runFormerCopy(const std::string& name, std::function<bool()> onQuit) {
    State::Owner owner;
    owner.onQuit = std::move(onQuit);
    state_->owners[name] = std::move(owner);
}

std::vector<std::string> SimulatedSessionBus::ownedNames() const {
    std::vector<std::string> names;
    for (const auto& [name, owner] : state_->owners) {
        names.push_back(name);
    }
    return names;
}

const std::vector<std::string>& SimulatedSessionBus::quitRequests() const {
    return state_->quitRequests;
}

}  // namespace talvoro::app
