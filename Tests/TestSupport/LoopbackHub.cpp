/*
 * Answers loopback HTTP GET requests with folder listings and file contents, and spoils chosen
 * answers with injected faults. A request is logged first, then the pending fault for its path is
 * taken, and the path decides between a listing, a file and a 404. Status and HTML faults replace
 * the answer outright, while the other kinds travel down to sendBody, where listings and files
 * meet and the body or headers are altered. Bodies are streamed by a producer that the server
 * calls after the handler has returned, so it owns or shares what it reads. The request log, fault
 * queue and page size are shared between server threads and the test's own calls, and mutex_
 * guards them.
 */
#include "TestSupport/LoopbackHub.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "Platform/Coding/JSON.h"
#include "Platform/Text/NumberParsing.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Serves both as the size of the file read buffer and as the cap on one write, so a read cannot
// run past the buffer.
constexpr std::size_t kChunkSize = 1 << 20;

constexpr std::string_view kHTMLPage =
    "<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>\n"
    "<body><h1>The model hub is having a moment.</h1></body></html>\n";

// Both ends are inclusive offsets, so the length is last - first + 1 and a one-byte range has
// first equal to last.
struct Range {
    std::uint64_t first;
    std::uint64_t last;
};

// The three outcomes lead answerFile to a 200 with the whole file, a 206 with a part, and a 416.
enum class RangeRequest { none, satisfiable, unsatisfiable };

std::optional<std::uint64_t> number(std::string_view text) {
    return platform::text::wholeNumber<std::uint64_t>(text);
}

// A single "bytes=" range of a file of `size` bytes. Several ranges are ignored, as HTTP
// allows. (A header the HTTP library cannot parse at all it answers with 416 itself, before
// the hub sees the request.)
std::pair<RangeRequest, Range> parseRange(std::string_view header, std::uint64_t size) {
    if (!header.starts_with("bytes=") || header.find(',') != std::string_view::npos) {
        return {RangeRequest::none, {}};
    }
    const auto bounds = header.substr(6);
    const auto dash = bounds.find('-');
    if (dash == std::string_view::npos) {
        return {RangeRequest::none, {}};
    }
    // The text on either side of the dash may be missing: "100-199" gives both numbers, "100-" the
    // first alone, and "-500" the last alone, which then counts bytes from the end.
    const auto first = number(bounds.substr(0, dash));
    const auto last = number(bounds.substr(dash + 1));
    if (!first) {
        if (!last) {
            return {RangeRequest::none, {}};
        }
        // A suffix of zero bytes, or one of an empty file, selects nothing. Leaving here also
        // keeps size - 1 below from wrapping around.
        if (*last == 0 || size == 0) {
            return {RangeRequest::unsatisfiable, {}};
        }
        // A suffix longer than the file means the whole file: "-500" of 200 bytes gives 0 to 199,
        // while "-50" gives 150 to 199.
        return {RangeRequest::satisfiable, {size - std::min(*last, size), size - 1}};
    }
    // A reversed range such as "5-2" is malformed rather than out of bounds, so it is ignored and
    // the whole file is sent.
    if (last && *last < *first) {
        return {RangeRequest::none, {}};
    }
    // An empty file always ends here, since first is at least 0, so size - 1 in the next step
    // cannot wrap.
    if (*first >= size) {
        return {RangeRequest::unsatisfiable, {}};
    }
    // An end beyond the file is cut to its last byte: "100-999" of 200 bytes gives 100 to 199, the
    // same as "100-".
    return {RangeRequest::satisfiable, {*first, std::min(last.value_or(size - 1), size - 1)}};
}

// Owns one descriptor. Copying is deleted because two owners would close the same number twice;
// the streaming code shares it through a shared_ptr instead.
struct OpenFile {
    explicit OpenFile(const fs::path& path)
        : descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (descriptor < 0) {
            throw std::runtime_error("cannot open " + path.string());
        }
    }
    ~OpenFile() { ::close(descriptor); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int descriptor;
};

void answerText(ServerResponse& response, int status, std::string_view text) {
    response.status = status;
    response.setBody(std::string(text), "text/plain; charset=utf-8");
}

}  // namespace

