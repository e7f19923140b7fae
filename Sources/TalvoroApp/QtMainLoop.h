#pragma once

#include <memory>

#include "Platform/Concurrency/MainQueue.h"

class QMenu;

namespace talvoro::app {

// Runs the main queue from Qt's event loop, so that the application's work, delayed work and
// timers run on the thread of the widgets, between Qt's own events.
//
// A watcher thread waits for work on the queue and hands each batch to Qt's event loop, where
// the queue runs everything that is due; the watcher waits for that turn to finish before it
// watches again, so a busy queue never floods Qt with wake-ups. The queue keeps its own clock,
// so the application's timers fall due in real time and a test's on the clock it advances.
//
// While a menu is open the queue runs in its tracking mode: default-mode timers wait until the
// menu closes and then fire once, common-mode ones fire as usual.
//
// Made and destroyed on the thread that runs Qt's event loop, after the QApplication and
// before it goes. The queue outlives the bridge.
class QtMainLoop {
  public:
    explicit QtMainLoop(platform::concurrency::MainQueue& queue);
    ~QtMainLoop();
    QtMainLoop(const QtMainLoop&) = delete;
    QtMainLoop& operator=(const QtMainLoop&) = delete;

    // Runs the queue in its tracking mode while the menu is shown. The menu may go first.
    void track(QMenu& menu);

    // The menu tracking switches, for menus that are not QMenus.
    void beginTracking();
    void endTracking();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace talvoro::app
