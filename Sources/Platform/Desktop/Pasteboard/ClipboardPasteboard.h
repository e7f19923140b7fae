#pragma once

#include <memory>

#include "Platform/Desktop/Pasteboard/Pasteboard.h"

namespace platform::pasteboard {

// An X11 selection as a pasteboard, through the clipboard of the Qt application the process
// runs: the CLIPBOARD selection is the general pasteboard; the PRIMARY selection (the text last
// selected, which a middle click pastes, and XTerm's Shift-Insert) is another.
//
// X11 has a single item per selection: whoever owns the selection offers a list of types
// (targets) and converts each on request. So the pasteboard lists at most one item; an owner
// that does not list its types gives one item with no types; several written items are merged
// into one, the first of each type kept. The types listed are those of the contents only: the
// targets that describe the selection or its owner (TARGETS, LENGTH, CLIENT_WINDOW, USER...)
// are left out. Reading data waits for the owner as long as Qt's clipboard does.
//
// The change count comes from the X server's selection-owner notifications (XFixes), read on a
// connection of our own: every change of owner moves it once. Clearing takes the selection
// with nothing to offer, and the write that follows fills it in place, so a clear-and-write of
// ours is one change; a write without a clear replaces the contents.
//
// Every call belongs to the thread of the Qt application, whose event loop also answers other
// applications that read what we wrote.
class ClipboardPasteboard final : public Pasteboard {
  public:
    enum class Selection { clipboard, primary };

    // The selection's pasteboard in the running Qt application; none when there is no Qt
    // application on an X11 display or the display cannot be reached.
    static std::unique_ptr<ClipboardPasteboard> open(Selection selection = Selection::clipboard);
    ~ClipboardPasteboard() override;

    std::optional<std::vector<std::vector<std::string>>> itemTypes() override;
    std::optional<PasteboardData> data(std::size_t item, std::string_view type) override;
    std::int64_t changeCount() override;
    void clearContents() override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;
    // Reads are the data requests of the client whose window has the keyboard focus, seen as
    // Qt's event loop takes them.
    void setReadObserver(std::function<void()> observer) override;

  private:
    struct Connection;
    explicit ClipboardPasteboard(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_;
};

}  // namespace platform::pasteboard
