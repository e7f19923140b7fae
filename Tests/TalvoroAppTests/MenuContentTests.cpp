/*
 * Checks that the tray-style menu is a pure result of a state: each test fills a MenuState, asks
 * the content for its items and either compares them as lines of text or runs an item's action.
 * Actions end in a recorder that keeps the calls in order, and the correction command goes through
 * a scripted prompt first. Deferred commands wait in a queue driven by a manual clock, so a test
 * must advance the clock and then run the queue before they show up. A second group checks how the
 * last dictation's text is shortened.
 */
#include "TalvoroApp/MenuContent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Time/ManualClock.h"
#include "TalvoroAppTests/ScriptedPrompt.h"
#include "TestSupport/RepeatedText.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using platform::system::UUID;
using testing::ScriptedPrompt;

// Records every command the menu runs, in order.
class RecordingActions final : public MenuActions {
  public:
    void openAddress(const std::string& address) override { calls.push_back("open " + address); }
    void retryLastFailed() override { calls.push_back("retry"); }
    void pasteLast() override { calls.push_back("paste"); }
    void copyLast() override { calls.push_back("copy"); }
    // Keeps the ID with the text, so that a test can tell which entry an edit was saved into.
    void correctDictation(const UUID& entryID, const std::string& edited) override {
        calls.push_back("correct " + entryID.uuidString() + " " + edited);
    }
    void undoLastLearned() override { calls.push_back("undo"); }
    void reloadModel() override { calls.push_back("reload"); }
    void openWindow() override { calls.push_back("window"); }
    void quit() override { calls.push_back("quit"); }

    std::vector<std::string> calls;
};

// One item as a line of text: "[title]" for a command ("[title|shortcut]" with a shortcut),
// "(title)" for an inactive line and "---" for a separator.
std::string describe(const MenuItem& item) {
    switch (item.kind) {
        case MenuItem::Kind::separator:
            return "---";
        case MenuItem::Kind::line:
            return "(" + item.title + ")";
        case MenuItem::Kind::button:
            // The shortcut's bar appears only with a shortcut: "Quit Talvoro" with "Ctrl+Q" gives
            // "[Quit Talvoro|Ctrl+Q]".
            return "[" + item.title + (item.shortcut.empty() ? "" : "|" + item.shortcut) + "]";
    }
    // Reached only by a kind that no case handles; the function would otherwise end without a
    // value.
    return "?";
}

std::vector<std::string> describe(const std::vector<MenuItem>& items) {
    std::vector<std::string> lines;
    for (const auto& item : items) {
        lines.push_back(describe(item));
    }
    return lines;
}

// The text must stay a valid UUID, since the parsed result is dereferenced as it is.
const UUID kEntryID = *UUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

class MenuContentTest : public ::testing::Test {
  protected:
    // Members are built in the order they are declared: the queue needs the clock, and the content
    // needs the actions, the prompt and the queue, so it comes last.
    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    platform::concurrency::MainQueue queue{clock};
    RecordingActions actions;
    ScriptedPrompt prompt;
    MenuContent content{actions, prompt, queue};

    // Sets only the headline and the newest entry. With no held dictation there is no retry item,
    // so a test that wants one must set that field too.
    static MenuState withHistory(std::string text = "hello world") {
        MenuState state;
        state.headline = "Ready";
        state.newest = MenuState::Entry{kEntryID, std::move(text)};
        return state;
    }

    // Finds the first item with exactly this title. The result refers into `items`, which must
    // outlive it; a missing title throws, which fails the test instead of running some other
    // item's action.
    const MenuItem& item(const std::vector<MenuItem>& items, const std::string& title) {
        for (const auto& candidate : items) {
            if (candidate.title == title) {
                return candidate;
            }
        }
        throw std::runtime_error("no item " + title);
    }
};

struct MenuCase {
    std::string name;
    MenuState state;
    std::vector<std::string> expected;

    // GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes
    // of the struct.
    friend void PrintTo(const MenuCase& menuCase, std::ostream* stream) {
        *stream << menuCase.name;
    }
};

class MenuItemsTest : public MenuContentTest, public ::testing::WithParamInterface<MenuCase> {};

// The smallest menu: fields left unset add neither an item nor a separator of their own.
MenuCase plainCase() {
    MenuState state;
    state.headline = "Ready";
    return {"Plain",
            state,
            {"(Ready)", "---", "[Open Talvoro…|Ctrl+,]", "---", "[Quit Talvoro|Ctrl+Q]"}};
}

