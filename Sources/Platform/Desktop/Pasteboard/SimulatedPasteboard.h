#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Desktop/Pasteboard/Pasteboard.h"

namespace platform::pasteboard {

// The pasteboard of the simulated desktop. Other applications copy onto it with copy(); each
// copy, like each clear-and-write of ours, moves the change count once. Faults are set per
// type or for the whole list, so that a test can give an owner whose data cannot be read.
// Safe to use from any thread.
class SimulatedPasteboard final : public Pasteboard {
  public:
    std::optional<std::vector<std::vector<std::string>>> itemTypes() override;
    std::optional<PasteboardData> data(std::size_t item, std::string_view type) override;
    std::int64_t changeCount() override;
    void clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;
    void setReadObserver(std::function<void()> observer) override;

    // Another application replaces the contents.
    void copy(std::vector<PasteboardItem> items);
    // Another application copies a text as its plain-string type.
    void copyText(std::string_view text);
    // Another application reads the plain text of the first item that has one, as its paste
    // does; the read observer hears of it when we wrote the contents.
    std::optional<std::string> pasteString();

    // Reading the data of this type fails from now on, whatever item holds it.
    void failReadsOf(std::string type);
    // Listing the items fails while set.
    void setListingFails(bool fails);
    // Writing fails while set (nothing is written, the change count does not move).
    void setWritesFail(bool fails);

    // What the pasteboard holds, for tests.
    std::vector<PasteboardItem> contents() const;
    // The plain text of the first item that has one.
    std::optional<std::string> string() const;

  private:
    mutable std::mutex mutex_;
    std::vector<PasteboardItem> items_;
    std::int64_t changeCount_ = 0;
    // A clear not yet followed by a write: the next write completes the same change.
    bool clearedOnly_ = false;
    // The contents are ours: the last change was our clear or write, not another's copy.
    bool ours_ = false;
    std::function<void()> readObserver_;
    std::set<std::string, std::less<>> unreadableTypes_;
    bool listingFails_ = false;
    bool writesFail_ = false;
};

}  // namespace platform::pasteboard
