/*
 * Draws the tray icon from a symbol's name and fills menus from a list of items. The constructor
 * registers the menu with the main loop, attaches it to the icon and shows a waveform until the
 * first update. Each update refills the tray's menu, but redraws the icon only when the symbol's
 * name has changed. fillMenu also serves menus outside the tray, which can carry shortcuts.
 */
#include "TalvoroApp/TrayIcon.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "Platform/Log/UnifiedLog.h"
#include "TalvoroApp/QtMainLoop.h"

namespace talvoro::app {

namespace {

// Pixels per side. The coordinates in paintSymbol are fixed numbers centred on 32, so changing
// this alone would crop the drawing or push it off centre.
constexpr int kIconSize = 64;

// One pass of a symbol's drawing: its strokes and fills in `ink` at `width`, and the bars cut
// out of a filled circle in `cut`.
void paintSymbol(QPainter& painter, std::string_view symbol, const QColor& ink, const QColor& cut,
                 double width) {
    painter.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF circle(8, 8, 48, 48);

    // Five bars centred on y = 32, at x = 16, 24, 32, 40 and 48; the tallest, 36 high, runs from
    // 14 to 50. It replaces the painter's pen, so it comes last in the branches that use it.
    auto drawBars = [&](const QColor& colour) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        const int heights[] = {12, 24, 36, 24, 12};
        for (int index = 0; index < 5; ++index) {
            const double x = 16 + index * 8;
            painter.drawLine(QPointF(x, 32 - heights[index] / 2.0),
                             QPointF(x, 32 + heights[index] / 2.0));
        }
    };

    if (symbol == "waveform.circle.fill") {
        painter.setBrush(ink);
        painter.drawEllipse(circle);
        drawBars(cut);
    } else if (symbol == "ellipsis.circle") {
        painter.drawEllipse(circle);
        painter.setBrush(ink);
        for (int index = 0; index < 3; ++index) {
            // The outline widens each dot: radius 2 plus half of a pen 5 wide gives 4.5.
            painter.drawEllipse(QPointF(20 + index * 12, 32), 2, 2);
        }
    } else if (symbol == "exclamationmark.triangle") {
        QPainterPath triangle;
        triangle.moveTo(32, 8);
        triangle.lineTo(57, 54);
        triangle.lineTo(7, 54);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawLine(QPointF(32, 24), QPointF(32, 38));
        // With round caps a point is drawn as a dot as wide as the pen.
        painter.drawPoint(QPointF(32, 46));
    } else if (symbol == "arrow.down.circle") {
        painter.drawEllipse(circle);
        painter.drawLine(QPointF(32, 18), QPointF(32, 46));
        painter.drawLine(QPointF(20, 34), QPointF(32, 46));
        painter.drawLine(QPointF(44, 34), QPointF(32, 46));
    } else {
        // The constructor's "waveform" has no branch of its own and is drawn here.
        drawBars(ink);
    }
}

// A simple drawing for each state of the icon: light strokes with a dark rim, so that it
// stands out on a light panel as on a dark one.
QIcon drawSymbol(std::string_view symbol) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor rim(0x24, 0x24, 0x24);
    // The wide dark pass goes first and the narrow light one over it, which leaves (9 - 5) / 2 = 2
    // pixels of rim on each side of a stroke. In the filled circle the first pass is all dark, and
    // the second cuts its bars in the rim's colour.
    paintSymbol(painter, symbol, rim, rim, 9);
    paintSymbol(painter, symbol, QColor(0xe8, 0xe8, 0xe8), rim, 5);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

void fillMenu(QMenu& menu, const std::vector<MenuItem>& items, Shortcuts shortcuts) {
    // The old actions go later, not now: the menu may be rebuilt from inside one of them.
    for (QAction* old : menu.actions()) {
        menu.removeAction(old);
        // Deletes only actions the menu owns; one that has another parent is just taken out.
        if (old->parent() == &menu) {
            old->deleteLater();
        }
    }
    for (const auto& item : items) {
        switch (item.kind) {
            case MenuItem::Kind::separator:
                menu.addSeparator();
                break;
            case MenuItem::Kind::line: {
                QAction* action = menu.addAction(QString::fromStdString(item.title));
                action->setEnabled(false);
                break;
            }
            case MenuItem::Kind::button: {
                QAction* action = menu.addAction(QString::fromStdString(item.title));
                if (shortcuts == Shortcuts::shown && !item.shortcut.empty()) {
                    action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
                }
                // The lambda holds its own copy of the item's action, since the item list may be
                // gone by the time the user clicks. With the QAction as context, the connection
                // ends when that is deleted.
                QObject::connect(action, &QAction::triggered, action, [run = item.action] {
                    if (run) {
                        run();
                    }
                });
                break;
            }
        }
    }
}

// The menu is declared before the icon, so the icon that points to it is destroyed first. `symbol`
// stays empty until the first update, although a waveform is already shown, so a first update with
// a name draws the icon.
struct TrayIcon::Impl {
    QMenu menu;
    QSystemTrayIcon icon;
    std::string symbol;
    bool hasTrayHost = false;
};

TrayIcon::TrayIcon(QtMainLoop& loop) : impl_(std::make_unique<Impl>()) {
    loop.track(impl_->menu);
    impl_->icon.setContextMenu(&impl_->menu);
    impl_->icon.setToolTip(QStringLiteral("Talvoro"));
    impl_->icon.setIcon(drawSymbol("waveform"));
    // A left click opens the same menu, as the menu-bar item does.
    QObject::connect(&impl_->icon, &QSystemTrayIcon::activated, &impl_->menu,
                     [menu = &impl_->menu](QSystemTrayIcon::ActivationReason reason) {
                         // Other reasons are ignored; a request for the context menu is already
                         // served through setContextMenu.
                         if (reason == QSystemTrayIcon::Trigger) {
                             menu->popup(QCursor::pos());
                         }
                     });
    // Asked once: a tray host that appears later does not change what hasTrayHost() returns.
    impl_->hasTrayHost = isAvailable();
    // Shown even without a host: a notification area that comes up later (a restarted panel)
    // takes the icon then.
    impl_->icon.show();
    if (!impl_->hasTrayHost) {
        const platform::log::Logger log("com.ostrelbimna.talvoro", "app");
        log.log(platform::log::LogType::info,
                "No system tray in this session: the Talvoro icon cannot be shown. Its menu is "
                "in the Talvoro window's menu bar, and every launch shows the window.");
    }
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::update(const std::vector<MenuItem>& items, std::string_view symbol) {
    fillMenu(impl_->menu, items, Shortcuts::leftOut);
    if (symbol != impl_->symbol) {
        impl_->symbol = std::string(symbol);
        impl_->icon.setIcon(drawSymbol(symbol));
    }
}

bool TrayIcon::hasTrayHost() const {
    return impl_->hasTrayHost;
}

QMenu& TrayIcon::menu() {
    return impl_->menu;
}

const std::string& TrayIcon::symbol() const {
    return impl_->symbol;
}

QIcon TrayIcon::icon() const {
    return impl_->icon.icon();
}

}  // namespace talvoro::app
