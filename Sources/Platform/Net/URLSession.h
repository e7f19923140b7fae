#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Errors/Error.h"
#include "Platform/Net/HTTPURLResponse.h"
#include "Platform/Net/URLRequest.h"
#include "Platform/Net/URLSessionConfiguration.h"

namespace platform::net {

class BodySink;

// How a data task goes on after its response arrived.
enum class ResponseDisposition { allow, cancel };

// What a data task tells its owner. The session calls these one at a time, on its own
// delegate thread, in this order: the response once (before any body), each chunk of the
// body, then the completion exactly once. Any of them may be left empty. They must not
// throw: a callback that does cancels its task, and what it threw is lost.
struct DataTaskCallbacks {
    // The final response (redirects are followed first). Cancelling here ends the task
    // with URLErrorCode::cancelled before any body is delivered.
    std::function<ResponseDisposition(const HTTPURLResponse&)> didReceiveResponse;
    // A chunk of the body; the bytes are valid only during the call.
    std::function<void(std::string_view chunk)> didReceiveData;
    // The end: no error when the whole body arrived, else a URL error (see URLSession).
    std::function<void(const std::optional<Error>& error)> didComplete;
};

// One request of a session, streamed through its callbacks.
class URLSessionDataTask {
  public:
    virtual ~URLSessionDataTask() = default;

    // Starts the request; later calls do nothing.
    virtual void resume() = 0;
    // Ends the request from any thread, also while it waits on a slow server. The task
    // completes with URLErrorCode::cancelled unless it has already completed. A task
    // cancelled before resume() completes as soon as it is resumed.
    virtual void cancel() = 0;

    virtual const URLRequest& originalRequest() const = 0;
    // The final response once it has arrived.
    virtual std::optional<HTTPURLResponse> response() const = 0;
    virtual std::int64_t countOfBytesReceived() const = 0;
};

// Sends requests over HTTP and HTTPS.
//
// - Redirects are followed. An "Authorization" header goes only to the host (and port and
//   scheme) of the original request, never on to another host a redirect names.
// - Failures are URL errors: cannotFindHost, cannotConnectToHost, timedOut,
//   networkConnectionLost (the connection closed before the announced body was
//   complete), secureConnectionFailed, httpTooManyRedirects, unsupportedURL,
//   badServerResponse, cancelled, and so on. An HTTP status is never a failure here.
// - Time-outs are measured on the clock that was current when the session was made.
//
// Destroying a session cancels what still runs and waits until its callbacks have
// returned (when that happens inside one of its callbacks, it returns at once instead).
class URLSession {
  public:
    explicit URLSession(URLSessionConfiguration configuration = {});
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // The process-wide session with the default configuration.
    static URLSession& shared();

    const URLSessionConfiguration& configuration() const;

    // A task for the request; it starts with resume(). Fails with std::logic_error once
    // the session has been invalidated.
    std::shared_ptr<URLSessionDataTask> dataTask(URLRequest request, DataTaskCallbacks callbacks);

    // Sends the request and waits for the whole body and the response. When the task
    // running on this thread is cancelled, the request is cancelled and the call throws
    // the URL error cancelled. Throws the URL error of any other failure.
    std::pair<std::string, HTTPURLResponse> data(const URLRequest& request);
    // The same for a plain request with the configuration's time-out.
    std::pair<std::string, HTTPURLResponse> data(const URL& url);

    // Like data(), but the body goes to a new file in the system's temporary folder, which
    // then belongs to the caller (to move into place or delete). Nothing is left behind on
    // failure.
    std::pair<std::filesystem::path, HTTPURLResponse> download(const URLRequest& request);
    std::pair<std::filesystem::path, HTTPURLResponse> download(const URL& url);

    // Lets running tasks finish and refuses new ones.
    void finishTasksAndInvalidate();
    // Cancels running tasks and refuses new ones.
    void invalidateAndCancel();

  private:
    class Core;
    HTTPURLResponse runToCompletion(const URLRequest& request, BodySink& sink);

    std::shared_ptr<Core> core_;
};

}  // namespace platform::net