MenuCase everythingCase() {
    MenuState state;
    state.update = MenuState::Update{"2.1.0", "https://example.invalid/talvoro-2.1.0"};
    state.headline = "Ready";
    state.detail = "Last: 412 ms";
    // The field has three states: unset gives no item, false gives "Retry Last Dictation" and true
    // gives "Transcribe Cancelled Dictation".
    state.heldDictationCancelled = false;
    state.newest = MenuState::Entry{kEntryID, "Meet Anouk at noon."};
    // Several learned corrections share one undo item, joined by a comma and a space.
    state.lastLearned = std::vector<std::string>{"anuk → Anouk", "noun → noon"};
    state.modelFailed = true;
    return {"Everything",
            state,
            {"[Talvoro 2.1.0 Is Available…]", "---", "(Ready)", "(Last: 412 ms)", "---",
             "[Retry Last Dictation]", "---", "(Last: Meet Anouk at noon.)",
             "[Paste Last Dictation]", "[Copy Last Dictation]", "[Correct Last Dictation…]", "---",
             "[Undo Learning anuk → Anouk, noun → noon]", "---", "[Retry Loading the Speech Model]",
             "[Open Talvoro…|Ctrl+,]", "---", "[Quit Talvoro|Ctrl+Q]"}};
}

// The held dictation is offered without a newest entry, so its item does not depend on the
// history.
MenuCase cancelledCase() {
    MenuState state;
    state.headline = "Ready";
    state.heldDictationCancelled = true;
    return {"CancelledDictation",
            state,
            {"(Ready)", "---", "[Transcribe Cancelled Dictation]", "---", "[Open Talvoro…|Ctrl+,]",
             "---", "[Quit Talvoro|Ctrl+Q]"}};
}

MenuCase historyOnlyCase() {
    MenuState state;
    state.headline = "Needs microphone access";
    state.detail = "Grant it in Setup";
    state.newest = MenuState::Entry{kEntryID, "ok"};
    return {"HistoryWithoutFailure",
            state,
            {"(Needs microphone access)", "(Grant it in Setup)", "---", "(Last: ok)",
             "[Paste Last Dictation]", "[Copy Last Dictation]", "[Correct Last Dictation…]", "---",
             "[Open Talvoro…|Ctrl+,]", "---", "[Quit Talvoro|Ctrl+Q]"}};
}

// With no history the undo item still has a group of its own, while the model's item shares the
// group of "Open Talvoro…" with no separator between them.
MenuCase failedModelCase() {
    MenuState state;
    state.headline = "Model failed to load";
    state.modelFailed = true;
    state.lastLearned = std::vector<std::string>{"Kubernetes"};
    return {"FailedModelAndLearning",
            state,
            {"(Model failed to load)", "---", "[Undo Learning Kubernetes]", "---",
             "[Retry Loading the Speech Model]", "[Open Talvoro…|Ctrl+,]", "---",
             "[Quit Talvoro|Ctrl+Q]"}};
}

// Compares the whole list, so an extra, missing or moved item or separator fails as well.
TEST_P(MenuItemsTest, ShowsTheItemsOfTheState) {
    EXPECT_EQ(describe(content.items(GetParam().state)), GetParam().expected);
}

// GoogleTest makes test names of the cases' names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(States, MenuItemsTest,
                         ::testing::Values(plainCase(), everythingCase(), cancelledCase(),
                                           historyOnlyCase(), failedModelCase()),
                         [](const auto& test) { return test.param.name; });

struct CutCase {
    std::string name;
    std::string text;
    std::string expected;

    friend void PrintTo(const CutCase& cutCase, std::ostream* stream) { *stream << cutCase.name; }
};

class LastLineTest : public ::testing::TestWithParam<CutCase> {};

// The limit covers the text alone, without "Last: ": 60 characters stay whole, while 61 become the
// first 60 and an ellipsis.
TEST_P(LastLineTest, CutsAtSixtyUserPerceivedCharacters) {
    EXPECT_EQ(MenuContent::lastLine(GetParam().text), GetParam().expected);
}

using testsupport::repeated;

