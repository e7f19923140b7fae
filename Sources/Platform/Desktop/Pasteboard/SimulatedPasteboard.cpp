/*
 * Keeps a pasteboard in memory, with every method taking one lock around the shared items, flags
 * and faults. Our own clear and write and another application's copy all end in the same item
 * list; two flags remember whether the last change was a bare clear, which decides if a write
 * counts as a new change, and whether the contents are ours, which decides if a paste is reported
 * to the read observer.
 */
#include "Platform/Desktop/Pasteboard/SimulatedPasteboard.h"

namespace platform::pasteboard {

std::optional<std::vector<std::vector<std::string>>> SimulatedPasteboard::itemTypes() {
    const std::lock_guard lock(mutex_);
    if (listingFails_) {
        return std::nullopt;
    }
    std::vector<std::vector<std::string>> types;
    for (const PasteboardItem& item : items_) {
        std::vector<std::string>& itemTypes = types.emplace_back();
        for (const auto& [type, data] : item.entries) {
            itemTypes.push_back(type);
        }
    }
    return types;
}

std::optional<PasteboardData> SimulatedPasteboard::data(std::size_t item, std::string_view type) {
    const std::lock_guard lock(mutex_);
    // An index past the end gives the same absent answer as a type set to fail.
    if (item >= items_.size() || unreadableTypes_.contains(type)) {
        return std::nullopt;
    }
    for (const auto& [entryType, data] : items_[item].entries) {
        if (entryType == type) {
            return data;
        }
    }
    return std::nullopt;
}

std::int64_t SimulatedPasteboard::changeCount() {
    const std::lock_guard lock(mutex_);
    return changeCount_;
}

void SimulatedPasteboard::clearContents() {
    const std::lock_guard lock(mutex_);
    items_.clear();
    ++changeCount_;
    clearedOnly_ = true;
    ours_ = true;
}

bool SimulatedPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    const std::lock_guard lock(mutex_);
    if (writesFail_) {
        return false;
    }
    // Items are appended, so a write without a clear keeps what was there.
    items_.insert(items_.end(), items.begin(), items.end());
    // From a count of 4, a clear gives 5 and the write after it stays at 5; a second write gives
    // 6.
    if (!clearedOnly_) {
        ++changeCount_;
    }
    clearedOnly_ = false;
    ours_ = true;
    return true;
}

void SimulatedPasteboard::copy(std::vector<PasteboardItem> items) {
    const std::lock_guard lock(mutex_);
    items_ = std::move(items);
    ++changeCount_;
    clearedOnly_ = false;
    ours_ = false;
}

void SimulatedPasteboard::setReadObserver(std::function<void()> observer) {
    const std::lock_guard lock(mutex_);
    readObserver_ = std::move(observer);
}

std::optional<std::string> SimulatedPasteboard::pasteString() {
    // string() takes the lock itself and the mutex is not recursive, so it must run before the
    // lock below.
    std::optional<std::string> text = string();
    std::function<void()> observer;
    {
        const std::lock_guard lock(mutex_);
        if (text && ours_) {
            observer = readObserver_;
        }
    }
    // Called on a copy with the lock released, so an observer that calls back into this class does
    // not deadlock.
    if (observer) {
        observer();
    }
    return text;
}

void SimulatedPasteboard::copyText(std::string_view text) {
    copy({PasteboardItem{{{std::string(kPlainStringType), pasteboardData(text)}}}});
}

void SimulatedPasteboard::failReadsOf(std::string type) {
    const std::lock_guard lock(mutex_);
    unreadableTypes_.insert(std::move(type));
}

void SimulatedPasteboard::setListingFails(bool fails) {
    const std::lock_guard lock(mutex_);
    listingFails_ = fails;
}

void SimulatedPasteboard::setWritesFail(bool fails) {
    const std::lock_guard lock(mutex_);
    writesFail_ = fails;
}

std::vector<PasteboardItem> SimulatedPasteboard::contents() const {
    const std::lock_guard lock(mutex_);
    return items_;
}

std::optional<std::string> SimulatedPasteboard::string() const {
    const std::lock_guard lock(mutex_);
    for (const PasteboardItem& item : items_) {
        for (const auto& [type, data] : item.entries) {
            if (type == kPlainStringType) {
                return std::string(data.begin(), data.end());
            }
        }
    }
    return std::nullopt;
}

}  // namespace platform::pasteboard
