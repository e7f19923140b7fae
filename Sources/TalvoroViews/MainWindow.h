#pragma once

#include <memory>

#include "Platform/Defaults/UserDefaults.h"
#include "Talvoro/WindowFrame.h"
#include "TalvoroViews/MainView.h"

class QMenu;
class QString;
class QWidget;

namespace talvoro::views {

// The application's one main window, made on the first showWindow() and kept, shown or
// hidden, for the life of this object. Closing it only hides it, so the selected page and what
// the pages hold come back with it; closing it never ends the application.
//
// The window's frame is kept in the user defaults under MainWindowLayout::kFrameName: the
// saved size is used when the window is made (a missing or unreadable entry gives the default
// size), the window is centred on the screen, and later moves and resizes are saved.
//
// Used on the main thread only.
class MainWindow {
  public:
    MainWindow(MainViewSources sources, platform::defaults::UserDefaults& defaults);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Makes the window on the first call; on every call, has the login item's state and the
    // permissions read again, then brings the window forward, out of the dock if minimised,
    // and makes it the active window.
    void showWindow();

    // None until the first showWindow().
    QWidget* window() const;
    MainView* view() const;

    // A menu of that title in the window's menu bar, which is made on the first call (the
    // application's menu, on a desktop without a tray). Only once the window exists.
    QMenu* addMenu(const QString& title);

  private:
    class Host;

    MainViewSources sources_;
    SavedWindowFrame frame_;
    std::unique_ptr<Host> window_;
};

}  // namespace talvoro::views