// In the last case 59 letters, "e" with its mark and "z" make 61 characters but 62 scalars.
// Cutting after 60 scalars would leave the "e" without its accent.
INSTANTIATE_TEST_SUITE_P(
    Texts, LastLineTest,
    ::testing::Values(
        CutCase{"Empty", "", "Last: "},
        CutCase{"ExactlySixty", repeated("a", 60), "Last: " + repeated("a", 60)},
        CutCase{"SixtyOne", repeated("a", 61), "Last: " + repeated("a", 60) + "…"},
        // Accented letters of two bytes each, and a family emoji of several scalars, count as
        // one character each.
        CutCase{"SixtyTwoByteLetters", repeated("é", 60), "Last: " + repeated("é", 60)},
        CutCase{"SixtyOneEmojiClusters", repeated("👩‍👩‍👧", 61),
                "Last: " + repeated("👩‍👩‍👧", 60) + "…"},
        CutCase{"CombiningMarkStaysWithItsLetter", repeated("a", 59) + "e\u0301" + "z",
                "Last: " + repeated("a", 59) + "e\u0301" + "…"}),
    [](const auto& test) { return test.param.name; });

// Copy is chosen last yet recorded first. Paste and retry fall due together and must keep the
// order in which they were chosen.
TEST_F(MenuContentTest, PasteAndRetryActAfterTheirDeferralWhileCopyActsAtOnce) {
    MenuState state = withHistory();
    state.heldDictationCancelled = false;
    const auto items = content.items(state);

    item(items, "Paste Last Dictation").action();
    item(items, "Retry Last Dictation").action();
    item(items, "Copy Last Dictation").action();
    // The clock has not moved, so nothing deferred is due yet.
    queue.runUntilIdle();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"copy"}));

    clock->advance(MenuContent::kDeferral - 1ms);
    queue.runUntilIdle();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"copy"}));

    // The deferral is now reached exactly, which must be enough for both commands to run.
    clock->advance(1ms);
    queue.runUntilIdle();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"copy", "paste", "retry"}));
}

// The queue is never run here, so a command that was put on it would be missing from the calls.
TEST_F(MenuContentTest, CommandsWithoutDeferralActAtOnce) {
    MenuState state;
    state.headline = "Ready";
    state.update = MenuState::Update{"2.1.0", "https://example.invalid/download"};
    state.lastLearned = std::vector<std::string>{"a → b"};
    state.modelFailed = true;
    const auto items = content.items(state);
    for (const char* title : {"Talvoro 2.1.0 Is Available…", "Undo Learning a → b",
                              "Retry Loading the Speech Model", "Open Talvoro…", "Quit Talvoro"}) {
        item(items, title).action();
    }
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"open https://example.invalid/download",
                                                       "undo", "reload", "window", "quit"}));
}

TEST_F(MenuContentTest, CorrectionPromptSavesIntoTheEntryThatWasNewest) {
    const auto items = content.items(withHistory("their going home"));
    // The answer is set after the menu is built, since the prompt is asked only when the action
    // runs.
    prompt.answer = "they're going home";
    item(items, "Correct Last Dictation…").action();
    EXPECT_EQ(prompt.shown, (std::vector<std::string>{"their going home"}));
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"correct " + kEntryID.uuidString() +
                                                       " they're going home"}));
}

TEST_F(MenuContentTest, CancellingTheCorrectionPromptChangesNothing) {
    const auto items = content.items(withHistory());
    // No answer stands for a cancelled prompt.
    prompt.answer.reset();
    item(items, "Correct Last Dictation…").action();
    // Shows that the prompt did open, so the absence of calls comes from the cancelling.
    EXPECT_EQ(prompt.shown.size(), 1u);
    EXPECT_TRUE(actions.calls.empty());
}

// The failed model's item follows the state: once a new load leaves the failed state, the
// rebuilt menu has no such item.
TEST_F(MenuContentTest, RetryLoadingGoesOnceTheModelNoLongerFailed) {
    MenuState state;
    state.headline = "Model failed";
    state.modelFailed = true;
    auto items = content.items(state);
    item(items, "Retry Loading the Speech Model").action();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"reload"}));
    state.modelFailed = false;
    // Searches within each line, because the described title is wrapped in brackets.
    for (const auto& line : describe(content.items(state))) {
        EXPECT_EQ(line.find("Retry Loading"), std::string::npos);
    }
}

}  // namespace
}  // namespace talvoro::app
