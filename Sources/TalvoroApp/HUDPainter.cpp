/*
 * Sizes the status pill from the model's phase and paints it, one frame per call. hudLayout
 * measures the content, and paintHUD takes its sizes from there, anchors the pill to the bottom of
 * the canvas, sets opacity and scale on the painter, then draws the pill and the phase's content
 * over it. Time and appearance come from the caller, so no animation clock is kept here. The
 * painter's changes in paintHUD lie between save and restore, so the caller gets its painter back
 * as it was.
 */
#include "TalvoroApp/HUDPainter.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "Talvoro/TypingDots.h"
#include "Talvoro/Waveform.h"

namespace talvoro::app {

namespace {

constexpr double kBottomPadding = 8;
constexpr double kPillHeight = 32;
constexpr double kPillPadding = 14;
// The box the waveform and the dots are both computed in, so the pill keeps its width when
// listening without the lock turns into transcribing.
constexpr HUDSize kDrawingSize{66, 20};
constexpr double kLockGap = 8;
constexpr double kLockWidth = 8;
constexpr double kNoticeMaxWidth = 320;
constexpr double kNoticeFontSize = 12.5;
// Above and below a notice's lines inside the pill.
constexpr double kNoticeVerticalPadding = 7;
// Room above the pill for its shadow.
constexpr double kTopRoom = 8;

// The opacity is clamped because QColor takes an alpha from 0 to 1; a value computed slightly
// outside that range still gives a valid colour.
QColor white(double opacity) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QColor black(double opacity) {
    QColor color(Qt::black);
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QFont noticeFont() {
    QFont font;
    font.setPointSizeF(kNoticeFontSize);
    font.setWeight(QFont::Medium);
    return font;
}

// The notice's text laid out in centred lines no wider than the limit, as many as it needs.
QRectF noticeTextSize(const QString& text) {
    const QFontMetricsF metrics(noticeFont());
    // The zero height does not limit the text: boundingRect may answer with a larger rectangle
    // than it was given, and only the width decides where lines wrap. A single word wider than the
    // limit cannot be wrapped and comes back wider, which is why the width is capped below.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, kNoticeMaxWidth, 0),
                                               Qt::AlignHCenter | Qt::TextWordWrap, text);
    return QRectF(0, 0, std::min(bounds.width(), kNoticeMaxWidth), bounds.height());
}

void paintPill(QPainter& painter, const QRectF& pill) {
    const double radius = pill.height() / 2;
    // The shadow: black at 0.3 in all, 3 pt down, spread over about 10 pt by rings that fade.
    constexpr int kRings = 5;
    // Spreads of 10, 8, 6, 4 and 2 are halved per side, so the rings reach 5, 4, 3, 2 and 1 pt
    // beyond the shifted pill. Each is filled whole at 0.06, so they overlap and darken toward the
    // middle: one layer at the outer edge, five close to the pill.
    for (int ring = kRings; ring >= 1; --ring) {
        const double spread = 10.0 * ring / kRings;
        QPainterPath shadow;
        const QRectF area =
            pill.translated(0, 3).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2);
        shadow.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.fillPath(shadow, black(0.3 / kRings));
    }
    QPainterPath capsule;
    capsule.addRoundedRect(pill, radius, radius);
    painter.fillPath(capsule, black(0.86));
    // The rim inside the capsule's edge.
    const QRectF rim = pill.adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath border;
    border.addRoundedRect(rim, rim.height() / 2, rim.height() / 2);
    // A pen 0.5 wide covers 0.25 on either side of its path, so the inset of 0.25 puts the
    // stroke's outer edge exactly on the capsule's edge.
    painter.setPen(QPen(white(0.14), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
    painter.setPen(Qt::NoPen);
}

void paintLock(QPainter& painter, QPointF centre) {
    // A closed padlock about 9 pt high: the shackle over the body.
    const QRectF body(centre.x() - kLockWidth / 2, centre.y() - 1, kLockWidth, 5.5);
    painter.setBrush(white(0.75));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(body, 1.2, 1.2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(white(0.75), 1.4));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so 0 to
    // 180 * 16 is the upper half of the ellipse. Its ends lie at half the rectangle's height: -4.5
    // + 3.25 = -1.25 from the centre.
    painter.drawArc(QRectF(centre.x() - 2.5, centre.y() - 4.5, 5, 6.5), 0, 180 * 16);
    // The arc ends 1.25 above the centre and the body starts 1 above it; this line and the next
    // join the two on either side.
    painter.drawLine(QPointF(centre.x() - 2.5, centre.y() - 1.25),
                     QPointF(centre.x() - 2.5, centre.y() - 1));
    painter.drawLine(QPointF(centre.x() + 2.5, centre.y() - 1.25),
                     QPointF(centre.x() + 2.5, centre.y() - 1));
    painter.setPen(Qt::NoPen);
}

// The bars come in coordinates of the drawing box, and the origin moves them onto the canvas. Call
// this once for each frame shown, since computing a frame also moves the model's drawn level.
void paintWaveform(QPainter& painter, HUDModel& model, QPointF origin, double t) {
    painter.setPen(Qt::NoPen);
    for (const auto& bar : Waveform::frame(model, t, kDrawingSize)) {
        painter.setBrush(white(bar.opacity));
        painter.drawRoundedRect(QRectF(origin.x() + bar.rect.x, origin.y() + bar.rect.y,
                                       bar.rect.width, bar.rect.height),
                                bar.cornerRadius, bar.cornerRadius);
    }
}

void paintDots(QPainter& painter, QPointF origin, double t) {
    painter.setPen(Qt::NoPen);
    for (const auto& dot : TypingDots::shape(t, kDrawingSize)) {
        painter.setBrush(white(dot.opacity));
        painter.drawEllipse(QRectF(origin.x() + dot.square.x, origin.y() + dot.square.y,
                                   dot.square.width, dot.square.height));
    }
}

}  // namespace

// An ease-out curve: halfway, at 0.11 s, progress is 0.5 and the result 1 - 0.5³ = 0.875, so most
// of the way is covered early.
double hudAppearance(double elapsed) {
    constexpr double kResponse = 0.22;
    // Negated rather than written as elapsed <= 0, so that a NaN also gives 0.
    if (!(elapsed > 0)) {
        return 0;
    }
    if (elapsed >= kResponse) {
        return 1;
    }
    const double progress = elapsed / kResponse;
    return 1 - std::pow(1 - progress, 3);
}

// Dots, or a waveform without the lock, give a pill 66 + 2 * 14 = 94 wide on a canvas 8 + 32 + 8 =
// 48 high. The lock and its gap add 16, making the pill 110 wide. A hidden phase gets the same
// plain layout as the dots.
HUDLayout hudLayout(const HUDModel& model, double canvasWidth) {
    const auto& phase = model.phase.value();
    using Case = HUDModel::Phase::Case;
    HUDLayout layout;
    double contentWidth = kDrawingSize.width;
    double pillHeight = kPillHeight;
    if (phase.kind() == Case::notice) {
        const QRectF text = noticeTextSize(QString::fromStdString(phase.text()));
        contentWidth = text.width();
        // Text up to 18 high fits the usual 32; text 48 high makes the pill 48 + 2 * 7 = 62.
        pillHeight = std::max(kPillHeight, text.height() + 2 * kNoticeVerticalPadding);
    } else if (phase.kind() == Case::listening && model.handsFree.value()) {
        contentWidth += kLockWidth + kLockGap;
    }
    layout.canvasHeight = kTopRoom + pillHeight + kBottomPadding;
    const double pillWidth = contentWidth + 2 * kPillPadding;
    layout.pill = HUDRect{(canvasWidth - pillWidth) / 2, kTopRoom, pillWidth, pillHeight};
    return layout;
}

void paintHUD(QPainter& painter, HUDModel& model, HUDSize canvas, double t, double appearance) {
    const auto& phase = model.phase.value();
    using Case = HUDModel::Phase::Case;
    if (phase.kind() == Case::hidden) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // This must stay the same condition as in hudLayout, which reserves the 16 pt the lock takes;
    // otherwise the waveform would sit off centre or run past the padding.
    const bool lock = phase.kind() == Case::listening && model.handsFree.value();
    const HUDLayout layout = hudLayout(model, canvas.width);
    // At the bottom of the canvas, whatever height it has.
    const QRectF pill(layout.pill.x, canvas.height - kBottomPadding - layout.pill.height,
                      layout.pill.width, layout.pill.height);
    const double contentWidth = pill.width() - 2 * kPillPadding;
    const double shown = std::clamp(appearance, 0.0, 1.0);
    painter.setOpacity(shown);
    const double scale = 0.8 + 0.2 * shown;
    // Painter transformations reach a point in the reverse order of these calls: the centre goes
    // to the origin, the scale applies, and the centre goes back, so it stays in place. With shown
    // at 0.5 the scale is 0.9, and a pill 94 wide is drawn 84.6 wide.
    painter.translate(pill.center());
    painter.scale(scale, scale);
    painter.translate(-pill.center());
    paintPill(painter, pill);

    const double contentX = pill.x() + kPillPadding;
    const double drawingY = pill.center().y() - kDrawingSize.height / 2;
    switch (phase.kind()) {
        case Case::listening: {
            double x = contentX;
            if (lock) {
                paintLock(painter, QPointF(x + kLockWidth / 2, pill.center().y()));
                x += kLockWidth + kLockGap;
            }
            paintWaveform(painter, model, QPointF(x, drawingY), t);
            break;
        }
        case Case::transcribing:
            paintDots(painter, QPointF(contentX, drawingY), t);
            break;
        case Case::notice: {
            // The same font that noticeTextSize measured with; another one could wrap the text
            // into more lines than the pill has room for.
            painter.setFont(noticeFont());
            painter.setPen(Qt::white);
            QTextOption option(Qt::AlignCenter);
            option.setWrapMode(QTextOption::WordWrap);
            painter.drawText(QRectF(contentX, pill.y(), contentWidth, pill.height()),
                             QString::fromStdString(phase.text()), option);
            break;
        }
        // Already handled by the early return; kept so that the switch names this case too.
        case Case::hidden:
            break;
    }
    painter.restore();
}

}  // namespace talvoro::app
