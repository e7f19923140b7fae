#include "Platform/Net/BodySink.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "Platform/Errors/URLError.h"
#include "Platform/Files/FileError.h"
#include "Platform/System/HugePages.h"
#include "Platform/System/StandardFolders.h"

namespace platform::net {

namespace {

// The body's size is only a promise of the server's, so it is trusted for reserving only
// up to a modest amount.
constexpr std::int64_t kLargestReservation = 64 * 1024 * 1024;

// Room for `capacity` bytes of body, in memory asked for as huge pages as files read whole are:
// a body of tens of megabytes (a model's tables) would otherwise cost a page fault per 4 KiB as
// it fills, and again as it moves into a larger buffer.
void reserveBody(std::string& body, std::size_t capacity) {
    std::string larger;
    larger.reserve(capacity);
    system::adviseHugePages(larger.data(), larger.capacity());
    larger.append(body);
    body.swap(larger);
}

}  // namespace

bool MemoryBodySink::prepare(std::int64_t expectedLength) {
    body_.clear();
    if (expectedLength > 0) {
        reserveBody(body_, static_cast<std::size_t>(std::min(expectedLength, kLargestReservation)));
    }
    return true;
}

bool MemoryBodySink::append(std::string_view chunk) {
    if (chunk.size() > body_.capacity() - body_.size()) {
        reserveBody(body_, std::max(2 * body_.capacity(), body_.size() + chunk.size()));
    }
    body_.append(chunk);
    return true;
}

TemporaryFileBodySink::TemporaryFileBodySink() {
    std::string pattern = (system::temporaryDirectory() / "download-XXXXXX").string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        const auto cause =
            files::fileError({errno, std::generic_category()}, pattern, files::FileAccess::writing);
        throw urlError(URLErrorCode::cannotCreateFile, std::nullopt,
                       std::make_shared<Error>(cause));
    }
    ::close(descriptor);
    fileGuard_.emplace(pattern);
    file_.emplace(files::FileHandle::forWriting(fileGuard_->path()));
}

TemporaryFileBodySink::~TemporaryFileBodySink() = default;

bool TemporaryFileBodySink::prepare(std::int64_t) {
    return attempt([this] {
        // The file is new and usually still empty. Cutting an empty file would make closing it
        // on ext4 wait while all that was written goes out to the disk, as for a replaced file.
        if (file_->seekToEnd() > 0) {
            file_->truncate(0);
        }
    });
}

bool TemporaryFileBodySink::append(std::string_view chunk) {
    return attempt([this, chunk] { file_->write(chunk); });
}

bool TemporaryFileBodySink::attempt(const std::function<void()>& fileOperation) {
    try {
        fileOperation();
        return true;
    } catch (const Error& error) {
        failure_ = std::make_exception_ptr(urlError(URLErrorCode::cannotWriteToFile, std::nullopt,
                                                    std::make_shared<Error>(error)));
        return false;
    }
}

void TemporaryFileBodySink::rethrowFailure() const {
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

std::filesystem::path TemporaryFileBodySink::keep() {
    file_->close();
    fileGuard_->keep();
    return fileGuard_->path();
}

}  // namespace platform::net
