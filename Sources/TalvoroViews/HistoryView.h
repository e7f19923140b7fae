#pragma once

#include <QWidget>

#include "Talvoro/HistoryPage.h"
#include "TalvoroViews/ViewSupport.h"

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;

namespace talvoro::views {

class HistoryListModel;

// The History page: the search, the summary, one row per dictation with its caption, copy
// button and context menu, and the bottom bar; the delete-all confirmation is a modal dialog
// shown while the drafts ask for it.
class HistoryView : public QWidget {
  public:
    HistoryView(HistoryPage& page, HistoryStore& history, FormDrafts& drafts,
                QWidget* parent = nullptr);

    void redraw();
    // The context menu of the row showing this entry, as a right click opens it.
    QMenu* contextMenu(const HistoryEntry& entry);
    // The list and its rows, for tests that click on them.
    QListView* list() const { return list_; }
    int rowCount() const;
    const HistoryEntry& rowEntry(int row) const;
    QRect copyButtonRect(int row) const;

  private:
    void confirmDeleteAll();

    HistoryPage& page_;
    FormDrafts& drafts_;
    QLineEdit* search_ = nullptr;
    QLabel* summary_ = nullptr;
    QListView* list_ = nullptr;
    HistoryListModel* model_ = nullptr;
    QPushButton* deleteAll_ = nullptr;
    QLabel* openNotice_ = nullptr;
    bool confirming_ = false;
    Redrawer redrawer_;
};

}  // namespace talvoro::views
