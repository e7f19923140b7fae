/*
 * Checks the watcher that follows a pasted text in a field and reports what the user changes in
 * it. `WatchRig` joins a simulated desktop, a paster and the watcher: a test pastes, starts the
 * watch, changes the field and moves the clock on. Outcomes are read from two places, the edits
 * handed to `onEdited` and the log messages that tell whether the paste was found and why the
 * watch ended. A table covers the ways a watch can end, and separate tests cover timing, repeated
 * text, texts that are not watched and the watcher's destruction. Time stands still unless a test
 * advances it, and pending work has to be drained before results are checked.
 */
#include "Talvoro/CorrectionWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Desktop/Accessibility/AccessibilityNames.h"
#include "Platform/Desktop/Workspace/Workspace.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Text/UTF16.h"
#include "Talvoro/Paster.h"
#include "TalvoroTests/SimulatedDesktopRig.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using platform::desktop::FieldKind;
using platform::desktop::SimulatedDesktop;
using platform::text::utf16;
using platform::text::utf8;
namespace accessibility = platform::accessibility;

// A watch on the simulated desktop: the paster pastes into the editor's focused field and the
// watcher follows it; time moves in small steps so that every timer fires as it would.
class WatchRig {
  public:
    // Declared first, because the members below are built from its desktop, keyboard, queue and
    // clock; it is therefore also destroyed last.
    talvorotests::SimulatedDesktopRig rig;
    SimulatedDesktop& desktop = rig.desktop;
    Paster paster{desktop.pasteboard(), desktop.accessibility(), rig.keyboard, desktop.workspace(),
                  rig.mainQueue};
    CorrectionWatcher watcher{desktop.accessibility(), desktop.workspace(), rig.mainQueue,
                              rig.clock};
    platform::log::ScopedLogCapture log;
    std::vector<CorrectionWatcher::Edit> edits;
    // The field pasted into; a case's setup may focus another.
    SimulatedDesktop::FieldID field = rig.field;

    WatchRig() {
        // The callback writes through `this`, so a rig must stay where it was built; the cases
        // receive it by reference.
        watcher.onEdited = [this](const CorrectionWatcher::Edit& edit) { edits.push_back(edit); };
    }

    // Only pastes. The watch has a call of its own, so a test can move the cursor in between or
    // start watching before the text arrives.
    void paste(std::string_view text) {
        paster.paste(text, false);
        rig.settle();
    }

    // Starts a watch with a fixed entry and application; without `pid` it is the rig's editor that
    // is watched. The raw text differs from the pasted one by its `raw ` prefix, so a mix-up of
    // the two would show in the edit.
    void watch(std::string_view text, std::optional<std::int32_t> pid = std::nullopt) {
        watcher.start(text, "raw " + std::string(text), "entry-1", pid.value_or(rig.editor),
                      "com.example.editor");
        settle();
    }

    void pasteAndWatch(std::string_view text) {
        paste(text);
        watch(text);
    }

    // The watcher is drained before the rig settles, so what the drain leaves for the rest of the
    // rig is handled within the same call.
    void settle() {
        watcher.drain();
        rig.settle();
    }

    // Lets what happened reach the watcher, then moves time on in steps of 10 ms.
    void pass(std::chrono::milliseconds duration) {
        settle();
        // One large jump would give a timer set by another timer no chance to run at its own
        // moment. The last step takes only what is left: 25 ms becomes 10, 10 and 5.
        for (auto left = duration; left > 0ms; left -= 10ms) {
            rig.clock->advance(std::min<std::chrono::milliseconds>(left, 10ms));
            settle();
        }
    }

    // The reasons the watches ended with, in order.
    std::vector<std::string> endings() const {
        std::vector<std::string> reasons;
        for (const std::string& message : log.messages("learn")) {
            if (message.starts_with("Correction watch ended (")) {
                // The searched prefix is 24 units long, and `find` counts from the start of the
                // message, hence the subtraction: for `Correction watch ended (quiet)` the bracket
                // is at 29, which leaves the 5 units of `quiet`.
                reasons.push_back(message.substr(24, message.find(')') - 24));
            }
        }
        return reasons;
    }

