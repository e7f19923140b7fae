#include "TalvoroApp/QtHUDDisplay.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "Platform/Desktop/Workspace/Compositing.h"
#include "Platform/Time/ReferenceDate.h"
#include "TalvoroApp/HUDPainter.h"

namespace talvoro::app {

namespace {

// About one display frame; the drawings move by time, not by frame count, so a late frame
// only draws a later picture.
constexpr int kFrameIntervalMs = 16;

HUDRect toRect(const QRect& rect) {
    return HUDRect{static_cast<double>(rect.x()), static_cast<double>(rect.y()),
                   static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

HUDScreen toScreen(const QScreen& screen) {
    return HUDScreen{toRect(screen.geometry()), toRect(screen.availableGeometry())};
}

// The panel's window: it draws the model on every frame while shown. Its bottom edge stays
// where it was placed and it grows upward when a notice needs more lines. Without a
// compositing manager its transparent parts would show black: the window is then cut to the
// pill's shape and the pill comes in at once, so that it looks as it does with one.
class PanelWindow final : public QWidget {
  public:
    PanelWindow(HUDModel& model, HUDSize size, std::shared_ptr<platform::time::Clock> clock)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                               Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
          model_(model),
          clock_(std::move(clock)) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        // Closing only hides it: the controller keeps it for the next show.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAttribute(Qt::WA_QuitOnClose, false);
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(QStringLiteral("Talvoro status"));
        nominalHeight_ = static_cast<int>(std::lround(size.height));
        resize(static_cast<int>(std::lround(size.width)), nominalHeight_);
        frames_.setTimerType(Qt::PreciseTimer);
        frames_.setInterval(kFrameIntervalMs);
        QObject::connect(&frames_, &QTimer::timeout, this, [this] {
            fitToPill();
            update();
        });
    }

    // The top left corner of the panel at its placed size.
    void place(QPoint origin) {
        bottom_ = origin.y() + nominalHeight_;
        left_ = origin.x();
        placed_ = true;
        fitToPill();
    }

    void orderFront() {
        if (!isVisible()) {
            shownAt_ = now();
            // Only an X display can lack a compositor; Qt's other platforms blend themselves.
            translucent_ = QGuiApplication::platformName() != QLatin1String("xcb") ||
                           platform::workspace::compositingManagerRuns();
        }
        fitToPill();
        show();
        raise();
        if (!frames_.isActive()) {
            frames_.start();
        }
    }

    void orderOut() {
        frames_.stop();
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const double t = now();
        paintHUD(painter, model_,
                 HUDSize{static_cast<double>(width()), static_cast<double>(height())}, t,
                 translucent_ ? hudAppearance(t - shownAt_) : 1);
    }

  private:
    // Gives the window the height the pill needs (never less than placed), its bottom edge
    // kept, and without a compositor cuts it to the pill.
    void fitToPill() {
        const HUDLayout layout = hudLayout(model_, width());
        const int needed =
            std::max(nominalHeight_, static_cast<int>(std::ceil(layout.canvasHeight)));
        if (needed != height() || (placed_ && (y() != bottom_ - needed || x() != left_))) {
            setGeometry(placed_ ? left_ : x(), placed_ ? bottom_ - needed : y(), width(), needed);
        }
        if (translucent_) {
            clearMask();
            return;
        }
        const double top = height() - (layout.canvasHeight - layout.pill.y);
        const QRectF pill(layout.pill.x, top, layout.pill.width, layout.pill.height);
        QPainterPath shape;
        shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

    double now() const { return platform::time::secondsSinceReferenceDate(clock_->now()); }

    HUDModel& model_;
    // When the panel last came on screen, in the frames' seconds.
    double shownAt_ = 0;
    // Whether a compositing manager blended the window when it last came on screen.
    bool translucent_ = true;
    int nominalHeight_ = 0;
    // Where place() put the panel: its left edge and its bottom edge.
    bool placed_ = false;
    int left_ = 0;
    int bottom_ = 0;
    std::shared_ptr<platform::time::Clock> clock_;
    QTimer frames_;
};

class QtHUDPanel final : public HUDPanel {
  public:
    QtHUDPanel(HUDModel& model, HUDSize size, std::shared_ptr<platform::time::Clock> clock)
        : window_(model, size, std::move(clock)) {}

    void setOrigin(HUDPoint origin) override {
        window_.place(QPoint(static_cast<int>(std::lround(origin.x)),
                             static_cast<int>(std::lround(origin.y))));
    }
    void orderFrontWithoutActivating() override { window_.orderFront(); }
    void orderOut() override { window_.orderOut(); }

    QWidget& window() { return window_; }

  private:
    PanelWindow window_;
};

}  // namespace

QtHUDDisplay::QtHUDDisplay(std::shared_ptr<platform::time::Clock> clock)
    : clock_(std::move(clock)) {}

QtHUDDisplay::~QtHUDDisplay() = default;

std::unique_ptr<HUDPanel> QtHUDDisplay::makePanel(HUDModel& model, HUDSize contentSize) {
    return std::make_unique<QtHUDPanel>(model, contentSize, clock_);
}

HUDPoint QtHUDDisplay::mouseLocation() {
    const QPoint position = QCursor::pos();
    return HUDPoint{static_cast<double>(position.x()), static_cast<double>(position.y())};
}

std::vector<HUDScreen> QtHUDDisplay::screens() {
    std::vector<HUDScreen> result;
    for (const QScreen* screen : QGuiApplication::screens()) {
        result.push_back(toScreen(*screen));
    }
    return result;
}

std::optional<HUDScreen> QtHUDDisplay::mainScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return std::nullopt;
    }
    return toScreen(*screen);
}

QWidget* hudPanelWindow(HUDPanel& panel) {
    auto* ours = dynamic_cast<QtHUDPanel*>(&panel);
    return ours != nullptr ? &ours->window() : nullptr;
}

}  // namespace talvoro::app
