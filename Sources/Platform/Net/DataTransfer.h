#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Net/CurlSupport.h"
#include "Platform/Net/URLSession.h"
#include "Platform/Time/TimerQueue.h"

// One request of a session carried out by libcurl. Internal to the network layer.
namespace platform::net {

class DataTransfer;

// What a transfer needs from the session that runs it.
class TransferHost {
  public:
    // Hands a resumed transfer to the session's thread.
    virtual void start(std::shared_ptr<DataTransfer> transfer) = 0;
    // Makes the session's thread look at its transfers again at once.
    virtual void wake() = 0;
    virtual time::TimerQueue& timeoutQueue() = 0;

  protected:
    ~TransferHost() = default;
};

class DataTransfer final : public URLSessionDataTask,
                           public std::enable_shared_from_this<DataTransfer> {
  public:
    DataTransfer(std::weak_ptr<TransferHost> host, URLRequest request, DataTaskCallbacks callbacks,
                 const URLSessionConfiguration& configuration);

    void resume() override;
    void cancel() override;
    const URLRequest& originalRequest() const override { return request_; }
    std::optional<HTTPURLResponse> response() const override;
    std::int64_t countOfBytesReceived() const override { return bytesReceived_.load(); }

    // The rest runs on the session's thread.

    // Why the transfer must end early, once something asked it to.
    std::optional<URLErrorCode> stopReason() const;
    // Makes the libcurl handle for the request and arms the time-outs; none when the
    // handle cannot be made.
    CURL* open();
    // Ends the transfer: with libcurl's result, or early for the stop reason (or because it
    // could not be set up), telling the owner exactly once.
    void finish(CURLcode result);
    void finishEarly();

  private:
    static std::size_t receiveHeaderLine(char* data, std::size_t size, std::size_t count,
                                         void* context);
    static std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* context);

    // Asks the transfer to end; the first reason wins.
    void stop(URLErrorCode reason);
    void noteActivity();
    bool handleHeaderLine(std::string_view line);
    bool deliverResponse();
    void armIdleTimeout(time::Clock::Duration delay);
    void complete(const std::optional<Error>& error);

    std::weak_ptr<TransferHost> host_;
    const URLRequest request_;
    DataTaskCallbacks callbacks_;
    // "" to go direct.
    const std::string proxy_;
    const double resourceTimeout_;
    std::shared_ptr<time::Clock> clock_;

    std::atomic<bool> resumed_ = false;
    std::atomic<int> stopReason_ = 0;
    std::atomic<std::int64_t> bytesReceived_ = 0;
    std::atomic<time::Clock::TimePoint::rep> lastActivity_ = 0;

    mutable std::mutex mutex_;
    std::optional<HTTPURLResponse> response_;
    time::Timer idleTimer_;
    time::Timer resourceTimer_;
    bool completed_ = false;

    // Only the session's thread touches these.
    curl::EasyHandle handle_;
    curl::HeaderList requestHeaders_;
    int pendingStatus_ = 0;
    HTTPHeaders pendingHeaders_;
    bool responseDelivered_ = false;
};

}  // namespace platform::net
