/*
 * Helpers shared by the views: text conversion, delayed redrawing, icons drawn in code,
 * ready-styled labels, and the making and emptying of layouts. Redrawer is the only part that
 * keeps state; it gathers the requests of one event loop turn into a single redraw. The rest are
 * free functions that work on their arguments alone. Labels and layouts are returned as plain
 * pointers, to be owned by the Qt parent or layout they are put in.
 */
#include "TalvoroViews/ViewSupport.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace talvoro::views {

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The length is passed along, so a null character inside the text does not cut the result
    // short.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

Redrawer::Redrawer(QWidget* owner, std::function<void()> redraw)
    : owner_(owner), redraw_(std::move(redraw)) {}

// Asks for a redraw at a later turn of the event loop, never inside this call. Three calls in a
// row thus give one redraw, which sees the state after the last of them. It also means that code
// asking for a redraw does not have widgets replaced while it is still running.
void Redrawer::schedule() {
    if (pending_) {
        return;
    }
    pending_ = true;
    // With owner_ as the timer's context, the call is dropped if the widget is destroyed first.
    // The lambda uses this object too, so a Redrawer must not go before its owner; being a member
    // of it is enough.
    QTimer::singleShot(0, owner_, [this] {
        // Cleared before redrawing, so that a change made during the redraw schedules another one
        // and is not lost.
        pending_ = false;
        redraw_();
    });
}

