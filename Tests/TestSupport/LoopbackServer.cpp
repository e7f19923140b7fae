// The only source that sees the HTTP server library: every test reaches it through the
// interface in LoopbackServer.h, so the library's header is compiled once.

#include "TestSupport/LoopbackServer.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// Headers the HTTP library adds to a request for its handlers; the client never sent them.
constexpr std::array kLibraryHeaders = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};

bool isLibraryHeader(const std::string& name) {
    return std::find(kLibraryHeaders.begin(), kLibraryHeaders.end(), name) != kLibraryHeaders.end();
}

ServedRequest servedRequest(const httplib::Request& request) {
    ServedRequest served{.method = request.method,
                         .path = request.path,
                         .target = request.target,
                         .query = {},
                         .parameters = {request.params.begin(), request.params.end()},
                         .headers = {},
                         .localPort = request.local_port,
                         .remotePort = request.remote_port};
    if (const auto question = request.target.find('?'); question != std::string::npos) {
        served.query = request.target.substr(question + 1);
    }
    for (const auto& [name, value] : request.headers) {
        if (!isLibraryHeader(name)) {
            served.headers.add(name, value);
        }
    }
    return served;
}

void answer(const ServerResponse& built, httplib::Response& response) {
    response.status = built.status;
    for (const auto& [name, value] : built.headers.fields()) {
        response.set_header(name, value);
    }
    if (const auto length = built.streamedLength()) {
        response.set_content_provider(
            *length, built.contentType(),
            [producer = built.producer()](std::size_t sent, std::size_t remaining,
                                          httplib::DataSink& sink) {
                return producer(sent, remaining, [&sink](const char* data, std::size_t size) {
                    return sink.write(data, size);
                });
            });
    } else {
        response.set_content(built.body(), built.contentType());
    }
}

}  // namespace

std::optional<std::string> ServedRequest::parameter(std::string_view name) const {
    const auto found = std::find_if(parameters.begin(), parameters.end(),
                                    [name](const auto& entry) { return entry.first == name; });
    return found == parameters.end() ? std::nullopt : std::optional(found->second);
}

void ServerResponse::setBody(std::string body, std::string contentType) {
    body_ = std::move(body);
    contentType_ = std::move(contentType);
    streamedLength_.reset();
    producer_ = nullptr;
}

void ServerResponse::streamBody(std::size_t length, std::string contentType,
                                BodyProducer producer) {
    body_.clear();
    contentType_ = std::move(contentType);
    streamedLength_ = length;
    producer_ = std::move(producer);
}

void ServerResponse::redirect(std::string location, int redirectStatus) {
    status = redirectStatus;
    headers.set("Location", std::move(location));
}

struct LoopbackServer::Server {
    httplib::Server http;
    std::atomic<bool> listenerEnded = false;
    std::thread listener;
};

LoopbackServer::LoopbackServer(std::size_t threads) : server_(std::make_unique<Server>()) {
    auto& http = server_->http;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // One request per connection, so that no idle connection holds up the shutdown.
    http.set_keep_alive_max_count(1);
    port_ = http.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("the loopback server cannot listen");
    }
    server_->listener = std::thread([server = server_.get()] {
        server->http.listen_after_bind();
        server->listenerEnded = true;
    });
    // The library only honours stop() once its accept loop runs; until then a stop would be
    // lost and the listener would wait forever. The loop starts within microseconds.
    while (!http.is_running() && !server_->listenerEnded) {
        std::this_thread::yield();
    }
}

LoopbackServer::~LoopbackServer() {
    server_->http.stop();
    server_->listener.join();
}

void LoopbackServer::get(std::string pathPattern, RequestHandler handler) {
    server_->http.Get(pathPattern, [handler = std::move(handler)](const httplib::Request& request,
                                                                  httplib::Response& response) {
        // The library would apply "Range" by itself, blind to "If-Range" and to a handler
        // that answers the range on its own; handlers answer ranges, so it must not see them.
        const_cast<httplib::Request&>(request).ranges.clear();
        ServerResponse built;
        handler(servedRequest(request), built);
        answer(built, response);
    });
}

std::string LoopbackServer::url(std::string_view path, std::string_view host) const {
    return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

}  // namespace testsupport
