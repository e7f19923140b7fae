#include "TalvoroApp/QtMainLoop.h"

#include <QCoreApplication>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "Platform/Log/UnifiedLog.h"

namespace talvoro::app {

using platform::concurrency::RunLoopMode;

struct QtMainLoop::Impl {
    explicit Impl(platform::concurrency::MainQueue& queue) : queue(queue) {}

    platform::concurrency::MainQueue& queue;
    // Lives on Qt's thread: the turns posted to it are dropped with it.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::mutex mutex;
    std::condition_variable turnDone;
    bool turnPending = false;
    bool stopping = false;
    std::thread watcher;
    const platform::log::Logger log{"com.ostrelbimna.talvoro", "app"};

    void watch() {
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stopping) {
                    return;
                }
            }
            // The limit only bounds how long a stop may go unnoticed; stop() also posts.
            if (!queue.waitForWork(std::chrono::seconds(5))) {
                continue;
            }
            std::unique_lock lock(mutex);
            if (stopping) {
                return;
            }
            turnPending = true;
            QMetaObject::invokeMethod(
                context.get(), [this] { turn(); }, Qt::QueuedConnection);
            turnDone.wait(lock, [this] { return !turnPending || stopping; });
        }
    }

    // One turn of the queue on Qt's thread: everything posted and due runs. The watcher is let
    // go first, so that work which opens a modal dialog (a nested event loop) does not hold up
    // the queue until the dialog closes: the next turn then runs inside the nested loop.
    void turn() {
        {
            std::lock_guard lock(mutex);
            turnPending = false;
        }
        turnDone.notify_all();
        try {
            queue.runUntilIdle();
        } catch (const std::exception& error) {
            fail(error.what());
        } catch (...) {
            fail("an unknown exception");
        }
    }

    // What the work throws ends the application, as it would end the queue's own run().
    void fail(const char* what) {
        log.log(platform::log::LogType::fault,
                std::string("The main queue's work threw ") + what + "; quitting");
        QCoreApplication::exit(1);
    }
};

QtMainLoop::QtMainLoop(platform::concurrency::MainQueue& queue)
    : impl_(std::make_unique<Impl>(queue)) {
    impl_->watcher = std::thread([impl = impl_.get()] { impl->watch(); });
}

QtMainLoop::~QtMainLoop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->turnDone.notify_all();
    // Wakes the watcher if it waits for work; the empty item runs, or goes, with the queue.
    impl_->queue.async([] {});
    impl_->watcher.join();
    // A turn still posted is dropped with its context.
    impl_->context.reset();
}

void QtMainLoop::track(QMenu& menu) {
    QObject::connect(&menu, &QMenu::aboutToShow, impl_->context.get(), [this] { beginTracking(); });
    QObject::connect(&menu, &QMenu::aboutToHide, impl_->context.get(), [this] { endTracking(); });
    // A menu destroyed while open would otherwise leave the queue tracking for good.
    QObject::connect(&menu, &QObject::destroyed, impl_->context.get(), [this] { endTracking(); });
}

void QtMainLoop::beginTracking() {
    impl_->queue.setRunningMode(RunLoopMode::eventTracking);
}

void QtMainLoop::endTracking() {
    impl_->queue.setRunningMode(RunLoopMode::defaultMode);
}

}  // namespace talvoro::app