// Draws the named symbol with lines and shapes, so no image files are needed. Positions and pen
// widths are fractions of the size, which lets one drawing serve at any scale.
QIcon symbolIcon(std::string_view symbol, const QColor& color, int size) {
    // Two pixels for each unit keep the icon sharp on dense screens: a size of 16 gives 32 by 32
    // pixels, while the painter still works in coordinates from 0 to 16.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // The margin of a tenth leaves room for the pen: half its width, 0.045, lies outside the box,
    // so an outline reaches 0.055 from the edge and is not clipped.
    const QRectF box(s * 0.1, s * 0.1, s * 0.8, s * 0.8);
    QPen pen(color, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    if (symbol == "checkmark.circle.fill") {
        painter.setBrush(color);
        painter.drawEllipse(box);
        painter.setPen(QPen(Qt::white, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath check;
        check.moveTo(s * 0.3, s * 0.52);
        check.lineTo(s * 0.45, s * 0.66);
        check.lineTo(s * 0.71, s * 0.36);
        // Without this the open tick would be filled as a triangle, since the brush is still set
        // from the disc.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    } else if (symbol == "circle") {
        painter.drawEllipse(box);
    } else if (symbol == "info.circle") {
        painter.drawEllipse(box);
        painter.drawLine(QPointF(s * 0.5, s * 0.45), QPointF(s * 0.5, s * 0.7));
        // With round caps a point comes out as a dot as wide as the pen.
        painter.drawPoint(QPointF(s * 0.5, s * 0.32));
    } else if (symbol == "minus.circle") {
        painter.drawEllipse(box);
        painter.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5));
    } else if (symbol == "arrow.right") {
        painter.drawLine(QPointF(s * 0.15, s * 0.5), QPointF(s * 0.85, s * 0.5));
        painter.drawLine(QPointF(s * 0.6, s * 0.25), QPointF(s * 0.85, s * 0.5));
        painter.drawLine(QPointF(s * 0.6, s * 0.75), QPointF(s * 0.85, s * 0.5));
    } else if (symbol == "doc.on.doc") {
        painter.drawRoundedRect(QRectF(s * 0.15, s * 0.1, s * 0.5, s * 0.6), s * 0.08, s * 0.08);
        painter.drawRoundedRect(QRectF(s * 0.35, s * 0.3, s * 0.5, s * 0.6), s * 0.08, s * 0.08);
    } else if (symbol == "sparkles") {
        painter.setBrush(color);
        QPainterPath star;
        const QPointF c(s * 0.45, s * 0.55);
        const double r = s * 0.35;
        star.moveTo(c.x(), c.y() - r);
        // The centre is the control point of all four curves, which pulls the sides inwards and
        // leaves four sharp tips.
        star.quadTo(c, QPointF(c.x() + r, c.y()));
        star.quadTo(c, QPointF(c.x(), c.y() + r));
        star.quadTo(c, QPointF(c.x() - r, c.y()));
        star.quadTo(c, QPointF(c.x(), c.y() - r));
        painter.drawPath(star);
        painter.drawEllipse(QPointF(s * 0.8, s * 0.2), s * 0.07, s * 0.07);
    } else if (symbol == "waveform" || symbol == "waveform.circle.fill") {
        const bool filled = symbol == "waveform.circle.fill";
        if (filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(box);
            painter.setPen(QPen(Qt::white, s * 0.08, Qt::SolidLine, Qt::RoundCap));
        }
        const double heights[] = {0.15, 0.35, 0.55, 0.35, 0.15};
        for (int i = 0; i < 5; ++i) {
            const double x = s * (0.26 + 0.12 * i);
            // The bars are shortened inside the disc. The middle one is 0.55 * 0.8 = 0.44 high
            // there, from 0.28 to 0.72, and 0.55 * 1.1 = 0.605 without the disc.
            const double h = heights[i] * (filled ? 0.8 : 1.1);
            painter.drawLine(QPointF(x, s * (0.5 - h / 2)), QPointF(x, s * (0.5 + h / 2)));
        }
    } else if (symbol == "ellipsis.circle") {
        painter.drawEllipse(box);
        for (int i = 0; i < 3; ++i) {
            painter.drawPoint(QPointF(s * (0.32 + 0.18 * i), s * 0.5));
        }
    } else if (symbol == "exclamationmark.triangle") {
        QPainterPath triangle;
        triangle.moveTo(s * 0.5, s * 0.12);
        triangle.lineTo(s * 0.9, s * 0.85);
        triangle.lineTo(s * 0.1, s * 0.85);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawLine(QPointF(s * 0.5, s * 0.38), QPointF(s * 0.5, s * 0.6));
        painter.drawPoint(QPointF(s * 0.5, s * 0.73));
    } else if (symbol == "arrow.down.circle") {
        painter.drawEllipse(box);
        painter.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.72));
        painter.drawLine(QPointF(s * 0.32, s * 0.55), QPointF(s * 0.5, s * 0.72));
        painter.drawLine(QPointF(s * 0.68, s * 0.55), QPointF(s * 0.5, s * 0.72));
    } else if (symbol == "checklist") {
        // Three ticked lines.
        for (int i = 0; i < 3; ++i) {
            const double y = s * (0.25 + 0.25 * i);
            painter.drawLine(QPointF(s * 0.12, y), QPointF(s * 0.2, y + s * 0.07));
            painter.drawLine(QPointF(s * 0.2, y + s * 0.07), QPointF(s * 0.32, y - s * 0.07));
            painter.drawLine(QPointF(s * 0.45, y), QPointF(s * 0.88, y));
        }
    } else if (symbol == "character.book.closed") {
        painter.drawRoundedRect(QRectF(s * 0.2, s * 0.1, s * 0.6, s * 0.8), s * 0.08, s * 0.08);
        painter.drawLine(QPointF(s * 0.32, s * 0.12), QPointF(s * 0.32, s * 0.88));
        // A small "A" on the cover.
        painter.setPen(QPen(color, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(s * 0.44, s * 0.62), QPointF(s * 0.56, s * 0.32));
        painter.drawLine(QPointF(s * 0.56, s * 0.32), QPointF(s * 0.68, s * 0.62));
        painter.drawLine(QPointF(s * 0.48, s * 0.52), QPointF(s * 0.64, s * 0.52));
    } else if (symbol == "clock") {
        painter.drawEllipse(box);
        painter.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.26));
        painter.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.66, s * 0.6));
    } else if (symbol == "gearshape") {
        // Eight teeth around a ring with a hole.
        const QPointF centre(s * 0.5, s * 0.5);
        QPen teeth(color, s * 0.14, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(teeth);
        for (int i = 0; i < 8; ++i) {
            // Steps of a quarter of pi, 45 degrees, so eight teeth go once round.
            const double angle = i * 3.14159265358979 / 4;
            const QPointF direction(std::cos(angle), std::sin(angle));
            painter.drawLine(centre + direction * s * 0.28, centre + direction * s * 0.42);
        }
        // Back to the common pen. The ring's stroke covers radii from 0.225 to 0.315 and so hides
        // the inner ends of the teeth, which begin at 0.28.
        painter.setPen(pen);
        painter.drawEllipse(centre, s * 0.27, s * 0.27);
        painter.drawEllipse(centre, s * 0.1, s * 0.1);
    } else if (symbol == "talvoro") {
        // The application's mark: a rounded square with a waveform.
        painter.setPen(Qt::NoPen);
        // This mark has fixed colours; the colour passed in is not used for it.
        painter.setBrush(QColor(0x2f, 0x6f, 0xde));
        painter.drawRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);
        painter.setPen(QPen(Qt::white, s * 0.07, Qt::SolidLine, Qt::RoundCap));
        const double heights[] = {0.2, 0.45, 0.3, 0.6, 0.35, 0.2};
        for (int i = 0; i < 6; ++i) {
            const double x = s * (0.2 + 0.12 * i);
            painter.drawLine(QPointF(x, s * (0.5 - heights[i] / 2)),
                             QPointF(x, s * (0.5 + heights[i] / 2)));
        }
    } else {
        // An unknown name gives an empty square, so a misspelt symbol shows up as a box and not as
        // a blank.
        painter.drawRect(box);
    }
    // The painter has to let go of the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}

