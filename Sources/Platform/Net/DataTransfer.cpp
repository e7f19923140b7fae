/*
 * Runs one HTTP request on a libcurl easy handle, from resume to its completion callback. The host
 * takes the transfer from resume, open sets up the handle and timers, and libcurl then feeds
 * header lines and body chunks to the static receive functions, which pass them to the caller's
 * callbacks. A stop is just a recorded reason: the first one wins, the host is woken, and the
 * receive functions refuse further data when they see it. Both finish and finishEarly end in
 * complete, which cancels the timers, releases the handle and reports the outcome.
 */
#include "Platform/Net/DataTransfer.h"

#include <algorithm>
#include <utility>

#include "Platform/Net/ProxySelection.h"
#include "Platform/Text/Trimming.h"

namespace platform::net {

namespace {

// Large reads keep a fast transfer to few callbacks (libcurl's default is 16 KiB).
constexpr long kReceiveBufferSize = 512 * 1024;
// A longer chain fails in libcurl and is reported as httpTooManyRedirects.
constexpr long kMaximumRedirects = 20;

time::Clock::Duration seconds(double value) {
    // Beyond a century a time-out means "never"; capping it keeps the conversion in range.
    constexpr double kCentury = 100.0 * 365 * 24 * 60 * 60;
    return std::chrono::duration_cast<time::Clock::Duration>(
        std::chrono::duration<double>(std::min(value, kCentury)));
}

}  // namespace

// The proxy is chosen from request_, as the parameter has been moved from by then, so request_ has
// to be declared before proxy_ in the class.
DataTransfer::DataTransfer(std::weak_ptr<TransferHost> host, URLRequest request,
                           DataTaskCallbacks callbacks,
                           const URLSessionConfiguration& configuration)
    : host_(std::move(host)),
      request_(std::move(request)),
      callbacks_(std::move(callbacks)),
      proxy_(proxyFor(request_.url, configuration.connectionProxyDictionary)),
      resourceTimeout_(configuration.timeoutIntervalForResource) {}

void DataTransfer::resume() {
    // The exchange lets one call through, even if two threads resume at once.
    if (resumed_.exchange(true)) {
        return;
    }
    if (const auto host = host_.lock()) {
        host->start(shared_from_this());
        return;
    }
    // Its session is gone, so nothing would ever run it: it ends here, as cancelled.
    stop(URLErrorCode::cancelled);
    finishEarly();
}

// This only asks for the end; it does not run didComplete itself.
void DataTransfer::cancel() {
    stop(URLErrorCode::cancelled);
}

std::optional<HTTPURLResponse> DataTransfer::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

std::optional<URLErrorCode> DataTransfer::stopReason() const {
    const int reason = stopReason_.load();
    // Zero means that no stop was asked for, so an error code of value 0 could not serve as a
    // reason.
    return reason == 0 ? std::nullopt : std::optional(static_cast<URLErrorCode>(reason));
}

void DataTransfer::stop(URLErrorCode reason) {
    int none = 0;
    // The swap succeeds only from zero. If a time-out is recorded and a cancel follows, the cancel
    // changes nothing and the transfer is reported as timed out.
    if (!stopReason_.compare_exchange_strong(none, static_cast<int>(reason))) {
        return;
    }
    // A stalled transfer gets no data callback in which to notice the reason, so the host has to
    // be woken.
    if (const auto host = host_.lock()) {
        host->wake();
    }
}

// On failure a reason is recorded before null is returned, so that finishEarly has something to
// report.
CURL* DataTransfer::open() {
    const auto host = host_.lock();
    handle_.reset(curl_easy_init());
    if (!host || !handle_) {
        stop(URLErrorCode::unknown);
        return nullptr;
    }
    CURL* easy = handle_.get();
    // libcurl copies string options, so the temporary string may go once the call returns.
    curl_easy_setopt(easy, CURLOPT_URL, request_.url.absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed; libcurl sends a custom "Authorization" header only to the
    // host, port and scheme of the original request (CURLOPT_UNRESTRICTED_AUTH stays off).
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaximumRedirects);
    // Keeps libcurl from using signals for time-outs, which does not suit a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    // An empty proxy also keeps libcurl from taking one from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy_.c_str());
    // Without this, a proxy's answer to CONNECT would reach receiveHeaderLine, and its 200 status
    // would be taken for the final response.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DataTransfer::receiveHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DataTransfer::receiveBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    for (const auto& [name, value] : request_.headers.fields()) {
        // "Name;" is libcurl's way of sending a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // On failure the old list is left as it was and stays owned by requestHeaders_.
        curl_slist* appended = curl_slist_append(requestHeaders_.get(), line.c_str());
        if (appended == nullptr) {
            stop(URLErrorCode::unknown);
            return nullptr;
        }
        // The returned head is the same pointer for each header after the first. Without the
        // release, reset would free the very list it is being given.
        requestHeaders_.release();
        requestHeaders_.reset(appended);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders_.get());

