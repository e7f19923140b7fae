/*
 * Routes entries from every logger to one sink shared by the process. A logger copies the sink
 * pointer under a lock, then queries and writes outside it, so a slow sink does not hold up an
 * installation. A scoped capture swaps in an in-memory sink and its destructor puts the earlier
 * one back, so nested captures must end in reverse order of creation.
 */
#include "Platform/Log/UnifiedLog.h"

namespace platform::log {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

// Touch the slot only while holding sinkMutex().
std::shared_ptr<LogSink>& currentSink() {
    static std::shared_ptr<LogSink> sink;
    return sink;
}

std::shared_ptr<LogSink> loadSink() {
    std::lock_guard lock(sinkMutex());
    return currentSink();
}

}  // namespace

std::string_view toString(LogType type) {
    switch (type) {
        case LogType::debug:
            return "debug";
        case LogType::info:
            return "info";
        case LogType::defaultType:
            return "default";
        case LogType::error:
            return "error";
        case LogType::fault:
            return "fault";
    }
    return "default";
}

std::shared_ptr<LogSink> installSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinkMutex());
    auto previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

bool Logger::isEnabled(LogType type) const {
    auto sink = loadSink();
    return sink && sink->isEnabled(subsystem_, category_, type);
}

void Logger::log(LogType type, std::string_view message) const {
    // This copy keeps the sink alive through the write even if another thread replaces it
    // meanwhile.
    auto sink = loadSink();
    if (!sink || !sink->isEnabled(subsystem_, category_, type)) {
        return;
    }
    sink->write(LogEntry{subsystem_, category_, type, std::string(message)});
}

void CaptureSink::write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<LogEntry> CaptureSink::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void CaptureSink::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

// sink_ is declared before previous_, so it already exists when it is passed to installSink.
ScopedLogCapture::ScopedLogCapture()
    : sink_(std::make_shared<CaptureSink>()), previous_(installSink(sink_)) {}

ScopedLogCapture::~ScopedLogCapture() {
    installSink(std::move(previous_));
}

std::vector<std::string> ScopedLogCapture::messages(std::string_view category) const {
    std::vector<std::string> result;
    for (const auto& entry : sink_->entries()) {
        if (entry.category == category) {
            result.push_back(entry.message);
        }
    }
    return result;
}

}  // namespace platform::log
