#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/Published.h"

class QLabel;
class QLayout;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace talvoro::views {

// Text of ours as Qt text, and back.
inline QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string utf8(const QString& text);

// Redraws a page after its sources publish. Published values tell subscribers before they
// hold the new value, so the redraw runs a moment later, on the widget's event loop, once per
// burst of changes.
class Redrawer {
  public:
    Redrawer(QWidget* owner, std::function<void()> redraw);
    Redrawer(const Redrawer&) = delete;
    Redrawer& operator=(const Redrawer&) = delete;

    template <typename Value>
    void watch(const platform::concurrency::Published<Value>& published) {
        subscriptions_.push_back(published.subscribe([this](const Value&) { schedule(); }));
    }
    void schedule();

  private:
    QWidget* owner_;
    std::function<void()> redraw_;
    bool pending_ = false;
    std::vector<platform::concurrency::Subscription> subscriptions_;
};

// Our names for the symbols the pages and the menu-bar item show, drawn by us so they look the
// same on every desktop and under the offscreen platform: "checkmark.circle.fill", "circle",
// "info.circle", "sparkles", "minus.circle", "arrow.right", "doc.on.doc", "waveform",
// "waveform.circle.fill", "ellipsis.circle", "exclamationmark.triangle", "arrow.down.circle",
// the tabs' "checklist", "character.book.closed", "clock" and "gearshape", and the
// application's own "talvoro". Any other name is a plain square.
QIcon symbolIcon(std::string_view symbol, const QColor& color, int size = 22);

// Text in the secondary colour, wrapping, optionally in the smaller callout size.
QLabel* secondaryLabel(const QString& text, bool callout = true, QWidget* parent = nullptr);
// A line that tells the user what came of an action they took in the page (where a file is
// that nothing opened, say): hidden while there is nothing to tell, its text selectable so that
// a path can be copied from it.
QLabel* noticeLabel(const char* objectName, QWidget* parent = nullptr);
void showNotice(QLabel* label, const std::optional<std::string>& notice);
// A section's or item's title at the given weight and point-size change.
QLabel* titleLabel(const QString& text, int weight, int pointDelta = 0, QWidget* parent = nullptr);
// The width a line edit needs to show `text` whole: the text, the edit's own margins and its
// frame, as the style draws them.
int widthShowing(const QLineEdit& edit, const QString& text);
// Removes and deletes every item and widget of the layout.
void clearLayout(QLayout* layout);
// Fills `page` with a frameless scroll area and returns the padded column inside it, with
// `spacing` between its items, where the page lays out its content.
QVBoxLayout* scrollingColumn(QWidget* page, int spacing);

}  // namespace talvoro::views
