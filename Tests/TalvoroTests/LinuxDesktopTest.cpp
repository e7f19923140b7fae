// Qt before X11: the X11 headers define macros (None, Bool, Status...) that Qt's headers use
// as names.
#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include "TalvoroTests/LinuxDesktopTest.h"

namespace talvorotests {

struct QtApplication::State {
    State(int& argc, char** argv) : application(argc, argv) {}
    QGuiApplication application;
};

QtApplication::QtApplication() {
    // Qt keeps the arguments it was given for the application's life.
    static int argc = 1;
    static char name[] = "TalvoroTests";
    static char* argv[] = {name, nullptr};
    state_ = std::make_unique<State>(argc, argv);
}

QtApplication::~QtApplication() = default;

void pumpQt() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct QtWindow::State {
    QWindow window;
};

QtWindow::QtWindow(int width, int height) : state_(std::make_unique<State>()) {
    state_->window.resize(width, height);
}

QtWindow::~QtWindow() = default;

void QtWindow::show() {
    state_->window.show();
}

void QtWindow::requestActivate() {
    state_->window.requestActivate();
}

bool QtWindow::isExposed() const {
    return state_->window.isExposed();
}

std::uint64_t QtWindow::winId() const {
    return state_->window.winId();
}

}  // namespace talvorotests
