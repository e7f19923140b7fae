#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace platform::accessibility {

// What a backend keeps for one element it handed out.
class ElementHandle {
  public:
    ElementHandle(std::string identity, std::int32_t processID)
        : identity_(std::move(identity)), processID_(processID) {}
    virtual ~ElementHandle() = default;
    ElementHandle(const ElementHandle&) = delete;
    ElementHandle& operator=(const ElementHandle&) = delete;

    const std::string& identity() const { return identity_; }
    std::int32_t processID() const { return processID_; }

    // The messaging time-out of this reference; zero means the service's default.
    std::chrono::nanoseconds messagingTimeout() const {
        return std::chrono::nanoseconds(timeoutNanoseconds_.load(std::memory_order_relaxed));
    }
    void setMessagingTimeout(std::chrono::nanoseconds timeout) {
        timeoutNanoseconds_.store(timeout.count(), std::memory_order_relaxed);
    }

  private:
    const std::string identity_;
    const std::int32_t processID_;
    std::atomic<std::int64_t> timeoutNanoseconds_{0};
};

// A reference to one object of an application's interface (the application itself, a window,
// a text field...), as the accessibility service hands it out. A cheap value: copies share the
// reference and its messaging time-out. Two references are equal when they name the same
// interface object, even when obtained separately.
class Element {
  public:
    explicit Element(std::shared_ptr<ElementHandle> handle) : handle_(std::move(handle)) {}

    std::int32_t processID() const { return handle_->processID(); }
    const std::string& identity() const { return handle_->identity(); }
    ElementHandle& handle() const { return *handle_; }

    friend bool operator==(const Element& a, const Element& b) {
        return a.handle_ == b.handle_ || a.handle_->identity() == b.handle_->identity();
    }

  private:
    std::shared_ptr<ElementHandle> handle_;
};

}  // namespace platform::accessibility
