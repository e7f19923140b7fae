/*
 * Runs the transfers of a session on one background thread around a libcurl multi handle, which
 * that thread alone drives; other threads only wake it. A resumed transfer is queued, the thread
 * opens it and moves it to the running set, and it leaves that set when libcurl reports it done or
 * a stop reason is found. One mutex guards the queue, the running set and the flags, and is
 * released before calls into a transfer that can lead back here. The blocking calls are built on
 * the same path: they start a task and wait for its completion callback.
 */
#include "Platform/Net/URLSession.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Net/BodySink.h"
#include "Platform/Net/CurlSupport.h"
#include "Platform/Net/DataTransfer.h"

namespace platform::net {

// The session's state, shared with its thread so that the thread can finish its work when
// the session is dropped inside one of its own callbacks.
class URLSession::Core final : public TransferHost, public std::enable_shared_from_this<Core> {
  public:
    explicit Core(URLSessionConfiguration sessionConfiguration)
        : configuration(std::move(sessionConfiguration)), clock_(time::currentClock()) {
        curl::ensureInitialized();
        multi_ = curl_multi_init();
        if (multi_ == nullptr) {
            throw std::runtime_error("libcurl could not make a transfer set");
        }
    }

    ~Core() { curl_multi_cleanup(multi_); }

    std::shared_ptr<DataTransfer> makeTransfer(URLRequest request, DataTaskCallbacks callbacks) {
        {
            std::lock_guard lock(mutex_);
            if (invalidated_) {
                throw std::logic_error("a task was asked of an invalidated URL session");
            }
        }
        // The transfer gets only a weak reference to the session, so a task kept by its owner does
        // not keep the session's state alive.
        return std::make_shared<DataTransfer>(weak_from_this(), std::move(request),
                                              std::move(callbacks), configuration);
    }

    void start(std::shared_ptr<DataTransfer> transfer) override {
        bool closed = false;
        bool cancelled = false;
        {
            std::lock_guard lock(mutex_);
            closed = closing_;
            if (!closed) {
                if (!thread_.joinable()) {
                    // The thread starts with the first transfer and shares ownership of the Core.
                    // It needs the mutex before it can take a transfer, so threadID_ is set before
                    // a callback can run on it.
                    thread_ = std::thread([core = shared_from_this()] { core->run(); });
                    threadID_ = thread_.get_id();
                }
                cancelled = cancelsAll_;
                arriving_.push_back(transfer);
            }
        }
        if (closed || cancelled) {
            // Outside the lock: cancelling wakes the session, which takes it.
            transfer->cancel();
        }
        if (closed) {
            // The session is going away and runs nothing more; the task ends here.
            transfer->finishEarly();
            return;
        }
        wake();
    }

    void wake() override {
        {
            std::lock_guard lock(mutex_);
            workPending_ = true;
        }
        // Both ways of sleeping need a signal: idle_ ends the wait with nothing running,
        // curl_multi_wakeup ends curl_multi_poll. A wakeup sent before the poll starts makes that
        // poll return at once, so it is not lost.
        idle_.notify_one();
        curl_multi_wakeup(multi_);
    }

    time::TimerQueue& timeoutQueue() override {
        std::call_once(timeoutQueueMade_,
                       [this] { timeoutQueue_.emplace("platform.net.session-timeouts", clock_); });
        return *timeoutQueue_;
    }

    bool isOwnThread() const { return threadID_.load() == std::this_thread::get_id(); }

    void invalidate(bool cancelRunning) {
        std::vector<std::shared_ptr<DataTransfer>> toCancel;
        {
            std::lock_guard lock(mutex_);
            invalidated_ = true;
            if (cancelRunning) {
                cancelsAll_ = true;
                toCancel.assign(arriving_.begin(), arriving_.end());
                for (const auto& entry : running_) {
                    toCancel.push_back(entry.second);
                }
            }
        }
        for (const auto& transfer : toCancel) {
            transfer->cancel();
        }
        wake();
    }

