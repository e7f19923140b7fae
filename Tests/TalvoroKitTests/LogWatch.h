#pragma once

// The system log captured for a test that waits for work running on other threads: the test
// blocks until a message has been logged a number of times, instead of guessing how long the
// work takes.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Log/UnifiedLog.h"

namespace talvoro::kit::testing {

class LogWatchSink final : public platform::log::LogSink {
  public:
    bool isEnabled(const std::string&, const std::string&, platform::log::LogType) const override {
        return true;
    }

    void write(const platform::log::LogEntry& entry) override {
        {
            std::lock_guard lock(mutex_);
            entries_.push_back(entry);
        }
        logged_.notify_all();
    }

    std::vector<platform::log::LogEntry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    // How often the message was logged in the category.
    std::size_t count(std::string_view category, std::string_view message) const {
        std::lock_guard lock(mutex_);
        return countLocked(category, message);
    }

    // Blocks until the message has been logged `times` times in the category; false after the
    // safety limit.
    bool waitFor(std::string_view category, std::string_view message, std::size_t times,
                 std::chrono::milliseconds safetyLimit = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return logged_.wait_for(lock, safetyLimit,
                                [&] { return countLocked(category, message) >= times; });
    }

  private:
    std::size_t countLocked(std::string_view category, std::string_view message) const {
        return static_cast<std::size_t>(
            std::count_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
                return entry.category == category && entry.message == message;
            }));
    }

    mutable std::mutex mutex_;
    std::condition_variable logged_;
    std::vector<platform::log::LogEntry> entries_;
};

// Installs a watching sink for its lifetime and restores the previous one.
class ScopedLogWatch {
  public:
    ScopedLogWatch() : previous_(platform::log::installSink(sink_)) {}
    ~ScopedLogWatch() { platform::log::installSink(previous_); }
    ScopedLogWatch(const ScopedLogWatch&) = delete;
    ScopedLogWatch& operator=(const ScopedLogWatch&) = delete;

    LogWatchSink& operator*() const { return *sink_; }
    LogWatchSink* operator->() const { return sink_.get(); }

  private:
    std::shared_ptr<LogWatchSink> sink_ = std::make_shared<LogWatchSink>();
    std::shared_ptr<platform::log::LogSink> previous_;
};

}  // namespace talvoro::kit::testing
