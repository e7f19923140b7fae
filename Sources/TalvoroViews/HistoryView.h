#pragma once

#include <QWidget>

#include "Talvoro/HistoryPage.h"
#include "TalvoroViews/ViewSupport.h"

class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace talvoro::views {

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

  private:
    void confirmDeleteAll();

    HistoryPage& page_;
    FormDrafts& drafts_;
    QLineEdit* search_ = nullptr;
    QLabel* summary_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* deleteAll_ = nullptr;
    bool confirming_ = false;
    Redrawer redrawer_;
};

}  // namespace talvoro::views