    auto& queue = host->timeoutQueue();
    clock_ = queue.clock();
    // The idle time is measured from here. It needs clock_, set just above, and has to come before
    // the idle timer is armed.
    noteActivity();
    std::lock_guard lock(mutex_);
    if (request_.timeoutInterval > 0) {
        armIdleTimeout(seconds(request_.timeoutInterval));
    }
    if (resourceTimeout_ > 0) {
        // Unlike the idle timer, this one is not extended by activity. The weak pointer keeps a
        // pending timer from holding the transfer alive.
        resourceTimer_ =
            queue.schedule(seconds(resourceTimeout_), std::nullopt, [weak = weak_from_this()] {
                if (const auto transfer = weak.lock()) {
                    transfer->stop(URLErrorCode::timedOut);
                }
            });
    }
    return easy;
}

// Called with mutex_ held, which guards idleTimer_. Activity does not move the timer; when it
// fires, it works out the idle time and waits for the rest. With a limit of 60 s and the last data
// at 45 s, it fires at 60 s, finds 15 s idle and waits 45 s more, until 105 s.
void DataTransfer::armIdleTimeout(time::Clock::Duration delay) {
    const auto host = host_.lock();
    if (!host) {
        return;
    }
    idleTimer_ = host->timeoutQueue().schedule(delay, std::nullopt, [weak = weak_from_this()] {
        const auto transfer = weak.lock();
        if (!transfer) {
            return;
        }
        const auto idleLimit = seconds(transfer->request_.timeoutInterval);
        const auto lastActivity = time::Clock::TimePoint(
            time::Clock::TimePoint::duration(transfer->lastActivity_.load()));
        const auto idle = transfer->clock_->now() - lastActivity;
        if (idle >= idleLimit) {
            transfer->stop(URLErrorCode::timedOut);
            return;
        }
        std::lock_guard lock(transfer->mutex_);
        // complete sets this flag and cancels the timers under the same mutex, so a finished
        // transfer cannot be given a new timer.
        if (!transfer->completed_) {
            transfer->armIdleTimeout(idleLimit - idle);
        }
    });
}

void DataTransfer::noteActivity() {
    lastActivity_.store(clock_->now().time_since_epoch().count());
}

std::size_t DataTransfer::receiveHeaderLine(char* data, std::size_t size, std::size_t count,
                                            void* context) {
    auto* transfer = static_cast<DataTransfer*>(context);
    const std::size_t length = size * count;
    // Nothing may be thrown through libcurl.
    try {
        transfer->noteActivity();
        // Returning a count other than the line's length makes libcurl abort the transfer.
        if (transfer->stopReason() || !transfer->handleHeaderLine(std::string_view(data, length))) {
            return 0;
        }
        return length;
    } catch (...) {
        transfer->stop(URLErrorCode::cancelled);
        return 0;
    }
}

