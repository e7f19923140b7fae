/*
 * Shows the dictation history as a searchable list with copying, a context menu and a confirmed
 * delete-all. The search text lives in the drafts: typing stores it there, the redrawer notices,
 * and redraw() puts the page's filtered entries into the model. Deleting everything takes the same
 * route, since the button just asks the page, and the dialog opens when redraw() finds
 * confirmDelete set. The dialog's outcome then goes back to the page as a confirmation or a
 * cancellation.
 */
#include "TalvoroViews/HistoryView.h"

#include <QListView>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "TalvoroViews/HistoryList.h"

namespace talvoro::views {

HistoryView::HistoryView(HistoryPage& page, HistoryStore& history, FormDrafts& drafts,
                         QWidget* parent)
    : QWidget(parent), page_(page), drafts_(drafts), redrawer_(this, [this] { redraw(); }) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->setContentsMargins(20, 20, 20, 20);

    auto* top = new QHBoxLayout;
    search_ = new QLineEdit;
    search_->setObjectName("search");
    search_->setPlaceholderText("Search");
    search_->setClearButtonEnabled(true);
    search_->setMaximumWidth(260);
    // Unlike textEdited, textChanged also fires for the setText() in redraw(). The comparison
    // there ends the circle, since field and draft are equal by then.
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { drafts_.search.set(utf8(text)); });
    top->addWidget(search_);
    top->addStretch();
    summary_ = secondaryLabel({});
    summary_->setObjectName("summary");
    summary_->setWordWrap(false);
    top->addWidget(summary_);
    column->addLayout(top);

    model_ = new HistoryListModel(this);
    list_ = new QListView;
    list_->setObjectName("entries");
    list_->setModel(model_);
    // The row is looked up in the model at the moment of the click, so the entry copied is the one
    // then shown at that place.
    list_->setItemDelegate(
        new HistoryRowDelegate(list_, [this](int row) { page_.copy(model_->entry(row)); }));
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row heights depend on the viewport's width through sizeHint(), so a resize has to lay the
    // rows out again, and they can't be treated as uniform.
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(false);
    list_->setWordWrap(true);
    list_->setEditTriggers(QAbstractItemView::DoubleClicked);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is in viewport coordinates, hence the viewport's mapToGlobal(). A right click
    // below the last row has no valid index and opens nothing.
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = list_->indexAt(at);
        if (index.isValid()) {
            contextMenu(model_->entry(index.row()))->popup(list_->viewport()->mapToGlobal(at));
        }
    });
    column->addWidget(list_, 1);

    auto* bottom = new QHBoxLayout;
    auto* folder = new QPushButton(qt(page_.showRecordingsTitle()));
    folder->setObjectName("showRecordings");
    connect(folder, &QPushButton::clicked, this, [this] { page_.showRecordingsFolder(); });
    bottom->addWidget(folder);
    bottom->addStretch();
    deleteAll_ = new QPushButton("Delete All History and Recordings\u2026");
    deleteAll_->setObjectName("deleteAll");
    deleteAll_->setStyleSheet("QPushButton:enabled { color: #d70015; }");
    connect(deleteAll_, &QPushButton::clicked, this, [this] { page_.askToDeleteAll(); });
    bottom->addWidget(deleteAll_);
    column->addLayout(bottom);
    openNotice_ = noticeLabel("recordingsNotice");
    column->addWidget(openNotice_);

    redrawer_.watch(history.entriesPublisher());
    redrawer_.watch(page_.openNotice());
    redrawer_.watch(drafts_.search);
    redrawer_.watch(drafts_.confirmDelete);
    redraw();
}

// Builds a new menu on each call from the items the page allows for this entry. The menu deletes
// itself when closed, because popup() returns at once and leaves nobody waiting to do it; callers
// shouldn't keep the pointer.
QMenu* HistoryView::contextMenu(const HistoryEntry& entry) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto item : HistoryPage::contextMenu(entry)) {
        if (item == HistoryPage::MenuItem::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(qt(page_.title(item)));
        // The entry is captured by value: the model may replace its entries while the menu is
        // open, which would leave a reference dangling.
        connect(action, &QAction::triggered, this, [this, item, entry] {
            switch (item) {
                case HistoryPage::MenuItem::copy:
                    page_.copy(entry);
                    break;
                case HistoryPage::MenuItem::copyWhatTheModelHeard:
                    page_.copyWhatTheModelHeard(entry);
                    break;
                case HistoryPage::MenuItem::showRecording:
                    page_.showRecording(entry);
                    break;
                case HistoryPage::MenuItem::deleteEntry:
                    page_.deleteEntry(entry);
                    break;
                // Not reached, as separators get no action above.
                case HistoryPage::MenuItem::separator:
                    break;
            }
        });
    }
    return menu;
}

// Brings the whole page up to date whichever watched value changed. The search field is written
// only when it differs from the draft, which leaves the cursor alone during typing.
void HistoryView::redraw() {
    if (utf8(search_->text()) != drafts_.search.value()) {
        search_->setText(qt(drafts_.search.value()));
    }
    summary_->setText(qt(page_.summary()));
    deleteAll_->setEnabled(page_.canDeleteAll());
    showNotice(openNotice_, page_.openNotice().value());

    model_->setEntries(page_.filtered());

    if (drafts_.confirmDelete.value() && !confirming_) {
        // Not from inside the redraw's own call: the dialog runs its loop a moment later.
        confirming_ = true;
        // Qt drops the queued call if the view is destroyed first, as `this` is its context
        // object.
        QMetaObject::invokeMethod(
            this, [this] { confirmDeleteAll(); }, Qt::QueuedConnection);
    }
}

int HistoryView::rowCount() const {
    return model_->rowCount();
}

const HistoryEntry& HistoryView::rowEntry(int row) const {
    return model_->entry(row);
}

// Uses the rectangle that painting and clicks use, in the list's viewport coordinates.
QRect HistoryView::copyButtonRect(int row) const {
    return HistoryRowDelegate::copyRect(list_->visualRect(model_->index(row)));
}

void HistoryView::confirmDeleteAll() {
    QMessageBox box(this);
    box.setObjectName("confirmDeleteAll");
    box.setIcon(QMessageBox::Warning);
    box.setText(qt(HistoryPage::kConfirmationTitle));
    box.setInformativeText(qt(HistoryPage::kConfirmationMessage));
    QPushButton* deleteAll = box.addButton("Delete All", QMessageBox::DestructiveRole);
    deleteAll->setObjectName("confirm");
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setObjectName("cancel");
    // Cancel is the answer to both Enter and Escape, so deleting takes a deliberate choice.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Cleared after exec() returns and not before, because the dialog's own event loop lets
    // redraws run while it is open.
    confirming_ = false;
    // Closing the box in some other way than with the delete button counts as cancelling, so the
    // page hears back in either case.
    if (box.clickedButton() == deleteAll) {
        page_.confirmDeleteAll();
    } else {
        page_.cancelDeleteAll();
    }
}

}  // namespace talvoro::views
