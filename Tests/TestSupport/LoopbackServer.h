#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Net/HTTPHeaders.h"

namespace testsupport {

// A request as the loopback server's handlers see it.
struct ServedRequest {
    std::string method;
    // Decoded, without the query.
    std::string path;
    // As the client sent it, query included.
    std::string target;
    // The text after "?", or "", and its parameters decoded, in order.
    std::string query;
    std::vector<std::pair<std::string, std::string>> parameters;
    // The fields the client sent, in order.
    platform::net::HTTPHeaders headers;
    // The two ends of the connection, which tell one client's connection from another's.
    int localPort = 0;
    int remotePort = 0;

    // The first value of a query parameter.
    std::optional<std::string> parameter(std::string_view name) const;
};

// Writes the next part of a streamed body; false once the client has gone.
using BodyWriter = std::function<bool(const char* data, std::size_t size)>;
// Produces a streamed body: called with the bytes sent so far and those still announced,
// until the body is complete. Returning false closes the connection.
using BodyProducer =
    std::function<bool(std::size_t sent, std::size_t remaining, const BodyWriter& write)>;

// The answer a handler builds. Without a body it is sent with an empty one.
class ServerResponse {
  public:
    int status = 200;
    platform::net::HTTPHeaders headers;

    void setBody(std::string body, std::string contentType);
    // Announces `length` bytes that `producer` sends as the client reads them.
    void streamBody(std::size_t length, std::string contentType, BodyProducer producer);
    void redirect(std::string location, int status);

    const std::string& body() const { return body_; }
    const std::string& contentType() const { return contentType_; }
    std::optional<std::size_t> streamedLength() const { return streamedLength_; }
    const BodyProducer& producer() const { return producer_; }

  private:
    std::string body_;
    std::string contentType_;
    std::optional<std::size_t> streamedLength_;
    BodyProducer producer_;
};

using RequestHandler = std::function<void(const ServedRequest&, ServerResponse&)>;

// An HTTP server on 127.0.0.1 with an ephemeral port, for tests that script their own
// answers: register handlers and the server answers from the first request on. Handlers
// see every request header, "Range" included, and answer ranges themselves.
class LoopbackServer {
  public:
    explicit LoopbackServer(std::size_t threads = 8);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Answers GET requests whose path matches the regular expression `pathPattern` (the
    // whole path); the first handler registered for a path wins.
    void get(std::string pathPattern, RequestHandler handler);

    int port() const { return port_; }
    // "http://<host>:<port>" followed by the path; the host defaults to the address the
    // server listens on.
    std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;

  private:
    struct Server;
    std::unique_ptr<Server> server_;
    int port_ = 0;
};

}  // namespace testsupport