    // Stays true once a paste was found, even after that watch has ended, because it searches the
    // whole captured log.
    bool located() const {
        for (const std::string& message : log.messages("learn")) {
            if (message == "Watching a field for corrections") {
                return true;
            }
        }
        return false;
    }
};

// One row: the field before the paste, the pasted text, what the user and the desktop do
// afterwards, how the watch ends and what it reports.
struct WatchCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    // Run first: faults, another field.
    std::function<void(WatchRig&)> setup;
    // Typed into the field before the paste; when empty, the field is left as the setup made it.
    std::u16string before;
    std::string pasted;
    std::function<void(WatchRig&)> script;
    // The text between the brackets of the log message, as `endings` cuts it out.
    std::string reason;
    // No value means that no edit at all may be reported, not that an empty one is expected.
    std::optional<std::string> edited;
};

class CorrectionWatchTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(CorrectionWatchTest, EndsAsTheCaseExpects) {
    const WatchCase& c = GetParam();
    WatchRig w;
    if (c.setup) {
        // Runs before anything is typed, because it may put another field into `field` or change
        // how the field takes its input.
        c.setup(w);
    }
    if (!c.before.empty()) {
        w.desktop.type(w.field, c.before);
    }
    w.pasteAndWatch(c.pasted);
    // No time has passed since the watch started, so the paste is not located yet. That is why
    // many scripts begin by letting a second go by.
    c.script(w);
    // Whatever is left ends by the time limit.
    w.pass(61s);
    // Asserted before `front` is read. It also catches a watch that ends twice, or one that the
    // time limit did not end.
    ASSERT_EQ(w.endings().size(), 1U) << ::testing::PrintToString(w.endings());
    EXPECT_EQ(w.endings().front(), c.reason);
    if (c.edited) {
        ASSERT_EQ(w.edits.size(), 1U);
        EXPECT_EQ(w.edits[0].edited, *c.edited);
    } else {
        // The text after the check is evaluated only when the check fails, so `edits[0]` is read
        // only where it exists.
        EXPECT_TRUE(w.edits.empty()) << w.edits[0].edited;
    }
}

