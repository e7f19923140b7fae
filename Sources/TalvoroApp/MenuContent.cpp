/*
 * Turns one MenuState into the tray menu's entries from top to bottom, with the optional parts
 * present only when the state holds their data. Commands are closures that copy what they need
 * from the state and refer to the actions, the prompt and the queue, so the state may change or go
 * away once the items are built. Retry and paste go through the main queue with a delay, while the
 * other commands act straight from the click.
 */
#include "TalvoroApp/MenuContent.h"

#include <utility>

#include "Platform/Text/GraphemeClusters.h"

namespace talvoro::app {

MenuItem MenuItem::button(std::string title, std::function<void()> action, std::string shortcut) {
    return MenuItem{Kind::button, std::move(title), std::move(shortcut), std::move(action)};
}

MenuItem MenuItem::line(std::string title) {
    return MenuItem{Kind::line, std::move(title), {}, {}};
}

MenuItem MenuItem::separator() {
    return MenuItem{Kind::separator, {}, {}, {}};
}

MenuContent::MenuContent(MenuActions& actions, CorrectionPrompt& prompt,
                         platform::concurrency::MainQueue& mainQueue)
    : actions_(actions), prompt_(prompt), mainQueue_(mainQueue) {}

// Counting by grapheme clusters keeps an emoji or an accented letter made of several code points
// whole at the cut. A text of exactly 60 is shown in full; one of 61 shows its first 60 and "…".
std::string MenuContent::lastLine(std::string_view text) {
    const auto characters = platform::text::graphemeClusters(text);
    if (characters.size() <= kLastTextLength) {
        return "Last: " + std::string(text);
    }
    std::string line = "Last: ";
    for (std::size_t index = 0; index < kLastTextLength; ++index) {
        line += characters[index];
    }
    return line + "…";
}

std::vector<MenuItem> MenuContent::items(const MenuState& state) const {
    std::vector<MenuItem> items;
    // Local references let the closures capture the services themselves rather than this, so the
    // items keep working even if the MenuContent that built them is gone.
    MenuActions& actions = actions_;
    platform::concurrency::MainQueue& queue = mainQueue_;

    if (state.update) {
        items.push_back(MenuItem::button(
            "Talvoro " + state.update->version + " Is Available…",
            [&actions, address = state.update->downloadAddress] { actions.openAddress(address); }));
        items.push_back(MenuItem::separator());
    }
    items.push_back(MenuItem::line(state.headline));
    if (state.detail) {
        items.push_back(MenuItem::line(*state.detail));
    }
    items.push_back(MenuItem::separator());

    // This asks whether a value is present, not whether it is true: a held dictation that failed
    // is false and still gets its item, titled "Retry Last Dictation".
    if (state.heldDictationCancelled) {
        items.push_back(MenuItem::button(
            *state.heldDictationCancelled ? "Transcribe Cancelled Dictation"
                                          : "Retry Last Dictation",
            [&actions, &queue] {
                queue.asyncAfter(kDeferral, [&actions] { actions.retryLastFailed(); });
            }));
        items.push_back(MenuItem::separator());
    }

    if (state.newest) {
        items.push_back(MenuItem::line(lastLine(state.newest->text)));
        items.push_back(MenuItem::button("Paste Last Dictation", [&actions, &queue] {
            queue.asyncAfter(kDeferral, [&actions] { actions.pasteLast(); });
        }));
        items.push_back(
            MenuItem::button("Copy Last Dictation", [&actions] { actions.copyLast(); }));
        // The entry that is newest now, whatever is newest when the prompt closes.
        items.push_back(MenuItem::button("Correct Last Dictation…",
                                         [&actions, &prompt = prompt_, entry = *state.newest] {
                                             // Only none counts as cancelling; a text edited down
                                             // to nothing is still passed on as a correction.
                                             if (const auto edited = prompt.run(entry.text)) {
                                                 actions.correctDictation(entry.id, *edited);
                                             }
                                         }));
        items.push_back(MenuItem::separator());
    }

    if (state.lastLearned) {
        std::string joined;
        for (const auto& description : *state.lastLearned) {
            // The comma goes before each description after the first, so "a" and "b" give "Undo
            // Learning a, b".
            joined += (joined.empty() ? "" : ", ") + description;
        }
        items.push_back(
            MenuItem::button("Undo Learning " + joined, [&actions] { actions.undoLastLearned(); }));
        items.push_back(MenuItem::separator());
    }

    // No separator follows, so the retry stands in one group with the item that opens the window.
    if (state.modelFailed) {
        items.push_back(MenuItem::button("Retry Loading the Speech Model",
                                         [&actions] { actions.reloadModel(); }));
    }
    items.push_back(MenuItem::button(
        "Open Talvoro…", [&actions] { actions.openWindow(); }, "Ctrl+,"));
    items.push_back(MenuItem::separator());
    items.push_back(MenuItem::button(
        "Quit Talvoro", [&actions] { actions.quit(); }, "Ctrl+Q"));
    return items;
}

}  // namespace talvoro::app
