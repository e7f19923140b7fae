/*
 * Delivers dictated text by writing it to the clipboard, and for some terminals to the primary
 * selection too, then posting the paste keys and later putting the former contents back. prepare
 * may take a snapshot ahead of time; paste uses it only if the clipboard has not changed since.
 * Each paste opens a read wait, which ends at the first reported read, at a time limit, at the
 * next paste or on destruction, and pasteTaken hands out its future. Without the accessibility
 * trust, or in a secure field, the text is only left on the clipboard.
 */
#include "Talvoro/Paster.h"

#include <string>
#include <utility>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/UTF16.h"

namespace talvoro {

namespace accessibility = platform::accessibility;
namespace events = platform::events;
namespace pasteboard = platform::pasteboard;
using platform::concurrency::Future;

Paster::Paster(pasteboard::Pasteboard& board, accessibility::Accessibility& accessibility,
               events::KeyEventSystem& keys, platform::workspace::Workspace& workspace,
               platform::concurrency::MainQueue& mainQueue, pasteboard::Pasteboard* selection)
    : accessibility_(accessibility),
      keys_(keys),
      workspace_(workspace),
      mainQueue_(mainQueue),
      clipboard_(board, mainQueue) {
    if (selection != nullptr) {
        selection_.emplace(*selection, mainQueue);
    }
    reads_->owner = this;
    // An already completed future, so that a caller asking pasteTaken before the first paste does
    // not wait.
    platform::concurrency::Promise<void> none;
    none.setValue();
    lastTaken_ = none.future();
    // A terminal takes the text from the selection, anything else from the clipboard: a read
    // of either is the paste taken.
    const auto observer = [weak = std::weak_ptr<Reads>(reads_), queue = &mainQueue_] {
        const auto reads = weak.lock();
        if (!reads) {
            return;
        }
        ++reads->count;
        // The pasteboard is still answering the request: the next write waits for the queue.
        queue->async([weak] {
            const auto owner = weak.lock();
            if (owner && owner->owner != nullptr) {
                owner->owner->readReported();
            }
        });
    };
    board.setReadObserver(observer);
    if (selection_) {
        selection_->board().setReadObserver(observer);
    }
}

// Clearing the owner disarms reports already queued on the main queue, and ending the wait cancels
// the timer that captured this object and releases whoever holds its future.
Paster::~Paster() {
    clipboard_.board().setReadObserver({});
    if (selection_) {
        selection_->board().setReadObserver({});
    }
    reads_->owner = nullptr;
    endReadWait();
}

void Paster::prepare() {
    if (auto pending = clipboard_.pendingSnapshotIfOurs()) {
        // The clipboard still holds the last paste; the user's own clipboard is the one that
        // paste will restore.
        prepared_ = std::move(pending);
        return;
    }
    prepared_ = clipboard_.takeSnapshot();
}

void Paster::cancelPendingRestore() {
    clipboard_.cancelRestore();
}

// The pending restore is cancelled first, or it could later replace the text the user is told to
// paste by hand.
Paster::Outcome Paster::clipboardOnly(std::string_view text, std::string message) {
    cancelPendingRestore();
    clipboard_.writeText(text);
    prepared_.reset();
    return Outcome::clipboardOnly(std::move(message));
}

Paster::Snapshot Paster::clipboardToRestore() {
    if (auto pending = clipboard_.pendingSnapshotIfOurs()) {
        // Two dictations in quick succession restore the clipboard from before the first.
        return std::move(*pending);
    }
    // An equal change count proves the snapshot current: prepared at 7 and still at 7, it is used;
    // if the user copied something and the count is 8, a fresh one is taken.
    if (prepared_ && prepared_->changeCount == clipboard_.board().changeCount()) {
        return std::move(*prepared_);
    }
    return clipboard_.takeSnapshot();
}

// Must be called only when selection_ is set. Unlike the clipboard, the selection is given back
// whatever restoreClipboard says.
void Paster::lendSelection(std::string_view text) {
    std::optional<Snapshot> before = selection_->pendingSnapshotIfOurs();
    if (!before) {
        before = selection_->takeSnapshot();
    }
    const std::int64_t ourChange = selection_->writeText(text);
    selection_->restoreLater(std::move(*before), ourChange);
}

Paster::Outcome Paster::paste(std::string_view text, bool restoreClipboard) {
    if (!accessibility_.isProcessTrusted()) {
        return clipboardOnly(text, kNoPermissionMessage);
    }
    if (focusedFieldIsSecure()) {
        return clipboardOnly(text, kSecureFieldMessage);
    }

    // The snapshot has to come before the write below, or it would hold the dictated text instead
    // of the user's contents.
    std::optional<Snapshot> chosen;
    if (restoreClipboard) {
        chosen = clipboardToRestore();
    }
    cancelPendingRestore();
    const std::int64_t ourChange = clipboard_.writeText(text);

    const auto front = workspace_.frontmostApplication();
    const PasteKeys keys = pasteKeys(front ? front->identifier : std::nullopt);
    if (pastesFromSelection(keys) && selection_) {
        lendSelection(text);
    }
    // The wait opens after the writes and before the keys, so that even a very quick read by the
    // application is counted as later than its starting count.
    waitForRead();
    postPasteKeys(keys);

    // With no snapshot chosen, the dictated text simply stays on the clipboard.
    if (chosen) {
        clipboard_.restoreLater(std::move(*chosen), ourChange);
    }
    prepared_.reset();
    return Outcome::pasted();
}

// Completion means the wait is over, not that the text was read: a timeout, a newer paste and
// destruction complete it as well.
Future<void> Paster::pasteTaken() const {
    return lastTaken_;
}

void Paster::waitForRead() {
    // A paste still waiting for its read gives way: the caller decided to write.
    endReadWait();
    ReadWait wait;
    wait.readsBefore = reads_->count.load();
    lastTaken_ = wait.taken.future();
    // Stored before the timer is scheduled, because the timer's handle is kept inside the stored
    // wait.
    readWait_ = std::move(wait);
    readWait_->limit = mainQueue_.schedule(kReadWait, std::nullopt, [this] {
        log_.log(platform::log::LogType::debug, "The application did not read the paste within " +
                                                    std::to_string(kReadWait.count()) + " ms");
        endReadWait();
    });
}

void Paster::readReported() {
    // A late report of an earlier read must not end a newer wait: with readsBefore at 3, a count
    // of 3 changes nothing and 4 ends it.
    if (readWait_ && reads_->count.load() > readWait_->readsBefore) {
        endReadWait();
    }
}

void Paster::endReadWait() {
    if (!readWait_) {
        return;
    }
    // The wait is moved out and cleared before its promise is fulfilled, so code that runs on
    // completion finds no wait open, and a repeated call does nothing.
    auto wait = std::move(*readWait_);
    readWait_.reset();
    wait.limit.cancel();
    wait.taken.setValue();
}

// Secure input being enabled is not enough by itself, as it is not tied to the focused field; the
// field's subrole must also say it is a secure text field.
bool Paster::focusedFieldIsSecure() {
    if (!accessibility_.isSecureEventInputEnabled()) {
        return false;
    }
    const accessibility::Element systemWide = accessibility_.systemWideElement();
    accessibility_.setMessagingTimeout(systemWide, kSecureFieldTimeout);
    const std::optional<accessibility::Element> focused = accessibility::elementAttribute(
        accessibility_, systemWide, accessibility::kAttributeFocusedUIElement);
    if (!focused) {
        return false;
    }
    const std::optional<std::u16string> subrole =
        accessibility::stringAttribute(accessibility_, *focused, accessibility::kAttributeSubrole);
    return subrole && *subrole == platform::text::utf16(accessibility::kSubroleSecureTextField);
}

// Finds the key that types the character while Command is held, since layouts place letters
// differently. Codes 0 to 127 are tried in order and the first match wins; keys that give nothing
// or more than one UTF-16 unit are skipped.
std::optional<events::KeyCode> Paster::keyCode(const events::KeyboardLayout* layout,
                                               char16_t forCharacter) {
    if (layout == nullptr) {
        return std::nullopt;
    }
    const std::string wanted = platform::text::utf8(std::u16string_view(&forCharacter, 1));
    for (events::KeyCode code = 0; code < 128; ++code) {
        const std::optional<std::u16string> typed =
            layout->translate(code, events::layoutmodifiers::command);
        if (!typed || typed->size() != 1) {
            continue;
        }
        if (platform::text::lowercased(platform::text::utf8(*typed)) == wanted) {
            return code;
        }
    }
    return std::nullopt;
}

// Shift-Insert uses a fixed key code and needs no layout. For the others, V is looked up in the
// current layout, with the ANSI position as the fallback when there is no layout or no match.
void Paster::postPasteKeys(PasteKeys chosen) {
    events::KeyCode code = events::keycodes::help;
    events::EventFlags flags = events::eventflags::shift;
    if (chosen != PasteKeys::shiftInsert) {
        const std::shared_ptr<const events::KeyboardLayout> layout = keys_.currentLayout();
        code = keyCode(layout.get(), u'v').value_or(events::keycodes::ansiV);
        flags = events::eventflags::command |
                (chosen == PasteKeys::commandShiftV ? events::eventflags::shift : 0);
    }
    for (const events::KeyEventType type :
         {events::KeyEventType::keyDown, events::KeyEventType::keyUp}) {
        keys_.post(events::KeyEvent{type, code, flags, events::talvoroEventMarker});
    }
}

}  // namespace talvoro