// One row fills a field with ten digits 2,000 times over. In those 20,000 units the paste is not
// found, although it was made.
std::u16string repeated(std::u16string_view text, int times) {
    std::u16string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CorrectionWatchTest,
    ::testing::Values(
        WatchCase{"commaAndExclamationMark",
                  {},
                  u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      // The second gives the watcher time to find the paste, so that the rewrite
                      // counts as a change to it.
                      w.pass(1s);
                      w.desktop.setText(w.field, u"see you, at the cafe!");
                  },
                  "quiet",
                  "see you, at the cafe!"},
        WatchCase{"changedAndChangedBack",
                  {},
                  u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      w.pass(1s);
                      w.desktop.type(w.field, u"!");
                      w.pass(1s);
                      // The text is back to the pasted one before five quiet seconds are over. The
                      // watch still ends as quiet, but there is no difference to report.
                      w.desktop.backspace(w.field);
                  },
                  "quiet",
                  std::nullopt},
        WatchCase{"nothingTypedEndsAtTheTimeLimit",
                  {},
                  u"",
                  "see you at the cafe",
                  [](WatchRig&) {},
                  "time limit",
                  std::nullopt},
        WatchCase{"theOccurrenceNearestTheCursor",
                  {},
                  u"go home, then ",
                  "go home",
                  [](WatchRig& w) {
                      w.pass(1s);
                      // The cursor stands behind the second `go home`. Taking off `me` and typing
                      // `use` makes `go house` there, while the first occurrence stays as it was.
                      w.desktop.backspace(w.field);
                      w.desktop.backspace(w.field);
                      w.desktop.type(w.field, u"use");
                  },
                  "quiet",
                  "go house"},
        WatchCase{"curlyQuotesAndNoBreakSpacesAreNoEdit",
                  [](WatchRig& w) {
                      // The application types its own quotes and spaces.
                      w.desktop.setInsertTransform(w.field, [](std::u16string_view text) {
                          std::u16string typed;
                          // Double quotes alternate between the opening and the closing form,
                          // starting anew with each inserted text.
                          bool opening = true;
                          for (const char16_t unit : text) {
                              if (unit == u'\'') {
                                  typed += u'\u2019';
                              } else if (unit == u'"') {
                                  typed += opening ? u'\u201C' : u'\u201D';
                                  opening = !opening;
                              } else if (unit == u' ') {
                                  typed += u'\u00A0';
                              } else {
                                  typed += unit;
                              }
                          }
                          return typed;
                      });
                  },
                  u"", "it's \"fine\" now",
                  [](WatchRig& w) {
                      w.desktop.setText(w.field, u"it\u2019s \u201Cfine\u201D\u00A0now");
                      // Longer than the five quiet seconds, yet the expected reason stays the time
                      // limit: a change that only swaps kinds of quotes and spaces does not start
                      // the quiet period.
                      w.pass(6s);
                  },
                  "time limit", std::nullopt},
        WatchCase{"deletingTheWholeFieldReportsNothing",
                  {},
                  u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      w.pass(1s);
                      w.desktop.setText(w.field, u"");
                  },
                  "field cleared",
                  std::nullopt},
        WatchCase{"aStableChangeBeforeTheFieldIsClearedIsReported",
                  {},
                  u"Hi: ",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      w.pass(1s);
                      // The reported edit takes in what is typed at the end of the paste, but not
                      // the `Hi: ` that stood before it.
                      w.desktop.type(w.field, u" soon");
                      // Without this second the change would not have held long enough to be
                      // reported when the field is cleared.
                      w.pass(1s);
                      w.desktop.setText(w.field, u"");
                  },
                  "field cleared",
                  "see you at the cafe soon"},
        WatchCase{"typingUntilTheNextDictationReportsNothing",
                  {},
                  u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      w.pass(1s);
                      w.desktop.type(w.field, u" soon");
                      // Too short for the change to count as held, so the next dictation drops it;
                      // the following row waits 300 ms and gets its report.
                      w.pass(200ms);
                      w.watcher.finishNow();
                      w.settle();
                  },
                  "next dictation",
                  std::nullopt},
        WatchCase{"aChangeHeldBeforeTheNextDictationIsReported",
                  {},
                  u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      w.pass(1s);
                      w.desktop.type(w.field, u" soon");
                      w.pass(300ms);
                      w.watcher.finishNow();
                      w.settle();
                  },
                  "next dictation",
                  "see you at the cafe soon"},
        WatchCase{"growingPastThreeTimesPlusFortyEndsTheWatch",
                  {},
                  u"",
                  "hello",
                  [](WatchRig& w) {
                      w.pass(1s);
                      // The added 51 characters make 56 with `hello`, one more than three times 5
                      // plus 40. The stretch then counts as lost, with the same reason as a
                      // cleared field.
                      w.desktop.type(w.field, u" " + std::u16string(50, u'x'));
                  },
                  "field cleared",
                  std::nullopt},
        WatchCase{"aRebuiltElementIsStillWatched",
                  {},
                  u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      w.pass(1s);
                      // The later typing must still be reported, so the watch has to carry over to
                      // the element that replaces the first one.
                      w.desktop.rebuild(w.field);
                      w.pass(1s);
                      w.desktop.type(w.field, u" soon");
                  },
                  "quiet",
                  "see you at the cafe soon"},
        WatchCase{"aRemovedFieldIsGone",
                  {},
                  u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      w.pass(1s);
                      w.desktop.remove(w.field);
                  },
                  "field gone",
                  std::nullopt},
        WatchCase{"aVanishedProcessIsGone",
                  {},
                  u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      w.pass(1s);
                      w.desktop.quit(w.rig.editor);
                  },
                  "field gone",
                  std::nullopt},
        WatchCase{"focusMovingToAnotherFieldEndsTheWatchWithItsEdit",
                  {},
                  u"Hi: ",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      // Added now but focused only at the end of the script, after the edit has
                      // held for a second.
                      const auto other = w.desktop.addField(w.rig.editor, FieldKind::multiLine);
                      w.pass(1s);
                      w.desktop.type(w.field, u" soon");
                      w.pass(1s);
                      w.desktop.focus(other);
                  },
                  "focus left",
                  "see you at the cafe soon"},
        WatchCase{"anotherApplicationComingForwardEndsTheWatch",
                  {},
                  u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      const auto other = w.desktop.launch("com.example.mail", "Mail");
                      w.pass(1s);
                      w.desktop.activate(other);
                  },
                  "focus left",
                  std::nullopt},
        WatchCase{"anUnreadableFieldEndsAfterTwoReads",
                  {},
                  u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      w.pass(1s);
                      w.desktop.failAttribute(w.field, accessibility::kAttributeValue);
                      w.desktop.type(w.field, u"a");
                      // Keeps the two failed reads apart. The first is tolerated, and only the one
                      // after the next letter ends the watch.
                      w.pass(1s);
                      w.desktop.type(w.field, u"b");
                  },
                  "unreadable",
                  std::nullopt},
        WatchCase{"aFieldShowingItsPlaceholderReadsAsEmpty",
                  [](WatchRig& w) {
                      // Put into `w.field`, so that the steps after the setup work on this field
                      // and not on the rig's own.
                      w.field = w.desktop.addField(w.rig.editor, FieldKind::plain, u"Search");
                      w.desktop.focus(w.field);
                  },
                  u"", "see you at the cafe",
                  [](WatchRig& w) {
                      const auto field = w.field;
                      w.pass(1s);
                      // The emptied field then gives its placeholder `Search` as its value, which
                      // must count as empty text and not as an edit.
                      w.desktop.setValueShowsPlaceholder(field, true);
                      w.desktop.setText(field, u"");
                  },
                  "field cleared", std::nullopt},
        WatchCase{"aSecureFieldIsNeverWatched",
                  [](WatchRig& w) {
                      w.field = w.desktop.addField(w.rig.editor, FieldKind::secure);
                      w.desktop.focus(w.field);
                  },
                  u"", "hunter two",
                  [](WatchRig& w) {
                      // With only secure fields focused during the watch, the attempts to find the
                      // paste run out as if none had arrived.
                      const auto password = w.desktop.addField(w.rig.editor, FieldKind::secure);
                      w.desktop.focus(password);
                  },
                  "paste not found", std::nullopt},
        WatchCase{"anApplicationTooSlowToAnswer",
                  [](WatchRig& w) { w.desktop.setResponseTime(w.rig.editor, 260ms); }, u"",
                  "see you at the cafe", [](WatchRig&) {}, "paste not found", std::nullopt},
        WatchCase{"aFieldOverTheLimit",
                  {},
                  repeated(u"0123456789", 2000),
                  "see you at the cafe",
                  [](WatchRig&) {},
                  "paste not found",
                  std::nullopt},
        WatchCase{"aFieldWithoutValueNotificationsIsReadEveryTwoSeconds",
                  [](WatchRig& w) { w.desktop.setValueChangesObservable(w.field, false); }, u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      // Only the regular reading can notice this change. The 61 seconds that
                      // follow leave room for it and for the quiet period.
                      w.pass(1s);
                      w.desktop.type(w.field, u" soon");
                  },
                  "quiet", "see you at the cafe soon"},
        WatchCase{"anApplicationWithoutObserversIsReadEveryTwoSeconds",
                  [](WatchRig& w) { w.desktop.setObserversFail(w.rig.editor, true); }, u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      w.pass(1s);
                      w.desktop.type(w.field, u" soon");
                  },
                  "quiet", "see you at the cafe soon"},
        WatchCase{"focusOnAnInnerElementFindsItsEditableAncestor",
                  [](WatchRig& w) { w.desktop.setFocusOnInnerElement(w.field, true); }, u"",
                  "see you at the cafe",
                  [](WatchRig& w) {
                      // The focus lies on an element inside the field, so the edit is reported
                      // only if the watcher goes up to the editable one.
                      w.pass(1s);
                      w.desktop.type(w.field, u" soon");
                  },
                  "quiet", "see you at the cafe soon"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CorrectionWatcherTest, ReportsFiveSecondsAfterTheLastKeystrokeWithTheWholeEdit) {
    WatchRig w;
    w.pasteAndWatch("see you at the cafe");
    w.pass(1s);
    w.desktop.type(w.rig.field, u",");
    w.pass(2s);
    w.desktop.type(w.rig.field, u"!");
    // The quiet period counts from the last change, not from the comma two seconds before it: 4.99
    // s after the exclamation mark nothing is reported, and 20 ms later the edit is there.
    w.pass(4990ms);
    EXPECT_TRUE(w.edits.empty());
    w.pass(20ms);
    ASSERT_EQ(w.edits.size(), 1U);
    // Both changes arrive as one edit, together with the raw text, entry and application that were
    // given at the start.
    const CorrectionWatcher::Edit expected{"see you at the cafe",     "see you at the cafe,!",
                                           "raw see you at the cafe", "entry-1",
                                           "com.example.editor",      false};
    EXPECT_EQ(w.edits[0], expected);
    EXPECT_EQ(w.endings(), std::vector<std::string>{"quiet"});
    // A watch that has ended must leave no registration behind on the desktop.
    EXPECT_EQ(w.desktop.registrationCount(), 0U);
}

