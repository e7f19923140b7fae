/*
 * Carries one transfer from its response to a resumed promise. The response opens and positions
 * the file, each chunk is appended and reported, and completion closes the file and settles the
 * promise. Session callbacks, the watchdog and the cancelling caller share `state_` under
 * `mutex_`; progress and response callbacks, as well as task cancellation, run with the mutex
 * released. A stall or write failure is first recorded in the state and then cancels the task, so
 * that completion can report the real cause. The call to attach must come before completion, which
 * does nothing without a promise.
 */
#include "Sonavex/Shared/Download/StreamingDownloadDelegate.h"

#include <algorithm>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/Download/ContentRange.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/FileDownloader.h"
#include "Sonavex/Shared/Download/Seconds.h"

namespace sonavex {

namespace {

// The complete length of a well-formed "Content-Range" value, when it names one.
std::optional<std::int64_t> contentRangeTotal(std::string_view value) {
    const auto parsed = parseContentRange(value);
    return parsed ? parsed->complete : std::nullopt;
}

// The first byte position of a well-formed "Content-Range" value, when it names a range.
std::optional<std::int64_t> contentRangeStart(std::string_view value) {
    const auto parsed = parseContentRange(value);
    return parsed ? parsed->first : std::nullopt;
}

}  // namespace

StreamingDownloadDelegate::StreamingDownloadDelegate(std::filesystem::path destination,
                                                     std::int64_t resumeOffset, std::string path,
                                                     std::int64_t minStallBytes, double stallWindow,
                                                     LiveBytesCallback onProgress,
                                                     ResponseCallback onResponse)
    : destination_(std::move(destination)),
      resumeOffset_(resumeOffset),
      path_(std::move(path)),
      minStallBytes_(minStallBytes),
      stallWindow_(stallWindow),
      onProgress_(std::move(onProgress)),
      onResponse_(std::move(onResponse)) {}

platform::time::TimerQueue& StreamingDownloadDelegate::watchdogQueue() {
    // One static queue serves all delegates, so a check should stay short: a slow one delays the
    // checks of other downloads.
    static platform::time::TimerQueue queue("com.sonavex.download.stall-watchdog");
    return queue;
}

platform::net::DataTaskCallbacks StreamingDownloadDelegate::callbacks() {
    // Each callback holds a shared reference, so the delegate lives as long as the session keeps
    // any of them. shared_from_this needs the object to be owned by a shared_ptr already.
    return {.didReceiveResponse =
                [self = shared_from_this()](const platform::net::HTTPURLResponse& response) {
                    return self->didReceiveResponse(response);
                },
            .didReceiveData = [self = shared_from_this()](
                                  std::string_view chunk) { self->didReceiveData(chunk); },
            .didComplete =
                [self = shared_from_this()](const std::optional<platform::Error>& error) {
                    self->didComplete(error);
                }};
}

void StreamingDownloadDelegate::attach(std::promise<platform::net::HTTPURLResponse> continuation,
                                       std::shared_ptr<platform::net::URLSessionDataTask> task) {
    {
        std::unique_lock lock(mutex_);
        // The caller may cancel before there is a task to cancel; that call leaves just the flag,
        // which is honoured here. Marking the state finished makes a later completion return
        // early, and the promise was not stored, so it cannot be resumed twice.
        if (state_.cancelled) {
            state_.finished = true;
            lock.unlock();
            task->cancel();
            continuation.set_exception(
                std::make_exception_ptr(platform::concurrency::CancellationError()));
            return;
        }
        state_.continuation = std::move(continuation);
        state_.task = std::move(task);
    }
    if (minStallBytes_ >= 1 && stallWindow_ > 0) {
        startWatchdog();
    }
}

void StreamingDownloadDelegate::startWatchdog() {
    // A repeating timer needs an interval of at least one tick of the clock.
    const auto window = std::max(clockDuration(stallWindow_), platform::time::Clock::Duration(1));
    // The timer holds a weak reference, so that a repeating check does not keep a finished
    // delegate alive; a check that fires after its end finds nothing to lock.
    auto timer = watchdogQueue().schedule(
        window, window, [weak = std::weak_ptr<StreamingDownloadDelegate>(shared_from_this())] {
            if (const auto self = weak.lock()) {
                self->checkStall();
            }
        });
    std::lock_guard lock(mutex_);
    // The transfer may have completed since attach released the mutex. Completion then cancelled a
    // watchdog that was not stored yet, so the new timer has to be stopped here or it would go on
    // firing.
    if (state_.finished) {
        timer.cancel();
        return;
    }
    state_.watchdog = std::move(timer);
}

void StreamingDownloadDelegate::cancel() {
    std::shared_ptr<platform::net::URLSessionDataTask> task;
    {
        std::lock_guard lock(mutex_);
        state_.cancelled = true;
        // The task is copied out and cancelled after the lock ends, because a completion that ran
        // inside the cancel call would need the same mutex. Before attach and after completion
        // there is no task, and only the flag is set.
        task = state_.task;
    }
    if (task) {
        task->cancel();
    }
}

void StreamingDownloadDelegate::checkStall() {
    std::shared_ptr<platform::net::URLSessionDataTask> task;
    {
        std::lock_guard lock(mutex_);
        if (state_.finished || state_.stalled || !state_.task) {
            return;
        }
        // Each check compares with the count at the previous one and then moves the mark. With a
        // minimum of 1000, going from 5000 to 6200 bytes passes, and going on to 6500 adds 300 and
        // counts as a stall.
        const std::int64_t delta = state_.bytesWritten - state_.bytesAtWindowStart;
        state_.bytesAtWindowStart = state_.bytesWritten;
        if (delta >= minStallBytes_) {
            return;
        }
        // Set before the task is cancelled, so that completion reports a stall rather than a plain
        // cancellation, and later checks return early.
        state_.stalled = true;
        task = state_.task;
    }
    FileDownloader::logger().warning(
        "Download of " + path_ + " stalled (<" + std::to_string(minStallBytes_) + " bytes in " +
        std::to_string(wholeSeconds(stallWindow_)) + "s); cancelling for retry.");
    task->cancel();
}

platform::net::ResponseDisposition StreamingDownloadDelegate::didReceiveResponse(
    const platform::net::HTTPURLResponse& response) {
    // Runs for error statuses too, ahead of any work on the file.
    if (onResponse_) {
        onResponse_(response);
    }
    if (!response.isSuccess()) {
        // The body of an error status is dropped; the attempt judges the status.
        return platform::net::ResponseDisposition::allow;
    }
    try {
        // openDestination locks the mutex itself, and a std::mutex cannot be locked twice by one
        // thread, so the lock below is taken only after it returns.
        const std::int64_t base = openDestination(response);
        std::int64_t total = -1;
        // The header's complete length comes first. For "bytes 100-999/1000" the total is 1000;
        // when the complete length is "*", the offset 100 plus a body of 900 gives the same. With
        // neither known it stays -1.
        if (const auto range = response.value("Content-Range");
            range && contentRangeTotal(*range)) {
            total = *contentRangeTotal(*range);
        } else if (const auto length = response.expectedContentLength(); length >= 0) {
            total = base + length;
        }
        std::lock_guard lock(mutex_);
        state_.bytesWritten = base;
        state_.expectedTotal = total;
        return platform::net::ResponseDisposition::allow;
    } catch (...) {
        std::lock_guard lock(mutex_);
        state_.writeError = std::current_exception();
        return platform::net::ResponseDisposition::cancel;
    }
}

std::int64_t StreamingDownloadDelegate::openDestination(
    const platform::net::HTTPURLResponse& response) {
    if (!platform::files::fileExists(destination_)) {
        platform::files::createFile(destination_);
    }
    auto handle = platform::files::FileHandle::forWriting(destination_);
    std::int64_t base = 0;
    if (response.statusCode == 206) {
        // Appending is only sound when the answer continues the file exactly where it ends;
        // anything else would splice foreign bytes into it. Such a file is emptied and the
        // attempt fails as retryable, so that the next one fetches the whole file.
        const auto range = response.value("Content-Range");
        const auto start = range ? contentRangeStart(*range) : std::nullopt;
        const auto end = static_cast<std::int64_t>(handle.seekToEnd());
        // An absent or malformed header leaves `start` empty, which compares unequal to any
        // offset. With a resume offset of 500, both the range start and the file's end must be
        // 500.
        if (start != resumeOffset_ || end != resumeOffset_) {
            handle.truncate(0);
            throw DownloadError::invalidArtifact(
                path_, "resumed answer does not continue the partial file at byte " +
                           std::to_string(resumeOffset_) +
                           " (Content-Range: " + range.value_or("none") + ")");
        }
        // seekToEnd has left the handle at this offset, so the first chunk lands right behind the
        // kept bytes.
        base = resumeOffset_;
    } else if (handle.seekToEnd() > 0) {
        // Only a file with bytes in it is emptied: on ext4, cutting even an empty file marks it
        // as being replaced, and closing it then waits while every page written since goes
        // out to the disk, which would hold up the end of every fresh download.
        handle.truncate(0);
    }
    std::lock_guard lock(mutex_);
    // Stored only once the file is ready. If anything above throws, the state has no handle and no
    // chunk can be written.
    state_.handle = std::move(handle);
    return base;
}

void StreamingDownloadDelegate::didReceiveData(std::string_view chunk) {
    std::optional<std::pair<std::int64_t, std::int64_t>> progress;
    bool failed = false;
    {
        std::lock_guard lock(mutex_);
        // Without a handle, as for an error status, the chunk is dropped without being counted as
        // a failure.
        if (state_.handle && !state_.writeError) {
            try {
                state_.handle->write(chunk);
                state_.bytesWritten += static_cast<std::int64_t>(chunk.size());
                // The numbers are copied under the lock and reported after it, so a progress
                // callback may call cancel without deadlock.
                progress.emplace(state_.bytesWritten, state_.expectedTotal);
            } catch (...) {
                state_.writeError = std::current_exception();
            }
        }
        failed = state_.writeError != nullptr;
    }
    if (progress) {
        if (onProgress_) {
            onProgress_(progress->first, progress->second);
        }
        return;
    }
    // Reached for the chunk whose write failed and for later ones; cancel takes the mutex, so it
    // has to wait until the block above has ended.
    if (failed) {
        cancel();
    }
}

void StreamingDownloadDelegate::didComplete(const std::optional<platform::Error>& error) {
    std::optional<std::promise<platform::net::HTTPURLResponse>> continuation;
    std::shared_ptr<platform::net::URLSessionDataTask> task;
    std::exception_ptr writeError;
    bool stalled = false;
    {
        std::lock_guard lock(mutex_);
        // Comes before the early return, so that the timer stops on every completion.
        state_.watchdog.cancel();
        if (state_.finished || !state_.continuation) {
            return;
        }
        state_.finished = true;
        continuation = std::move(state_.continuation);
        // Moving from an optional leaves it engaged, so it is reset explicitly; otherwise the
        // check above would still see a promise.
        state_.continuation.reset();
        task = std::move(state_.task);
        state_.task.reset();
        if (state_.handle) {
            try {
                state_.handle->close();
            } catch (...) {
                // Every write was checked as it happened.
            }
            // The file is closed before the promise is resumed, so the waiting side does not meet
            // a handle that is still open for writing.
            state_.handle.reset();
        }
        writeError = state_.writeError;
        stalled = state_.stalled;
    }
    // The order matters: a stall or write error cancels the task, and the error passed in may be
    // no more than that cancellation. The recorded cause therefore goes first. An error status
    // with no transfer error arrives as a normal response.
    if (stalled) {
        continuation->set_exception(
            std::make_exception_ptr(DownloadError::stalled(path_, stallWindow_)));
    } else if (writeError) {
        continuation->set_exception(writeError);
    } else if (error) {
        continuation->set_exception(std::make_exception_ptr(*error));
    } else if (auto response = task ? task->response() : std::nullopt) {
        continuation->set_value(*std::move(response));
    } else {
        continuation->set_exception(std::make_exception_ptr(DownloadError::invalidResponse()));
    }
}

}  // namespace sonavex
