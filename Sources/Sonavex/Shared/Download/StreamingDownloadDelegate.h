#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Files/FileHandle.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Time/TimerQueue.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The data delegate of one transfer of the file downloader: writes a 200-class body to the
// partial file chunk by chunk, appending a resumed (206) body, and runs the stall watchdog.
// Lives for one attempt; make it with std::make_shared.
class StreamingDownloadDelegate : public std::enable_shared_from_this<StreamingDownloadDelegate> {
  public:
    using ResponseCallback = std::function<void(const platform::net::HTTPURLResponse&)>;

    // `resumeOffset`: bytes already in `destination` when the request was made (0 for a fresh
    // start). `path`: the file's path in the repository, for messages. No watchdog runs when
    // `minStallBytes` is below 1 or `stallWindow` (seconds) is 0 or less.
    StreamingDownloadDelegate(std::filesystem::path destination, std::int64_t resumeOffset,
                              std::string path, std::int64_t minStallBytes, double stallWindow,
                              LiveBytesCallback onProgress, ResponseCallback onResponse);

    // The serial queue, on the current clock of its first use, that runs the stall checks of
    // every download.
    static platform::time::TimerQueue& watchdogQueue();

    // The session callbacks that drive this delegate.
    platform::net::DataTaskCallbacks callbacks();

    // Gives the delegate the continuation to resume exactly once with the response or the
    // failure, and the data task; starts the watchdog. Resumes at once with a cancellation when
    // the caller has already cancelled.
    void attach(std::promise<platform::net::HTTPURLResponse> continuation,
                std::shared_ptr<platform::net::URLSessionDataTask> task);

    // Cancels the transfer: the caller's task was cancelled, or the file could not be written.
    void cancel();

    // One stall check, run by the watchdog: cancels the transfer when fewer than
    // `minStallBytes` arrived since the last check.
    void checkStall();

  private:
    struct State {
        std::optional<std::promise<platform::net::HTTPURLResponse>> continuation;
        std::shared_ptr<platform::net::URLSessionDataTask> task;
        // Writing handle on the destination; opened only for a 200-class response.
        std::optional<platform::files::FileHandle> handle;
        // Length of the partial file so far, the resumed part included.
        std::int64_t bytesWritten = 0;
        // Full length of the file; -1 when unknown.
        std::int64_t expectedTotal = -1;
        // The first failure that ended the transfer from this side: opening, positioning or
        // writing the file, or a resumed answer that does not continue the file.
        std::exception_ptr writeError;
        // The continuation has been resumed.
        bool finished = false;
        platform::time::Timer watchdog;
        std::int64_t bytesAtWindowStart = 0;
        // The watchdog cancelled the request.
        bool stalled = false;
        // The request was cancelled by the caller or after a write failure.
        bool cancelled = false;
    };

    platform::net::ResponseDisposition didReceiveResponse(
        const platform::net::HTTPURLResponse& response);
    void didReceiveData(std::string_view chunk);
    void didComplete(const std::optional<platform::Error>& error);

    // Opens the destination for the body of a 200-class response and returns the offset the
    // body starts at.
    std::int64_t openDestination(const platform::net::HTTPURLResponse& response);
    void startWatchdog();

    const std::filesystem::path destination_;
    const std::int64_t resumeOffset_;
    const std::string path_;
    const std::int64_t minStallBytes_;
    const double stallWindow_;
    const LiveBytesCallback onProgress_;
    const ResponseCallback onResponse_;

    std::mutex mutex_;
    State state_;
};

}  // namespace sonavex
