#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Net/HTTPHeaders.h"
#include "TestSupport/HubFault.h"
#include "TestSupport/HubRepositoryFolder.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/StallGate.h"

namespace testsupport {

// A model hub on 127.0.0.1 (an ephemeral port) that serves the hub protocol from a
// folder: the repository "owner/name" is the folder root/owner/name, the same at every
// revision.
//
// - "GET /api/models/<repo>/tree/<revision>[/<folder>]" lists the entries directly inside
//   a folder as a JSON array of {"type", "oid", "size", "path"} objects, files at least as
//   large as the large-file threshold with an "lfs" object {"oid" (SHA-256), "size"}. With
//   "recursive=true" in the query it lists everything below the folder, each folder before
//   its contents. With a page size ("limit=<n>" in the query, at most the one set with
//   setPageSize), pages are chained with "Link: <url>; rel=\"next\"", whose URL keeps the query and
//   adds a cursor.
// - "GET /<repo>/resolve/<revision>/<path>" sends a file with a strong "ETag" and a
//   "Last-Modified" date, answering "Range: bytes=a-b" (also "a-" and "-n") with 206 and
//   "Content-Range: bytes a-b/total", with the whole file (200) when an "If-Range"
//   validator does not match the file's, and with 416 when the range cannot be satisfied.
// - Faults injected for a path replace the usual answer for the next requests (see
//   HubFault); every request is logged.
class LoopbackHub {
  public:
    struct Request {
        std::string method;
        // Decoded, without the query.
        std::string path;
        // The text after "?", or "".
        std::string query;
        platform::net::HTTPHeaders headers;
    };

    explicit LoopbackHub(std::filesystem::path root);
    // Ends stalled responses and stops the server.
    ~LoopbackHub();
    LoopbackHub(const LoopbackHub&) = delete;
    LoopbackHub& operator=(const LoopbackHub&) = delete;

    // "http://127.0.0.1:<port>", without a trailing slash: the value for "REGISTRY_URL".
    std::string baseURL() const;
    int port() const { return server_.port(); }
    const std::filesystem::path& root() const { return folder_.root(); }

    // The request paths of the protocol.
    static std::string resolvePath(std::string_view repo, std::string_view revision,
                                   std::string_view filePath);
    static std::string treePath(std::string_view repo, std::string_view revision,
                                std::string_view folder = {});
    // The base URL followed by the path.
    std::string url(std::string_view path) const { return baseURL() + std::string(path); }

    // Lists at most `entries` entries per page, fewer when the query asks for fewer; none
    // lists everything at once (or in pages of the query's limit).
    void setPageSize(std::optional<std::size_t> entries);
    // Files at least this large (1 MiB unless set) are listed with an "lfs" object.
    void setLargeFileThreshold(std::int64_t bytes) { folder_.setLargeFileThreshold(bytes); }

    // Answers the next `times` requests for `path` (a request path, without query) with the
    // fault. Faults injected for one path apply one after another.
    void injectFault(std::string path, HubFault fault, int times = 1);

    // Lets the stalled responses send their bodies.
    void releaseStalls() { stalls_.releaseAll(); }
    // Blocks until at least `count` responses are stalled; false after `safetyLimit`.
    bool waitForStalledResponses(std::size_t count,
                                 std::chrono::milliseconds safetyLimit = std::chrono::seconds(30)) {
        return stalls_.waitForStalled(count, safetyLimit);
    }

    std::vector<Request> requests() const;
    // The logged requests for one path, in order.
    std::vector<Request> requests(std::string_view path) const;

  private:
    struct PendingFault {
        std::string path;
        HubFault fault;
        int remaining;
    };

    void handle(const ServedRequest& request, ServerResponse& response);
    void answerListing(const ServedRequest& request, ServerResponse& response,
                       const std::optional<HubFault>& fault);
    void answerFile(const ServedRequest& request, ServerResponse& response,
                    const std::optional<HubFault>& fault);
    void record(const ServedRequest& request);
    std::optional<HubFault> takeFault(const std::string& path);
    void sendBody(const ServedRequest& request, ServerResponse& response,
                  std::shared_ptr<const std::string> inMemory,
                  std::optional<std::filesystem::path> file, std::uint64_t offset,
                  std::uint64_t length, std::string contentType,
                  const std::optional<HubFault>& fault);

    HubRepositoryFolder folder_;
    StallGate stalls_;
    // Enough threads for several stalled responses with room for ordinary requests beside.
    LoopbackServer server_{32};

    mutable std::mutex mutex_;
    std::optional<std::size_t> pageSize_;
    std::deque<PendingFault> faults_;
    std::vector<Request> requests_;
};

}  // namespace testsupport