bool DataTransfer::handleHeaderLine(std::string_view line) {
    if (responseDelivered_) {
        return true;  // trailers after a chunked body
    }
    if (const auto status = statusLineCode(line)) {
        // Each status line starts a new head and drops the fields of the one before. For a 302
        // with a "Location" followed by a 200, the blank line after the 302 is passed over and
        // just the 200's fields are delivered.
        pendingStatus_ = *status;
        pendingHeaders_ = HTTPHeaders();
        return true;
    }
    if (auto field = headerFieldLine(line)) {
        pendingHeaders_.add(std::move(field->first), std::move(field->second));
        return true;
    }
    if (!platform::text::trimmingCharacters(line, " \t\r\n").empty()) {
        return true;  // neither a field nor the end of the head
    }
    // The end of one response's headers. Informational responses and redirects that libcurl
    // follows (any 3xx with a "Location") are not the final response.
    const bool informational = pendingStatus_ >= 100 && pendingStatus_ < 200;
    // A 304, or another 3xx without a "Location", is a final response and is delivered.
    const bool followed =
        pendingStatus_ >= 300 && pendingStatus_ < 400 && pendingHeaders_.contains("Location");
    if (informational || followed) {
        return true;
    }
    return deliverResponse();
}

bool DataTransfer::deliverResponse() {
    // Set first, so that later header lines count as trailers and receiveBody does not deliver the
    // response again.
    responseDelivered_ = true;
    char* effective = nullptr;
    curl_easy_getinfo(handle_.get(), CURLINFO_EFFECTIVE_URL, &effective);
    auto finalURL = effective != nullptr ? URL::parse(effective) : std::nullopt;
    HTTPURLResponse response{finalURL.value_or(request_.url), pendingStatus_,
                             std::move(pendingHeaders_)};
    {
        // The lock covers just the store, because the callback below may call response(), which
        // takes the same mutex.
        std::lock_guard lock(mutex_);
        response_ = response;
    }
    if (callbacks_.didReceiveResponse &&
        callbacks_.didReceiveResponse(response) == ResponseDisposition::cancel) {
        stop(URLErrorCode::cancelled);
    }
    return !stopReason();
}

std::size_t DataTransfer::receiveBody(char* data, std::size_t size, std::size_t count,
                                      void* context) {
    auto* transfer = static_cast<DataTransfer*>(context);
    const std::size_t length = size * count;
    try {
        transfer->noteActivity();
        // If body data comes before the response was delivered, the response goes out first, so
        // didReceiveData follows didReceiveResponse.
        if (transfer->stopReason() ||
            (!transfer->responseDelivered_ && !transfer->deliverResponse())) {
            return CURL_WRITEFUNC_ERROR;
        }
        transfer->bytesReceived_.fetch_add(static_cast<std::int64_t>(length));
        if (transfer->callbacks_.didReceiveData) {
            transfer->callbacks_.didReceiveData(std::string_view(data, length));
        }
        // The callback may have cancelled the transfer, so the reason is checked again instead of
        // waiting for the next chunk.
        return transfer->stopReason() ? CURL_WRITEFUNC_ERROR : length;
    } catch (...) {
        transfer->stop(URLErrorCode::cancelled);
        return CURL_WRITEFUNC_ERROR;
    }
}

void DataTransfer::finish(CURLcode result) {
    // The recorded reason comes before libcurl's result, which for a refused chunk is just a write
    // error. A stop that arrives as the transfer succeeds therefore still ends it with an error.
    if (const auto reason = stopReason()) {
        complete(urlError(*reason, request_.url.absoluteString()));
    } else if (result != CURLE_OK) {
        complete(urlError(curl::urlErrorCode(result), request_.url.absoluteString()));
    } else if (!responseDelivered_) {
        complete(urlError(URLErrorCode::badServerResponse, request_.url.absoluteString()));
    } else {
        complete(std::nullopt);
    }
}

void DataTransfer::finishEarly() {
    complete(
        urlError(stopReason().value_or(URLErrorCode::cancelled), request_.url.absoluteString()));
}

void DataTransfer::complete(const std::optional<Error>& error) {
    {
        std::lock_guard lock(mutex_);
        // A second call returns here, so didComplete runs at most once.
        if (completed_) {
            return;
        }
        completed_ = true;
        idleTimer_.cancel();
        resourceTimer_.cancel();
    }
    // The handle goes before the header list, because libcurl keeps a pointer to that list and
    // does not copy it.
    handle_.reset();
    requestHeaders_.reset();
    if (callbacks_.didComplete) {
        try {
            callbacks_.didComplete(error);
        } catch (...) {
            // The task has ended either way; there is nobody left to tell.
        }
    }
    // Whatever the callbacks hold (and may hold this task) goes with the task's end.
    callbacks_ = {};
}

}  // namespace platform::net
