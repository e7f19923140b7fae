#include "TalvoroApp/StartRefusal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <string>

#include "TalvoroAppTests/QtTestApplication.h"

namespace talvoro::app {
namespace {

// The window shows the reason as it is given, waits for the user, and is gone once closed.
TEST(StartRefusalTest, TheWindowSaysWhyAndReturnsOnceTheUserClosesIt) {
    testing::testApplication();
    const std::string reason =
        "Talvoro already runs, with its history in /tmp/Talvoro, so this copy does not start.";
    QString shown;
    bool visible = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box != nullptr && box->objectName() == "startRefusal") {
                shown = box->text();
                visible = box->isVisible();
                box->close();
            }
        }
    });
    // Should the window not be found, the test fails rather than waiting for ever.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    guard.start(10000);
    showStartRefusal(reason);
    EXPECT_TRUE(visible);
    EXPECT_EQ(shown.toStdString(), reason);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->objectName() == "startRefusal" && widget->isVisible());
    }
}

}  // namespace
}  // namespace talvoro::app
