#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A misbehaviour the loopback hub shows for a path on demand (see LoopbackHub::injectFault).
struct HubFault {
    enum class Kind {
        // Answers with `status` (and "Retry-After" when given) and a short text body.
        status,
        // Answers 200 with an HTML page as body and an HTML content type.
        htmlBody,
        // Answers as usual, but with `contentType` as the content type.
        contentType,
        // Answers with only the first `bytes` bytes of the body, announced as all of it.
        shortBody,
        // Announces the whole body, sends `bytes` bytes of it and closes the connection.
        dropConnection,
        // Sends the status and headers, then nothing until the test releases it (the body
        // follows) or the client goes away.
        stall,
        // Answers as usual with these headers set (a value) or removed (none).
        headers,
    };

    Kind kind = Kind::status;
    int status = 0;
    std::optional<std::string> retryAfter{};
    std::string contentType{};
    std::size_t bytes = 0;
    std::vector<std::pair<std::string, std::optional<std::string>>> headerChanges{};

    static HubFault withStatus(int status, std::optional<std::string> retryAfter = std::nullopt) {
        return {.kind = Kind::status, .status = status, .retryAfter = std::move(retryAfter)};
    }
    static HubFault htmlPage() { return {.kind = Kind::htmlBody}; }
    static HubFault withContentType(std::string type) {
        return {.kind = Kind::contentType, .contentType = std::move(type)};
    }
    static HubFault truncatedTo(std::size_t bytes) {
        return {.kind = Kind::shortBody, .bytes = bytes};
    }
    static HubFault dropAfter(std::size_t bytes) {
        return {.kind = Kind::dropConnection, .bytes = bytes};
    }
    static HubFault stalled() { return {.kind = Kind::stall}; }
    static HubFault withHeaders(
        std::vector<std::pair<std::string, std::optional<std::string>>> changes) {
        return {.kind = Kind::headers, .headerChanges = std::move(changes)};
    }
};

}  // namespace testsupport
