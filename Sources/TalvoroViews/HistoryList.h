#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

#include "Talvoro/HistoryEntry.h"

class QListView;

namespace talvoro::views {

// The History page's rows as a list model: the entries the filter lets through, each with its
// caption worked out once when the list is set.
class HistoryListModel final : public QAbstractListModel {
  public:
    static constexpr int kCaptionRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setEntries(std::vector<HistoryEntry> entries);
    const HistoryEntry& entry(int row) const { return entries_.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Editable only so that the row's text can open in a read-only field for selecting; the
    // delegate never writes back.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    std::vector<HistoryEntry> entries_;
    std::vector<QString> texts_;
    std::vector<QString> captions_;
};

// Draws one row: the text, wrapped, the caption under it in the secondary colour, and the copy
// symbol at the right. A click on the symbol copies; a double click on the text opens it in a
// read-only field where part of it can be selected. Rows are drawn, not made of widgets, so a
// history of thousands of entries filters at typing speed.
class HistoryRowDelegate final : public QStyledItemDelegate {
  public:
    HistoryRowDelegate(QListView* list, std::function<void(int row)> copy);

    // Where a row's parts go within its rectangle.
    static QRect copyRect(const QRect& row);
    static QRect textRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    // "Copy" over the copy symbol.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  private:
    QFont captionFont() const;

    QListView* list_;
    std::function<void(int row)> copy_;
};

}  // namespace talvoro::views
