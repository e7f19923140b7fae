#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace testsupport {

// An HTTP server on 127.0.0.1 with an ephemeral port, for tests that script their own
// answers: register handlers on server() and the server answers from the first request on.
class LoopbackServer {
  public:
    explicit LoopbackServer(std::size_t threads = 8) {
        server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        // One request per connection, so that no idle connection holds up the shutdown.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            throw std::runtime_error("the loopback server cannot listen");
        }
        listener_ = std::thread([this] {
            server_.listen_after_bind();
            listenerEnded_ = true;
        });
        // The library only honours stop() once its accept loop runs; until then a stop would
        // be lost and the listener would wait forever. The loop starts within microseconds.
        while (!server_.is_running() && !listenerEnded_) {
            std::this_thread::yield();
        }
    }
    ~LoopbackServer() {
        server_.stop();
        listener_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return server_; }
    int port() const { return port_; }
    // "http://<host>:<port>" followed by the path; the host defaults to the address the
    // server listens on.
    std::string url(std::string_view path, std::string_view host = "127.0.0.1") const {
        return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::atomic<bool> listenerEnded_ = false;
    std::thread listener_;
};

}  // namespace testsupport
