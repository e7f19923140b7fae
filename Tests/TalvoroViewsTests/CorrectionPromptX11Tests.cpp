// The correction prompt on an X display of the test's own, as the user meets it: another
// application holds the keyboard when the prompt is chosen, and the keys come from the keyboard
// through the server to whichever window holds the focus.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "Platform/System/Environment.h"
#include "TalvoroViews/CorrectionPrompt.h"
#include "TestSupport/X11TestWindow.h"
#include "TestSupport/XvfbRig.h"

namespace talvoro::views {
namespace {

TEST(CorrectionPromptX11Test, ThePromptTakesTheKeyboardAndEscapeClosesItAsCancel) {
    testsupport::XvfbRig xvfb;
    if (!xvfb.running()) {
        GTEST_SKIP() << "no virtual display: " << xvfb.reason();
    }
    platform::system::setEnvironmentValue("DISPLAY", xvfb.name());
    platform::system::setEnvironmentValue("QT_QPA_PLATFORM", "xcb");
    testsupport::X11TestWindow other(xvfb.name());
    static int argc = 1;
    static char name[] = "TalvoroViewsTests";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    // Once the prompt holds the keyboard, Escape is pressed on it; after five seconds of real
    // time without it, the test gives up and closes the prompt itself.
    bool heldTheKeyboard = false;
    int checks = 0;
    std::function<void()> pressEscapeOnceItHasTheKeyboard = [&] {
        QWidget* prompt = QApplication::activeModalWidget();
        if (prompt != nullptr && prompt->isActiveWindow() &&
            other.focusedWindow() == static_cast<unsigned long>(prompt->winId())) {
            heldTheKeyboard = true;
            other.type("Escape");
        } else if (++checks < 500) {
            QTimer::singleShot(10, pressEscapeOnceItHasTheKeyboard);
        } else if (prompt != nullptr) {
            prompt->close();
        }
    };
    QTimer::singleShot(0, pressEscapeOnceItHasTheKeyboard);
    std::optional<std::string> saved;
    CorrectionPrompt::run("Call Nadya", [&](std::string edited) { saved = std::move(edited); });
    EXPECT_TRUE(heldTheKeyboard) << "the prompt never took the keyboard from the other window";
    EXPECT_EQ(saved, std::nullopt);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace talvoro::views