    // Ends the thread once every transfer has finished: joins it, or lets it finish on
    // its own when this is the thread itself.
    void close() {
        invalidate(true);
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            // Set in the same locked step that takes the thread: a later start sees closing_ and
            // cannot create a thread that nobody would join.
            closing_ = true;
            thread = std::move(thread_);
        }
        wake();
        if (!thread.joinable()) {
            return;
        }
        if (thread.get_id() == std::this_thread::get_id()) {
            // A thread cannot join itself. Its lambda still owns the Core, which therefore lives
            // until run returns.
            thread.detach();
        } else {
            thread.join();
        }
    }

    const URLSessionConfiguration configuration;

  private:
    void run() {
        for (;;) {
            startArrivals();
            finishStopped();
            {
                std::unique_lock lock(mutex_);
                if (running_.empty()) {
                    // Once closing_ is set, start adds nothing more, so an empty queue and an
                    // empty running set mean the thread's work is done.
                    if (closing_ && arriving_.empty()) {
                        return;
                    }
                    // workPending_ records a wake that came before this wait; without it that
                    // signal would be lost and a new transfer could sit in the queue.
                    idle_.wait(lock, [this] { return workPending_; });
                    workPending_ = false;
                    continue;
                }
                workPending_ = false;
            }
            int stillRunning = 0;
            curl_multi_perform(multi_, &stillRunning);
            finishCompleted();
            curl_multi_poll(multi_, nullptr, 0, kPollLimitMilliseconds, nullptr);
        }
    }

    void startArrivals() {
        std::deque<std::shared_ptr<DataTransfer>> arrivals;
        {
            std::lock_guard lock(mutex_);
            arrivals.swap(arriving_);
        }
        for (auto& transfer : arrivals) {
            // A transfer stopped while it was queued is not opened. That case, a failed open and a
            // refusal by libcurl all end the same way.
            CURL* easy = transfer->stopReason() ? nullptr : transfer->open();
            if (easy == nullptr || curl_multi_add_handle(multi_, easy) != CURLM_OK) {
                transfer->finishEarly();
                continue;
            }
            bool cancelNow = false;
            {
                std::lock_guard lock(mutex_);
                running_.emplace(easy, transfer);
                // A cancellation of the whole session that came while this transfer was
                // between the queue and the running set did not see it.
                cancelNow = cancelsAll_;
            }
            if (cancelNow) {
                transfer->cancel();
            }
        }
    }

    void finishStopped() {
        std::vector<std::pair<CURL*, std::shared_ptr<DataTransfer>>> stopped;
        {
            std::lock_guard lock(mutex_);
            for (auto entry = running_.begin(); entry != running_.end();) {
                if (entry->second->stopReason()) {
                    // Taken out of the set first and finished after the lock is released, because
                    // the owner's callbacks may call the session again.
                    stopped.emplace_back(entry->first, std::move(entry->second));
                    entry = running_.erase(entry);
                } else {
                    ++entry;
                }
            }
        }
        for (auto& [easy, transfer] : stopped) {
            // libcurl has to let go of the handle before the transfer that holds it finishes.
            curl_multi_remove_handle(multi_, easy);
            transfer->finishEarly();
        }
    }

    void finishCompleted() {
        int remaining = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &remaining)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // Copied first: the message is no longer valid once its handle is removed from the
            // multi handle.
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            std::shared_ptr<DataTransfer> transfer;
            {
                std::lock_guard lock(mutex_);
                const auto entry = running_.find(easy);
                if (entry == running_.end()) {
                    continue;
                }
                transfer = std::move(entry->second);
                running_.erase(entry);
            }
            curl_multi_remove_handle(multi_, easy);
            transfer->finish(result);
        }
    }

    // libcurl's own timers (connection attempts, for instance) need it called now and then
    // even when no socket stirs; it asks for less itself when it has something due sooner.
    static constexpr int kPollLimitMilliseconds = 1000;

    const std::shared_ptr<time::Clock> clock_;
    CURLM* multi_ = nullptr;
    std::once_flag timeoutQueueMade_;
    std::optional<time::TimerQueue> timeoutQueue_;

    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<DataTransfer>> arriving_;
    std::map<CURL*, std::shared_ptr<DataTransfer>> running_;
    bool workPending_ = false;
    bool invalidated_ = false;
    bool cancelsAll_ = false;
    bool closing_ = false;
    std::thread thread_;
    // Atomic because isOwnThread reads it without the mutex; before the first start it matches no
    // running thread.
    std::atomic<std::thread::id> threadID_;
};