TEST(CorrectionWatcherTest, TheNextPasteEndsTheWatchWithItsEdit) {
    WatchRig w;
    w.pasteAndWatch("first part");
    w.pass(1s);
    w.desktop.type(w.rig.field, u" fixed");
    w.pass(1s);
    // The next dictation goes to another application at once, before the watch notices that
    // its application went back.
    const auto mail = w.desktop.launch("com.example.mail", "Mail");
    const auto message = w.desktop.addField(mail, FieldKind::multiLine);
    w.desktop.focus(message);
    w.desktop.activate(mail);
    w.paste("second part");
    // Starting a watch ends the one in progress, and its edit, held for a second by now, is
    // reported first. The new watch is still running when the endings are checked, so only one is
    // listed.
    w.watcher.start("second part", "", "entry-2", mail, "com.example.mail");
    w.pass(1s);
    ASSERT_EQ(w.edits.size(), 1U);
    EXPECT_EQ(w.edits[0].original, "first part");
    EXPECT_EQ(w.edits[0].edited, "first part fixed");
    EXPECT_EQ(w.endings(), std::vector<std::string>{"next paste"});
    EXPECT_TRUE(w.located());
}

TEST(CorrectionWatcherTest, TextsItDoesNotWatch) {
    // One character more than the longest text that is still watched, as the next test shows.
    const std::string tooLong(2001, 'a');
    WatchRig w;
    w.desktop.type(w.rig.field, utf16(tooLong));
    w.watch(tooLong);
    // White space alone, here with a tab and a no-break space, leaves nothing to compare.
    w.watch(" \t\u00A0 ");
    w.desktop.setText(w.rig.field, u"mine");
    // The text is in the field this time; what rules the watch out is that the process is the
    // test's own.
    w.watch("mine", platform::workspace::currentProcessID());
    w.pass(2s);
    EXPECT_FALSE(w.located());
    // Locating gives up after 1.6 s, and two seconds have passed. No ending therefore means that
    // no watch began, rather than that one is still searching.
    EXPECT_TRUE(w.endings().empty());
}

