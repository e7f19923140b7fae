#include "Platform/Desktop/Workspace/WorkspaceNoticeObservers.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::workspace {

namespace {

struct Observer {
    concurrency::MainQueue* queue;
    WorkspaceNotices::Handler handler;
    // Read on the queue's thread when a notice is delivered, so that a cancellation made
    // there stops notices already handed to the queue.
    std::atomic<bool> active{true};
};

}  // namespace

struct WorkspaceNoticeObservers::State {
    // Held while notices are handed to the queues, so that a cancellation that has returned
    // is never followed by a hand-over to its queue, which may be gone by then.
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
};

WorkspaceNoticeObservers::WorkspaceNoticeObservers() : state_(std::make_shared<State>()) {}

WorkspaceNoticeObservers::~WorkspaceNoticeObservers() = default;

concurrency::Subscription WorkspaceNoticeObservers::add(concurrency::MainQueue& queue,
                                                        WorkspaceNotices::Handler handler) {
    auto observer = std::make_shared<Observer>();
    observer->queue = &queue;
    observer->handler = std::move(handler);
    {
        const std::lock_guard lock(state_->mutex);
        state_->observers.push_back(observer);
    }
    return concurrency::Subscription(
        [weakState = std::weak_ptr<State>(state_), weakObserver = std::weak_ptr<Observer>(observer)] {
            const auto cancelled = weakObserver.lock();
            if (!cancelled) {
                return;
            }
            cancelled->active = false;
            if (const auto state = weakState.lock()) {
                const std::lock_guard lock(state->mutex);
                std::erase(state->observers, cancelled);
            }
        });
}

void WorkspaceNoticeObservers::post(WorkspaceNotice notice) {
    const std::lock_guard lock(state_->mutex);
    for (const auto& observer : state_->observers) {
        // The queue never runs work inline, so holding the lock here cannot deadlock with a
        // handler that cancels.
        observer->queue->async([observer, notice] {
            if (observer->active) {
                observer->handler(notice);
            }
        });
    }
}

std::size_t WorkspaceNoticeObservers::count() const {
    const std::lock_guard lock(state_->mutex);
    return state_->observers.size();
}

}  // namespace platform::workspace
