#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::pasteboard {

// The bytes a pasteboard holds for one type.
using PasteboardData = std::vector<std::uint8_t>;

// One item of the pasteboard: its (type, data) pairs in the item's own type order.
struct PasteboardItem {
    std::vector<std::pair<std::string, PasteboardData>> entries;

    friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;
};

// The type of plain text, as this platform names it: UTF-8 text, which X11 clients also
// receive as UTF8_STRING.
inline constexpr std::string_view kPlainStringType = "text/plain";

// The general pasteboard (the clipboard) shared by every application of the session.
//
// The change count moves once for every change of its contents: each clear-and-write of ours
// and each copy by another application. Comparing two readings tells whether anybody wrote in
// between. Reads can fail (an owner that does not answer, data that cannot be converted); a
// failed read is an absent answer, never an exception.
//
// Which threads may call it is the backend's to say (the X11 one belongs to the thread of the
// user interface).
class Pasteboard {
  public:
    virtual ~Pasteboard() = default;

    // The types of each item, in order: no items for an empty pasteboard; none when the list
    // cannot be read. An item whose types cannot be listed has an empty list.
    virtual std::optional<std::vector<std::vector<std::string>>> itemTypes() = 0;
    // The data of one type of one item (by its index in itemTypes()); none when it cannot be
    // read.
    virtual std::optional<PasteboardData> data(std::size_t item, std::string_view type) = 0;
    virtual std::int64_t changeCount() = 0;

    // Empties the pasteboard for this machine only (nothing is offered to other devices).
    // A write that follows at once is part of the same change.
    virtual void clearContents() = 0;
    // Writes the items onto the cleared pasteboard; answers whether they are there.
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;

    // Calls `observer` each time another application takes the data of contents we wrote (a
    // paste reading our text; asking only for the list of types does not count). It runs on
    // the pasteboard's thread while the request is being answered, so it must not touch the
    // pasteboard itself. One observer at a time; an empty function removes it.
    virtual void setReadObserver(std::function<void()> observer) = 0;
};

// The UTF-8 bytes of a text as pasteboard data.
PasteboardData pasteboardData(std::string_view text);

}  // namespace platform::pasteboard
