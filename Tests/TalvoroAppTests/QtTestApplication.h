#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Platform/System/Environment.h"

namespace talvoro::app::testing {

// The process's QApplication, made on first use on `platformName` (Qt's offscreen platform
// unless a test asks for another set-up of it). Every test runs in a process of its own, so
// each test has a fresh one. It is never destroyed: at the process's exit Qt's own statics may
// already be gone, and its destructor would crash there.
inline QApplication& testApplication(const std::string& platformName = "offscreen") {
    static QApplication* application = [&] {
        platform::system::setEnvironmentValue("QT_QPA_PLATFORM", platformName);
        static int argc = 1;
        static char name[] = "TalvoroAppTests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *application;
}

// Runs Qt's events until the condition holds, waiting for events rather than spinning; false
// once `limit` of real time has passed, so that a faulty test fails instead of hanging.
inline bool processEventsUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(limit.count());
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

}  // namespace talvoro::app::testing
