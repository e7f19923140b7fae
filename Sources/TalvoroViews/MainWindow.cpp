#include "TalvoroViews/MainWindow.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "TalvoroViews/ViewSupport.h"

namespace talvoro::views {

// The top-level window around the main view. It saves its frame after each burst of moves
// and resizes, and whenever it is hidden.
class MainWindow::Host : public QWidget {
  public:
    Host(const MainViewSources& sources, SavedWindowFrame& frame) : frame_(frame) {
        setObjectName("mainWindow");
        setWindowTitle(qt(MainWindowLayout::kTitle));
        setWindowIcon(symbolIcon("talvoro", Qt::black, 64));
        // Closing hides; the application lives on in its menu-bar item.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAttribute(Qt::WA_QuitOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new MainView(sources, this);
        layout->addWidget(view_);
        setMinimumSize(MainWindowLayout::kMinimumSize.width, MainWindowLayout::kMinimumSize.height);
    }

    MainView* view() const { return view_; }

    // The frame to keep: the normal one while maximised, minimised or full screen, so that
    // the window comes back at the size the user gave it.
    std::optional<WindowFrame> frameToKeep() const {
        const QRect rect =
            (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
                ? normalGeometry()
                : geometry();
        if (rect.width() <= 0 || rect.height() <= 0) {
            return std::nullopt;
        }
        return WindowFrame{rect.x(), rect.y(), rect.width(), rect.height()};
    }

    void saveFrame() {
        if (const auto frame = frameToKeep()) {
            frame_.save(*frame);
        }
    }

  protected:
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        scheduleSave();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        scheduleSave();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        saveFrame();
    }

  private:
    // A drag sends many moves; the defaults file is written once the burst is over. Frames a
    // hidden window goes through while it is being made are not the user's.
    void scheduleSave() {
        if (savePending_ || !isVisible()) {
            return;
        }
        savePending_ = true;
        QTimer::singleShot(0, this, [this] {
            savePending_ = false;
            if (isVisible()) {
                saveFrame();
            }
        });
    }

    SavedWindowFrame& frame_;
    MainView* view_ = nullptr;
    bool savePending_ = false;
};

MainWindow::MainWindow(MainViewSources sources, platform::defaults::UserDefaults& defaults)
    : sources_(std::move(sources)), frame_(defaults, std::string(MainWindowLayout::kFrameName)) {}

MainWindow::~MainWindow() {
    if (window_ && window_->isVisible()) {
        window_->saveFrame();
    }
}

QWidget* MainWindow::window() const {
    return window_.get();
}

MainView* MainWindow::view() const {
    return window_ ? window_->view() : nullptr;
}

QMenu* MainWindow::addMenu(const QString& title) {
    auto* bar = window_->findChild<QMenuBar*>(QStringLiteral("menuBar"));
    if (bar == nullptr) {
        bar = new QMenuBar(window_.get());
        bar->setObjectName(QStringLiteral("menuBar"));
        window_->layout()->setMenuBar(bar);
    }
    return bar->addMenu(title);
}

void MainWindow::showWindow() {
    if (!window_) {
        window_ = std::make_unique<Host>(sources_, frame_);
        WindowFrame screen;
        if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            const QRect area = primary->availableGeometry();
            screen = {area.x(), area.y(), area.width(), area.height()};
        }
        const WindowFrame placed = placeWindow(frame_.load(), MainWindowLayout::kDefaultSize,
                                               MainWindowLayout::kMinimumSize, screen);
        window_->setGeometry(placed.x, placed.y, placed.width, placed.height);
    }
    sources_.settings.refreshLaunchAtLogin();
    sources_.controller.refreshPermissions();
    if (window_->isMinimized()) {
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace talvoro::views