// One catch-all pattern sends GET requests to handle, which does the routing itself. The handler
// keeps a pointer to this hub, so the hub must stay at its address.
LoopbackHub::LoopbackHub(fs::path root) : folder_(std::move(root)) {
    server_.get(".*", [this](const ServedRequest& request, ServerResponse& response) {
        handle(request, response);
    });
}

// This body runs before the members are destroyed, so the gate is closed by the time the server's
// destructor waits.
LoopbackHub::~LoopbackHub() {
    // Stalled responses hold server threads that the server's shutdown waits for.
    stalls_.close();
}

std::string LoopbackHub::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(server_.port());
}

std::string LoopbackHub::resolvePath(std::string_view repo, std::string_view revision,
                                     std::string_view filePath) {
    return "/" + std::string(repo) + "/resolve/" + std::string(revision) + "/" +
           std::string(filePath);
}

// Builds the form that answerListing takes apart, which also uses it to write the link to the next
// page.
std::string LoopbackHub::treePath(std::string_view repo, std::string_view revision,
                                  std::string_view folder) {
    std::string path = "/api/models/" + std::string(repo) + "/tree/" + std::string(revision);
    if (!folder.empty()) {
        path += "/" + std::string(folder);
    }
    return path;
}

void LoopbackHub::setPageSize(std::optional<std::size_t> entries) {
    std::lock_guard lock(mutex_);
    pageSize_ = entries;
}

void LoopbackHub::injectFault(std::string path, HubFault fault, int times) {
    std::lock_guard lock(mutex_);
    faults_.push_back({std::move(path), std::move(fault), times});
}

std::vector<LoopbackHub::Request> LoopbackHub::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<LoopbackHub::Request> LoopbackHub::requests(std::string_view path) const {
    std::vector<Request> matching;
    std::lock_guard lock(mutex_);
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(matching),
                 [path](const Request& request) { return request.path == path; });
    return matching;
}

void LoopbackHub::record(const ServedRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back({.method = request.method,
                         .path = request.path,
                         .query = request.query,
                         .headers = request.headers});
}

// Takes the oldest pending fault for the path and uses up one of its turns. With faults A (twice)
// and B (once) queued for a path, three requests get A, A and B.
std::optional<HubFault> LoopbackHub::takeFault(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto pending =
        std::find_if(faults_.begin(), faults_.end(),
                     [&path](const PendingFault& entry) { return entry.path == path; });
    if (pending == faults_.end()) {
        return std::nullopt;
    }
    // Copied before the entry may be erased, which would leave the iterator dangling.
    HubFault fault = pending->fault;
    if (--pending->remaining <= 0) {
        faults_.erase(pending);
    }
    return fault;
}

void LoopbackHub::handle(const ServedRequest& request, ServerResponse& response) {
    record(request);

    // The turn is spent here, before routing, so a fault meant for sendBody is used up even if the
    // request ends in a 404 or 416.
    const auto fault = takeFault(request.path);
    if (fault && fault->kind == HubFault::Kind::status) {
        if (fault->retryAfter) {
            response.headers.set("Retry-After", *fault->retryAfter);
        }
        answerText(response, fault->status, "Status " + std::to_string(fault->status));
        return;
    }
    // The status is 200 although the page speaks of a 503, so a client can notice the problem from
    // the content type or body, not from the status.
    if (fault && fault->kind == HubFault::Kind::htmlBody) {
        response.status = 200;
        response.setBody(std::string(kHTMLPage), "text/html; charset=utf-8");
        return;
    }
    // Listings are tested first, so a listed folder whose path contains "/resolve/" is not
    // mistaken for a file request.
    if (request.path.starts_with("/api/models/") &&
        request.path.find("/tree/") != std::string::npos) {
        answerListing(request, response, fault);
    } else if (request.path.find("/resolve/") != std::string::npos) {
        answerFile(request, response, fault);
    } else {
        answerText(response, 404, "Not found");
    }
}