TEST(CorrectionWatcherTest, ATextOfTwoThousandCharactersIsWatched) {
    // Two thousand characters of two units each.
    const std::string text = utf8(repeated(u"e\u0301", 2000));
    WatchRig w;
    w.pasteAndWatch(text);
    w.pass(1s);
    EXPECT_TRUE(w.located());
}

TEST(CorrectionWatcherTest, TheCursorChoosesBetweenTwoOccurrences) {
    WatchRig w;
    w.desktop.type(w.rig.field, u"go home, then ");
    w.paste("go home");
    // Unit 7 is the end of the first `go home`; the second ends at 21, where the paste left the
    // cursor.
    w.desktop.setCursor(w.rig.field, 7);
    w.watch("go home");
    w.pass(1s);
    // The first occurrence is watched: editing it is reported.
    w.desktop.select(w.rig.field, {5, 2});
    w.desktop.type(w.rig.field, u"use");
    w.pass(6s);
    ASSERT_EQ(w.edits.size(), 1U);
    EXPECT_EQ(w.edits[0].edited, "go house");
}

TEST(CorrectionWatcherTest, ReadsAtMostOncePerFifteenHundredthsOfASecond) {
    WatchRig w;
    w.pasteAndWatch("see you at the cafe");
    w.pass(1s);
    // Taken after the paste was found, so the reads made while locating are not counted.
    const std::size_t before = w.desktop.valueReadCount(w.rig.field);
    for (int i = 0; i < 10; ++i) {
        w.desktop.type(w.rig.field, u"x");
        w.pass(10ms);
    }
    // Ten changes over 0.1 s: one read at once, the next 0.15 s after it.
    EXPECT_EQ(w.desktop.valueReadCount(w.rig.field) - before, 1U);
    // Takes the time since the first change to about 160 ms, just past the 150 ms between two
    // reads. The nine later letters share this one read.
    w.pass(60ms);
    EXPECT_EQ(w.desktop.valueReadCount(w.rig.field) - before, 2U);
}

