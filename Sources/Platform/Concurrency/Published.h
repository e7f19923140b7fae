#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::concurrency {

// A subscriber's hold on a published value: it hears assignments while the subscription
// lives. Dropping or cancelling it ends that; it may outlive the value.
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, {})) {
            cancel();
        }
    }

  private:
    std::function<void()> cancel_;
};

// A value whose subscribers hear every assignment, also of an equal value.
//
// An owner on the main thread assigns it there, and the subscribers are called at once, on
// that thread, in the order they subscribed, with the new value, before the value is held:
// while they run, value() still answers the previous one, so a subscriber compares the two
// if it cares about changes. A subscriber may cancel any subscription, its own included, and
// subscribe others (they hear the next assignment), but must not assign the value itself.
// Subscribing does not deliver the current value.
//
// Not thread-safe: every call is made on the owner's thread.
template <typename Value>
class Published {
  public:
    explicit Published(Value initial = Value()) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const Value& value() const { return value_; }

    void set(Value newValue) {
        // A copy of the list, so that subscribing and cancelling during the calls are safe.
        const auto subscribers = state_->subscribers;
        for (const auto& subscriber : subscribers) {
            if (subscriber->active) {
                subscriber->receive(newValue);
            }
        }
        value_ = std::move(newValue);
    }

    Subscription subscribe(std::function<void(const Value&)> receive) const {
        auto subscriber = std::make_shared<Subscriber>(Subscriber{std::move(receive), true});
        state_->subscribers.push_back(subscriber);
        return Subscription([weakState = std::weak_ptr<State>(state_),
                             weakSubscriber = std::weak_ptr<Subscriber>(subscriber)] {
            const auto cancelled = weakSubscriber.lock();
            if (!cancelled) {
                return;
            }
            cancelled->active = false;
            if (const auto state = weakState.lock()) {
                std::erase(state->subscribers, cancelled);
            }
        });
    }

    std::size_t subscriberCount() const { return state_->subscribers.size(); }

  private:
    struct Subscriber {
        std::function<void(const Value&)> receive;
        bool active;
    };
    struct State {
        std::vector<std::shared_ptr<Subscriber>> subscribers;
    };

    Value value_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace platform::concurrency
