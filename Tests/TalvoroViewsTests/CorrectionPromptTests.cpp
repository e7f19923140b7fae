/*
 * Works the correction dialog as a user would, with clicks and keys, and checks what its save
 * callback receives. Each test hands the fixture a text and a function that acts on the open
 * dialog; the result is the text handed back, or none if the callback was not called. The text
 * must come back exactly as typed.
 */
#include "TalvoroViews/CorrectionPrompt.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TalvoroViewsTests/ViewTestSupport.h"

namespace talvoro::views {
namespace {

class CorrectionPromptTest : public testing::ViewTest {
  protected:
    // Runs the prompt on `text` while `act` works the dialog; answers what Save handed back.
    std::optional<std::string> run(const std::string& text, std::function<void(QWidget*)> act) {
        // Optional, so that an emptied text that was saved differs from a cancelled dialog.
        std::optional<std::string> saved;
        int calls = 0;
        // Set up beforehand, because the prompt does not return until the dialog is closed.
        whenModal(std::move(act));
        CorrectionPrompt::run(text, [&](std::string edited) {
            ++calls;
            saved = std::move(edited);
        });
        EXPECT_LE(calls, 1);
        return saved;
    }
    static void click(QWidget* dialog, const char* name) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton);
    }
};

TEST_F(CorrectionPromptTest, SaveWithoutEditsHandsBackTheTextUnchanged) {
    // Straight quotes, a double hyphen, a line break and a non-ASCII letter: things an editor
    // might replace or lose.
    const std::string text = "Meet \"Nadia\" -- at 3\nthen call Jörg";
    EXPECT_EQ(run(text, [](QWidget* dialog) { click(dialog, "save"); }), text);
}

TEST_F(CorrectionPromptTest, CancelHandsBackNothing) {
    EXPECT_EQ(run("text",
                  [](QWidget* dialog) {
                      // Edits first, so that cancelling has something to discard.
                      QTest::keyClicks(dialog->findChild<QPlainTextEdit*>("correctionText"), "x");
                      click(dialog, "cancel");
                  }),
              std::nullopt);
    EXPECT_EQ(run("text", [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }),
              std::nullopt);
    EXPECT_EQ(run("text",
                  [](QWidget* dialog) {
                      // Here Escape goes to the editor, which has the focus at first, and must
                      // still close the dialog.
                      QTest::keyClick(dialog->findChild<QPlainTextEdit*>("correctionText"),
                                      Qt::Key_Escape);
                  }),
              std::nullopt);
}

TEST_F(CorrectionPromptTest, TypedTextIsKeptAsTypedWithLineBreaks) {
    const auto saved = run("Call Nadya", [](QWidget* dialog) {
        auto* editor = dialog->findChild<QPlainTextEdit*>("correctionText");
        EXPECT_EQ(editor->size(), QSize(440, 130));
        EXPECT_EQ(dialog->focusWidget(), editor) << "the text takes the first keys";
        // Makes the two Backspaces remove "ya" wherever the cursor started; "ia" then gives "Call
        // Nadia".
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, "ia");
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, "\"quoted\" -- 'single'");
        click(dialog, "save");
    });
    EXPECT_EQ(saved, "Call Nadia\n\"quoted\" -- 'single'");
}

TEST_F(CorrectionPromptTest, AnEmptiedTextIsStillHandedBack) {
    EXPECT_EQ(run("gone",
                  [](QWidget* dialog) {
                      dialog->findChild<QPlainTextEdit*>("correctionText")->clear();
                      click(dialog, "save");
                  }),
              "");
    // Letters followed by separate combining accents must not be merged into single characters,
    // and the long tail must not be cut.
    const std::string combining = "e\u0301le\u0300ve " + std::string(5000, 'x');
    EXPECT_EQ(run(combining, [](QWidget* dialog) { click(dialog, "save"); }), combining);
}

}  // namespace
}  // namespace talvoro::views