TEST(CorrectionWatcherTest, GivesUpLocatingAfterTenAttempts) {
    WatchRig w;
    // With a button in focus there is no editable field in which the text could be found.
    w.desktop.focusButton(w.rig.editor);
    w.watch("nowhere");
    // Attempts at 0.25 s and then every 0.15 s: the tenth at 1.6 s.
    w.pass(1590ms);
    // Nine attempts have failed by 1.59 s and the watch is still open; the next 20 ms take it past
    // the tenth.
    EXPECT_TRUE(w.endings().empty());
    w.pass(20ms);
    EXPECT_EQ(w.endings(), std::vector<std::string>{"paste not found"});
}

TEST(CorrectionWatcherTest, FindsAPasteThatArrivesWhileLocating) {
    WatchRig w;
    // The watch starts before the paste. The attempts from 0.25 s to 1 s find nothing, and the
    // next one, at 1.15 s, falls within the 200 ms after the text arrives.
    w.watch("late text");
    w.pass(1s);
    w.paste("late text");
    w.pass(200ms);
    EXPECT_TRUE(w.located());
}

TEST(CorrectionWatcherTest, SkipsTerminalsPasswordManagersAndItselfOnBothPlatforms) {
    const auto& skipped = CorrectionWatcher::skippedBundles();
    // The list mixes reverse-domain identifiers with plain application names, since each is looked
    // up exactly as it is written.
    for (const char* identifier :
         {"com.apple.Terminal", "com.mitchellh.ghostty", "net.kovidgoyal.kitty",
          "com.github.wez.wezterm", "com.ostrelbimna.talvoro", "kitty", "Alacritty", "Code",
          "1Password", "Talvoro"}) {
        EXPECT_TRUE(skipped.contains(identifier)) << identifier;
    }
    // The identifier the other tests watch under must not be in the set, or a set that held too
    // much could pass.
    EXPECT_FALSE(skipped.contains("com.example.editor"));
}

TEST(CorrectionWatcherTest, AWatcherGoneBeforeItsEditArrivesReportsNothing) {
    // Declared outside the block, so it outlives the watcher: a late report would still land here
    // and be noticed.
    std::vector<CorrectionWatcher::Edit> edits;
    talvorotests::SimulatedDesktopRig rig;
    {
        CorrectionWatcher watcher{rig.desktop.accessibility(), rig.desktop.workspace(),
                                  rig.mainQueue, rig.clock};
        watcher.onEdited = [&](const CorrectionWatcher::Edit& edit) { edits.push_back(edit); };
        rig.desktop.type(rig.field, u"some text");
        watcher.start("some text", "", "", rig.editor, std::nullopt);
        // Half a second, enough for the first attempt at 0.25 s. Only the watcher is drained in
        // these loops; the main queue is left alone until the watcher is gone.
        for (int i = 0; i < 50; ++i) {
            rig.clock->advance(10ms);
            watcher.drain();
        }
        rig.desktop.type(rig.field, u" more");
        for (int i = 0; i < 50; ++i) {
            rig.clock->advance(10ms);
            watcher.drain();
        }
        // Ends the watch while it holds an edit that has stood for half a second, so there is
        // something to report when the block destroys the watcher.
        watcher.finishNow();
        watcher.drain();
    }
    // Runs whatever was still waiting for the main queue; none of it may call back on behalf of
    // the destroyed watcher.
    rig.mainQueue.runUntilIdle();
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(rig.desktop.registrationCount(), 0U);
}

}  // namespace
}  // namespace talvoro
