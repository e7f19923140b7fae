#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"

namespace platform::workspace {

// The observers of one source of news from the session, each with the queue its handler runs
// on. Every piece of news is handed to each observer's queue in the order it was posted. A
// subscription cancelled on its queue's thread hears nothing more, not even news already handed
// to the queue; once the cancellation has returned, nothing more is handed to its queue, which
// must live until then. Safe from any thread.
template <typename News>
class QueuedObservers {
  public:
    using Handler = std::function<void(News)>;

    QueuedObservers() : state_(std::make_shared<State>()) {}
    QueuedObservers(const QueuedObservers&) = delete;
    QueuedObservers& operator=(const QueuedObservers&) = delete;

    concurrency::Subscription add(concurrency::MainQueue& queue, Handler handler) {
        auto observer = std::make_shared<Observer>();
        observer->queue = &queue;
        observer->handler = std::move(handler);
        {
            const std::lock_guard lock(state_->mutex);
            state_->observers.push_back(observer);
        }
        return concurrency::Subscription([weakState = std::weak_ptr<State>(state_),
                                          weakObserver = std::weak_ptr<Observer>(observer)] {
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

    // Hands the news to every observer's queue.
    void post(const News& news) {
        const std::lock_guard lock(state_->mutex);
        for (const auto& observer : state_->observers) {
            // The queue never runs work inline, so holding the lock here cannot deadlock with
            // a handler that cancels.
            observer->queue->async([observer, news] {
                if (observer->active) {
                    observer->handler(news);
                }
            });
        }
    }

    std::size_t count() const {
        const std::lock_guard lock(state_->mutex);
        return state_->observers.size();
    }

  private:
    struct Observer {
        concurrency::MainQueue* queue = nullptr;
        Handler handler;
        // Read on the queue's thread when news is delivered, so that a cancellation made there
        // stops news already handed to the queue.
        std::atomic<bool> active{true};
    };
    struct State {
        // Held while news is handed to the queues, so that a cancellation that has returned is
        // never followed by a hand-over to its queue, which may be gone by then.
        std::mutex mutex;
        std::vector<std::shared_ptr<Observer>> observers;
    };

    std::shared_ptr<State> state_;
};

}  // namespace platform::workspace