void LoopbackHub::answerListing(const ServedRequest& request, ServerResponse& response,
                                const std::optional<HubFault>& fault) {
    // For "/api/models/owner/name/tree/main/sub", the 12 characters of the prefix are skipped and
    // the marker is found at 22, giving the repo "owner/name", the revision "main" and the folder
    // "sub". The revision does not affect the lookup; it is kept for the next page's link.
    const std::string_view path = request.path;
    const auto treeMarker = path.find("/tree/");
    const std::string repo(path.substr(12, treeMarker - 12));
    const auto afterTree = path.substr(treeMarker + 6);
    const auto slash = afterTree.find('/');
    const std::string revision(afterTree.substr(0, slash));
    const std::string folder(slash == std::string_view::npos ? "" : afterTree.substr(slash + 1));

    const bool recursive = request.parameter("recursive") == "true";
    const auto entries =
        recursive ? folder_.recursiveListing(repo, folder) : folder_.listing(repo, folder);
    if (!entries) {
        response.status = 404;
        response.setBody(R"({"error":"Entry not found"})", "application/json");
        return;
    }
    std::size_t first = 0;
    // The cursor is the index of the page's first entry. One past the end is cut to the entry
    // count, which gives an empty page without a link; an unreadable one starts from 0.
    if (const auto cursor = request.parameter("cursor")) {
        first = std::min(number(*cursor).value_or(0), entries->size());
    }
    std::optional<std::size_t> pageSize;
    {
        std::lock_guard lock(mutex_);
        pageSize = pageSize_;
    }
    // Like the real hub, it may serve fewer entries than a query asks for.
    if (const auto limit = number(request.parameter("limit").value_or(""))) {
        pageSize = std::min(*limit, pageSize.value_or(*limit));
    }
    std::size_t end = entries->size();
    // A page holds at least one entry even for a size of 0, as otherwise the next link would carry
    // the same cursor forever. With 5 entries and a size of 2, the pages end at 2, 4 and 5.
    if (pageSize) {
        end = std::min(end, first + std::max<std::size_t>(*pageSize, 1));
    }
    platform::json::Value page = platform::json::Value::array();
    for (std::size_t index = first; index < end; ++index) {
        page.push_back((*entries)[index]);
    }
    if (end < entries->size()) {
        std::string query;
        // The old cursor is left out so that the link carries just the new one, while parameters
        // such as "recursive" and "limit" persist across pages.
        for (const auto& [name, value] : request.parameters) {
            if (name != "cursor") {
                query += name + "=" + value + "&";
            }
        }
        response.headers.set("Link", "<" + url(treePath(repo, revision, folder)) + "?" + query +
                                         "cursor=" + std::to_string(end) + ">; rel=\"next\"");
    }
    response.status = 200;
    auto body = std::make_shared<const std::string>(page.dump());
    sendBody(request, response, body, std::nullopt, 0, body->size(), "application/json", fault);
}

void LoopbackHub::answerFile(const ServedRequest& request, ServerResponse& response,
                             const std::optional<HubFault>& fault) {
    // For "/owner/name/resolve/main/dir/a.bin" the repo is "owner/name" and the file "dir/a.bin".
    // The revision is skipped, and a path with nothing after it gets a 404.
    const std::string_view path = request.path;
    const auto resolveMarker = path.find("/resolve/");
    const std::string repo(path.substr(1, resolveMarker - 1));
    const auto afterResolve = path.substr(resolveMarker + 9);
    const auto slash = afterResolve.find('/');
    const auto file = slash == std::string_view::npos
                          ? std::nullopt
                          : folder_.file(repo, std::string(afterResolve.substr(slash + 1)));
    if (!file) {
        answerText(response, 404, "Entry not found");
        return;
    }
    const std::uint64_t size = fs::file_size(*file);
    const std::string entityTag = HubRepositoryFolder::entityTag(*file);
    const std::string lastModified = HubRepositoryFolder::lastModified(*file);
    // Set before the range is examined, so 200, 206 and 416 answers all carry the validators.
    response.headers.set("ETag", entityTag);
    response.headers.set("Last-Modified", lastModified);
    response.headers.set("Accept-Ranges", "bytes");

    auto [rangeRequest, range] = std::pair(RangeRequest::none, Range{});
    if (const auto rangeHeader = request.headers.value("Range")) {
        // Without "If-Range" the file's own tag stands in, so the comparison succeeds and the
        // range applies. A validator that matches neither tag nor date leaves the request at none,
        // and the whole file goes out.
        const auto validator = request.headers.value("If-Range").value_or(entityTag);
        if (validator == entityTag || validator == lastModified) {
            std::tie(rangeRequest, range) = parseRange(*rangeHeader, size);
        }
    }
    if (rangeRequest == RangeRequest::unsatisfiable) {
        response.headers.set("Content-Range", "bytes */" + std::to_string(size));
        answerText(response, 416, "Range Not Satisfiable");
        return;
    }
    std::uint64_t offset = 0;
    std::uint64_t length = size;
    response.status = 200;
    if (rangeRequest == RangeRequest::satisfiable) {
        offset = range.first;
        length = range.last - range.first + 1;
        response.status = 206;
        response.headers.set("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                  std::to_string(range.last) + "/" +
                                                  std::to_string(size));
    }
    sendBody(request, response, nullptr, file, offset, length, "application/octet-stream", fault);
}

