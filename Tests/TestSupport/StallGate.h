#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace testsupport {

// Holds stalled responses of the loopback hub: a server thread waits here, after sending
// its headers, until the test releases it, its client goes away, or the hub shuts down.
class StallGate {
  public:
    enum class Outcome { released, clientGone, closing };

    // Blocks the calling server thread. The connection is found by its two ports, so that
    // a client that disconnects ends the wait at once.
    Outcome wait(int localPort, int remotePort);

    // Ends the waits in progress with `released`.
    void releaseAll();
    // Ends the waits in progress, and any later one at once, with `closing`.
    void close();

    // Blocks until at least `count` responses are stalled; false if that does not happen
    // within `safetyLimit`.
    bool waitForStalled(std::size_t count, std::chrono::milliseconds safetyLimit);

  private:
    void signalAll();

    std::mutex mutex_;
    std::condition_variable changed_;
    // The write ends of the pipes that the waiting threads watch.
    std::vector<int> wakePipes_;
    std::size_t releaseGeneration_ = 0;
    bool closing_ = false;
};

}  // namespace testsupport
