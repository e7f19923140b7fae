#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

#include "Platform/System/Environment.h"

namespace talvoro::views::testing {

// The widgets' tests run on Qt's offscreen platform unless the caller chose another one, with
// one application object per test process.
class ViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!platform::system::environmentValue("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "TalvoroViewsTests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }

    // Lets the views redraw after what a test did.
    static void settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
        }
    }

    template <typename Widget = QWidget>
    static Widget* find(QWidget* root, const QString& name) {
        auto* found = root->findChild<Widget*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Acts on the modal dialog as soon as it runs its loop: the test's hand on a dialog that
    // blocks the call that showed it.
    static void whenModal(std::function<void(QWidget*)> act, int triesLeft = 100000) {
        QTimer::singleShot(0, [act = std::move(act), triesLeft] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                act(modal);
            } else if (triesLeft > 0) {
                whenModal(act, triesLeft - 1);
            } else {
                ADD_FAILURE() << "no modal dialog came up";
            }
        });
    }
};

}  // namespace talvoro::views::testing