QLabel* secondaryLabel(const QString& text, bool callout, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // A palette role, not a fixed colour, so the text follows the palette in use.
    label->setForegroundRole(QPalette::PlaceholderText);
    if (callout) {
        QFont font = label->font();
        // Relative to the label's own font: 10 points become 9.2.
        font.setPointSizeF(font.pointSizeF() * 0.92);
        label->setFont(font);
    }
    return label;
}

QLabel* noticeLabel(const char* objectName, QWidget* parent) {
    auto* label = secondaryLabel({}, true, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    // Without this the label would guess the format, and a notice that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

void showNotice(QLabel* label, const std::optional<std::string>& notice) {
    label->setText(notice ? qt(*notice) : QString());
    // What counts is whether there is a notice, not whether it has text: an empty string still
    // shows the label.
    label->setHidden(!notice);
}

QLabel* titleLabel(const QString& text, int weight, int pointDelta, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (pointDelta != 0) {
        // Added to the size, not multiplied: a delta of 5 makes 15 points out of 10.
        font.setPointSizeF(font.pointSizeF() + pointDelta);
    }
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// Gives the width the whole edit needs for the text to fit. It measures with the edit's present
// font, margins and style, so a change to one of these calls for a new measurement.
int widthShowing(const QLineEdit& edit, const QString& text) {
    // The edit keeps two pixels beside its text, and one for the cursor.
    constexpr int kTextMargins = 2 * 2 + 1;
    const QMargins margins = edit.textMargins();
    QStyleOptionFrame option;
    option.initFrom(&edit);
    // initFrom() fills only what widgets have in common; the frame's width has to be set here for
    // the style to count it.
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    // A text 80 pixels wide without extra margins gives 85, to which the style then adds its
    // frame.
    const int textWidth = edit.fontMetrics().horizontalAdvance(text) + kTextMargins +
                          margins.left() + margins.right();
    return edit.style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(textWidth, edit.height()), &edit)
        .width();
}

// Empties the layout but keeps the layout itself. takeAt(0) moves the remaining items up, so index
// 0 is right until it returns null. Widgets are deleted at once, with their children, so pointers
// kept to them are invalid afterwards.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            delete widget;
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // A layout item does not own its widget, which is why that is deleted separately above.
        // For a nested layout the item is the layout itself, emptied by then.
        delete item;
    }
}

// Gives the page a scroll area that fills it and returns the column inside, to which the caller
// adds its widgets. The page must not have a layout yet, as a widget takes only one.
QVBoxLayout* scrollingColumn(QWidget* page, int spacing) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // The content follows the width of the area, so wrapping labels wrap to it, and it scrolls
    // when it needs more height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The handle darker than its groove, as desktops draw them: the toolkit's own style draws
    // a light handle on a darker groove, which reads as a handle at the other end.
    scroll->verticalScrollBar()->setStyleSheet(
        "QScrollBar:vertical { background: palette(base); width: 12px; margin: 0; }"
        "QScrollBar::handle:vertical { background: palette(mid); border-radius: 4px;"
        " min-height: 24px; margin: 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
    outer->addWidget(scroll);
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(spacing);
    column->setContentsMargins(20, 20, 20, 20);
    return column;
}

}  // namespace talvoro::views