URLSession::URLSession(URLSessionConfiguration configuration)
    : core_(std::make_shared<Core>(std::move(configuration))) {}

URLSession::~URLSession() {
    core_->close();
}

URLSession& URLSession::shared() {
    static URLSession session;
    return session;
}

const URLSessionConfiguration& URLSession::configuration() const {
    return core_->configuration;
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(URLRequest request,
                                                         DataTaskCallbacks callbacks) {
    return core_->makeTransfer(std::move(request), std::move(callbacks));
}

HTTPURLResponse URLSession::runToCompletion(const URLRequest& request, BodySink& sink) {
    // Waiting on the session's own thread would block the thread that has to run the transfer.
    if (core_->isOwnThread()) {
        throw std::logic_error("a URL session cannot wait for itself inside its own callbacks");
    }
    // Shared with the callback, so the promise outlives a waiter that wakes and returns while
    // set_value is still finishing.
    auto completion = std::make_shared<std::promise<std::optional<Error>>>();
    auto finished = completion->get_future();
    URLSessionDataTask* self = nullptr;
    auto task = dataTask(request, {.didReceiveResponse =
                                       [&sink](const HTTPURLResponse& response) {
                                           sink.prepare(response.expectedContentLength());
                                           return ResponseDisposition::allow;
                                       },
                                   .didReceiveData =
                                       [&sink, &self](std::string_view chunk) {
                                           if (!sink.append(chunk)) {
                                               self->cancel();
                                           }
                                       },
                                   .didComplete =
                                       [completion](const std::optional<Error>& error) {
                                           completion->set_value(error);
                                       }});
    // The data callback reads self by reference, so it must be set before resume lets data arrive.
    self = task.get();
    {
        // If cancellation was already requested, the callback runs right here. Leaving the block
        // waits for a callback still running on another thread, so task is still there for it.
        const std::stop_callback cancelWithCaller(concurrency::currentCancellationToken(),
                                                  [&task] { task->cancel(); });
        task->resume();
        finished.wait();
    }
    // A sink failure comes first: it is what made the data callback cancel the task, so the
    // completion error would hide the cause.
    sink.rethrowFailure();
    if (const auto error = finished.get()) {
        throw *error;
    }
    // The status code is not examined here, so callers have to check it for answers such as 404.
    return *task->response();
}

std::pair<std::string, HTTPURLResponse> URLSession::data(const URLRequest& request) {
    MemoryBodySink sink;
    auto response = runToCompletion(request, sink);
    return {sink.take(), std::move(response)};
}

std::pair<std::string, HTTPURLResponse> URLSession::data(const URL& url) {
    // The session's own request time-out is passed, in place of URLRequest's default of 60
    // seconds.
    return data(URLRequest(url, configuration().timeoutIntervalForRequest));
}

std::pair<std::filesystem::path, HTTPURLResponse> URLSession::download(const URLRequest& request) {
    TemporaryFileBodySink sink;
    auto response = runToCompletion(request, sink);
    // Reached only when the transfer succeeded; a failure leaves by exception before keep is
    // called.
    return {sink.keep(), std::move(response)};
}

std::pair<std::filesystem::path, HTTPURLResponse> URLSession::download(const URL& url) {
    return download(URLRequest(url, configuration().timeoutIntervalForRequest));
}

void URLSession::finishTasksAndInvalidate() {
    // Tasks already made may still be started and run to their end; only making new ones is
    // refused.
    core_->invalidate(false);
}

void URLSession::invalidateAndCancel() {
    core_->invalidate(true);
}

}  // namespace platform::net