// Takes either an in-memory body or a file, and expects the status and usual headers to be set
// already, since faults below read or override them.
void LoopbackHub::sendBody(const ServedRequest& request, ServerResponse& response,
                           std::shared_ptr<const std::string> inMemory,
                           std::optional<fs::path> file, std::uint64_t offset, std::uint64_t length,
                           std::string contentType, const std::optional<HubFault>& fault) {
    const auto faultIs = [&fault](HubFault::Kind kind) { return fault && fault->kind == kind; };
    if (faultIs(HubFault::Kind::contentType)) {
        contentType = fault->contentType;
    }
    // The shortened answer stays consistent with itself: for "bytes 100-199/1000" cut to 40 bytes,
    // the announced length is 40 and the header becomes "bytes 100-139/1000".
    if (faultIs(HubFault::Kind::shortBody) && fault->bytes < length) {
        length = fault->bytes;
        if (response.status == 206) {
            const auto announced = response.headers.value("Content-Range").value_or("");
            const auto total = announced.substr(announced.find('/'));
            response.headers.set("Content-Range", "bytes " + std::to_string(offset) + "-" +
                                                      std::to_string(offset + length - 1) + total);
        }
    }
    // Unlike a short body, a dropped one still announces its full length: with 1000 bytes and a
    // drop after 300, the client is promised 1000 and receives 300.
    const std::uint64_t dropAfter = faultIs(HubFault::Kind::dropConnection) ? fault->bytes : length;
    const bool stalls = faultIs(HubFault::Kind::stall);

    // Opened once and shared by the producer's copies, so the descriptor stays open between chunks
    // and is closed when the last copy goes.
    std::shared_ptr<OpenFile> openFile = file ? std::make_shared<OpenFile>(*file) : nullptr;
    auto buffer = std::make_shared<std::vector<char>>(inMemory ? 0 : kChunkSize);
    response.streamBody(
        length, contentType,
        [this, inMemory, openFile, buffer, offset, dropAfter, stalls, localPort = request.localPort,
         remotePort = request.remotePort](std::size_t sent, std::size_t remaining,
                                          const BodyWriter& write) {
            // The wait comes before the first body byte and not again for later chunks. An outcome
            // other than released ends the response without a body.
            if (stalls && sent == 0 &&
                stalls_.wait(localPort, remotePort) != StallGate::Outcome::released) {
                return false;
            }
            if (sent >= dropAfter) {
                return false;
            }
            // The check above guarantees that sent is below dropAfter, so the subtraction cannot
            // wrap.
            const std::size_t chunk =
                std::min({remaining, static_cast<std::size_t>(dropAfter - sent), kChunkSize});
            if (inMemory) {
                return write(inMemory->data() + offset + sent, chunk);
            }
            // Reads at an explicit position, so no file offset has to be kept between calls. A
            // short read is fine, as the next call continues from the new sent count; an error or
            // an early end of file aborts the body.
            const auto got = ::pread(openFile->descriptor, buffer->data(), chunk,
                                     static_cast<off_t>(offset + sent));
            return got > 0 && write(buffer->data(), static_cast<std::size_t>(got));
        });

    // Applied last so that the changes win over headers set earlier, such as "ETag", "Link" or
    // "Content-Range". A change without a value just removes the header.
    if (faultIs(HubFault::Kind::headers)) {
        for (const auto& [name, value] : fault->headerChanges) {
            response.headers.remove(name);
            if (value) {
                response.headers.set(name, *value);
            }
        }
    }
}

}  // namespace testsupport
