/*
 * Supplies and draws the rows of the history list without a widget for each. The model turns
 * entries into display strings when they are set, and the delegate asks for those strings by role
 * to measure, paint and open a row. Painting, clicks, tooltips and the text field all take their
 * positions from copyRect() and textRect(), so what is drawn and what reacts stay in the same
 * place. sizeHint() and paint() must go on using the same fonts, flags and spacing, or the text
 * would no longer fit its row.
 */
#include "TalvoroViews/HistoryList.h"

#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolTip>

#include "Talvoro/HistoryPage.h"
#include "TalvoroViews/ViewSupport.h"

namespace talvoro::views {

namespace {

constexpr int kMarginX = 4;
constexpr int kMarginY = 3;
constexpr int kSpacing = 3;
constexpr int kCopySize = 18;
// The strip at the right kept free of text: 18 for the symbol and 10 around it, 28 in all.
constexpr int kCopyColumn = kCopySize + 10;
// Shared by measuring and drawing, so that both wrap alike. Breaking anywhere keeps a word longer
// than the line from running under the copy symbol.
constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop;

}  // namespace

// Swaps all rows inside a model reset, so the view never sees a half-filled list. The three
// vectors stay parallel: one row number is valid in each of them. A single date formatter serves
// the whole list.
void HistoryListModel::setEntries(std::vector<HistoryEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    texts_.clear();
    captions_.clear();
    texts_.reserve(entries_.size());
    captions_.reserve(entries_.size());
    const platform::time::AbbreviatedDateTimeFormatter dates;
    for (const auto& entry : entries_) {
        texts_.push_back(qt(entry.text));
        captions_.push_back(qt(HistoryPage::caption(entry, dates)));
    }
    endResetModel();
}

// A valid parent is itself a row, and rows in a flat list have no children.
int HistoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // QString shares its data implicitly, so handing out the stored text on each paint copies
        // no characters.
        return texts_[row];
    }
    if (role == kCaptionRole) {
        return captions_[row];
    }
    return {};
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// The list is also the parent and so deletes the delegate; QListView doesn't take ownership of one
// by itself.
HistoryRowDelegate::HistoryRowDelegate(QListView* list, std::function<void(int row)> copy)
    : QStyledItemDelegate(list), list_(list), copy_(std::move(copy)) {}

// For a row 400 wide starting at 0, right() is 399, so the symbol starts at 399 - 28 + 5 = 376 and
// ends at 393.
QRect HistoryRowDelegate::copyRect(const QRect& row) {
    return QRect(row.right() - kCopyColumn + 5, row.top() + kMarginY, kCopySize, kCopySize);
}

// In that 400-wide row the text runs from 4 to 399 - 32 = 367, which leaves 8 pixels before the
// symbol.
QRect HistoryRowDelegate::textRect(const QRect& row) {
    return row.adjusted(kMarginX, kMarginY, -kCopyColumn - kMarginX, -kMarginY);
}

QFont HistoryRowDelegate::captionFont() const {
    QFont font = list_->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, option.palette.alternateBase());
    }
    const QRect area = textRect(option.rect);
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->setFont(list_->font());
    painter->setPen(option.palette.color(QPalette::Text));
    QRect drawn;
    painter->drawText(area, kTextFlags, text, &drawn);
    // The caption is placed by the height the text really took. Empty text counts as 0, as it does
    // in sizeHint().
    const int textHeight = text.isEmpty() ? 0 : drawn.height();
    painter->setFont(captionFont());
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    painter->drawText(area.adjusted(0, textHeight + kSpacing, 0, 0), kTextFlags,
                      index.data(HistoryListModel::kCaptionRole).toString());
    symbolIcon("doc.on.doc", option.palette.color(QPalette::PlaceholderText), kCopySize)
        .paint(painter, copyRect(option.rect));
    painter->restore();
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Text gets 36 less than the row's width, so the floor of 200 leaves at least 164 to wrap in
    // while the viewport is still tiny.
    const int width = std::max(list_->viewport()->width(), 200);
    const QRect area = textRect(QRect(0, 0, width, 1 << 20));
    const QString text = index.data(Qt::DisplayRole).toString();
    const int textHeight =
        text.isEmpty() ? 0
                       : QFontMetrics(list_->font()).boundingRect(area, kTextFlags, text).height();
    const int captionHeight =
        QFontMetrics(captionFont())
            .boundingRect(area, kTextFlags, index.data(HistoryListModel::kCaptionRole).toString())
            .height();
    // A text 40 high with a caption of 14 gives 40 + 3 + 14 = 57, plus 6 for the margins: 63. The
    // symbol's size is the least height.
    return QSize(width, std::max(textHeight + kSpacing + captionHeight, kCopySize) + 2 * kMarginY);
}

bool HistoryRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Acts on the release of the left button, and returns true so that the click counts as
    // handled.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            copyRect(option.rect).contains(mouse->position().toPoint())) {
            copy_(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool HistoryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && copyRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), "Copy", view);
        return true;
    }
    QToolTip::hideText();
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QWidget* HistoryRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    // Read-only: the history's text changes only through a correction.
    auto* editor = new QPlainTextEdit(parent);
    editor->setObjectName("selectableText");
    editor->setReadOnly(true);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setPlainText(index.data(Qt::DisplayRole).toString());
    return editor;
}

void HistoryRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    // The field covers the text and the caption but leaves the copy symbol free.
    editor->setGeometry(textRect(option.rect));
}

}  // namespace talvoro::views
