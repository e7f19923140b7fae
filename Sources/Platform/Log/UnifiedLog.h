#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::log {

// The kinds of entry the system log distinguishes.
enum class LogType { debug, info, defaultType, error, fault };

std::string_view toString(LogType type);

struct LogEntry {
    std::string subsystem;
    std::string category;
    LogType type = LogType::defaultType;
    std::string message;
};

// Where the system log delivers its entries. One sink serves the whole process.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual bool isEnabled(const std::string& subsystem, const std::string& category,
                           LogType type) const = 0;
    virtual void write(const LogEntry& entry) = 0;
};

// Installs the process-wide sink and returns the one it replaces. A null sink discards
// every entry, which is also the state before any sink is installed.
std::shared_ptr<LogSink> installSink(std::shared_ptr<LogSink> sink);

// A handle on the system log for one subsystem and category.
class Logger {
  public:
    Logger(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    bool isEnabled(LogType type) const;
    void log(LogType type, std::string_view message) const;

  private:
    std::string subsystem_;
    std::string category_;
};

// A sink that keeps every entry in memory; tests install it with ScopedLogCapture.
class CaptureSink final : public LogSink {
  public:
    bool isEnabled(const std::string&, const std::string&, LogType) const override { return true; }
    void write(const LogEntry& entry) override;
    std::vector<LogEntry> entries() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

// Captures the system log for the lifetime of the object and restores the previous sink.
class ScopedLogCapture {
  public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    std::vector<LogEntry> entries() const { return sink_->entries(); }
    // Messages of the entries whose category matches, in the order they were logged.
    std::vector<std::string> messages(std::string_view category) const;
    void clear() { sink_->clear(); }

  private:
    std::shared_ptr<CaptureSink> sink_;
    std::shared_ptr<LogSink> previous_;
};

}  // namespace platform::log
