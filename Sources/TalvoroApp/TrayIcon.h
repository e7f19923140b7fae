#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TalvoroApp/MenuContent.h"

class QIcon;
class QMenu;

namespace talvoro::app {

class QtMainLoop;

// Whether a filled menu carries the items' keyboard shortcuts: a window's menu bar does, and
// they work while the window has the focus; a tray menu has no window to take keys, so it
// shows none.
enum class Shortcuts { shown, leftOut };

// Fills `menu` with the items, replacing what it held: commands as actions (with their
// shortcuts when asked), lines that are not commands as disabled actions, and separators.
void fillMenu(QMenu& menu, const std::vector<MenuItem>& items, Shortcuts shortcuts);

// The application's presence outside its window: an icon in the system tray whose menu is the
// menu content. The menu keeps the main queue in its tracking mode while it is open.
//
// Without a tray host (a bare X server, a desktop without a notification area) the icon cannot
// be seen: that is logged once and the application runs on; its window is still reached by a
// second launch. Used on Qt's thread, after the QApplication is made.
class TrayIcon {
  public:
    // Whether the session has a tray host to show an icon now.
    static bool isAvailable();

    explicit TrayIcon(QtMainLoop& loop);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Rebuilds the menu from the items and draws the icon for the symbol's name (the names of
    // the menu-bar icon's states; an unknown name draws the plain waveform).
    void update(const std::vector<MenuItem>& items, std::string_view symbol);

    // Whether a tray host showed the icon when it was made.
    bool hasTrayHost() const;
    QMenu& menu();
    const std::string& symbol() const;
    // The icon as drawn now.
    QIcon icon() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace talvoro::app
