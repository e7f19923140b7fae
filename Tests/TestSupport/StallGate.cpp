/*
 * Parks server threads in poll(), each with a pipe of its own, so that one call can watch for a
 * wake-up and for the client hanging up. wait() registers the pipe's write end under the mutex;
 * releaseAll() and close() change the state under the same mutex and then write to every
 * registered pipe. The number of registered pipes is the number of stalled responses, which
 * waitForStalled() watches through changed_.
 */
#include "TestSupport/StallGate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace testsupport {

namespace {

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    // Other families, such as Unix sockets, get a value that matches no port.
    return -1;
}

// The descriptor of this process's socket with these local and remote ports. The HTTP
// library does not hand its sockets to request handlers, so they are looked up.
std::optional<int> connectionSocket(int localPort, int remotePort) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int descriptor = std::atoi(entry.path().filename().c_str());
        sockaddr_storage local{};
        sockaddr_storage remote{};
        socklen_t localLength = sizeof local;
        socklen_t remoteLength = sizeof remote;
        // Descriptors that are not connected sockets fail one of these two calls and are passed
        // over.
        if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&remote), &remoteLength) == 0 &&
            portOf(local) == localPort && portOf(remote) == remotePort) {
            return descriptor;
        }
    }
    return std::nullopt;
}

}  // namespace

StallGate::Outcome StallGate::wait(int localPort, int remotePort) {
    int wakePipe[2];
    if (::pipe(wakePipe) != 0) {
        return Outcome::closing;
    }
    std::size_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            ::close(wakePipe[0]);
            ::close(wakePipe[1]);
            return Outcome::closing;
        }
        // Read under the lock that also registers the pipe, so a release counts for this wait only
        // if it comes later. With 2 noted here, releaseAll() makes it 3, and the difference means
        // released.
        generation = releaseGeneration_;
        wakePipes_.push_back(wakePipe[1]);
    }
    changed_.notify_all();

    const auto connection = connectionSocket(localPort, remotePort);
    // poll() ignores a negative descriptor, so when no connection was found only the pipe can end
    // the wait. POLLRDHUP reports that the client closed its sending side.
    pollfd watched[2] = {{.fd = wakePipe[0], .events = POLLIN, .revents = 0},
                         {.fd = connection.value_or(-1), .events = POLLRDHUP, .revents = 0}};
    while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
    }

    Outcome outcome = Outcome::clientGone;
    {
        std::lock_guard lock(mutex_);
        // Taken off the list before the descriptor is closed, so signalAll() cannot write to a
        // closed or reused number.
        std::erase(wakePipes_, wakePipe[1]);
        // Closing wins when a release happened as well.
        if (closing_) {
            outcome = Outcome::closing;
        } else if (releaseGeneration_ != generation) {
            outcome = Outcome::released;
        }
    }
    changed_.notify_all();
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    return outcome;
}

void StallGate::releaseAll() {
    std::lock_guard lock(mutex_);
    ++releaseGeneration_;
    signalAll();
}

void StallGate::close() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    signalAll();
}

void StallGate::signalAll() {
    // The caller holds mutex_. The byte stays in the pipe, so a thread that has registered but not
    // yet reached poll() still wakes.
    for (const int pipe : wakePipes_) {
        const char wake = 1;
        [[maybe_unused]] const auto ignored = ::write(pipe, &wake, 1);
    }
}

bool StallGate::waitForStalled(std::size_t count, std::chrono::milliseconds safetyLimit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, safetyLimit, [&] { return wakePipes_.size() >= count; });
}

}  // namespace testsupport
