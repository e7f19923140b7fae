#include "TalvoroViews/HistoryView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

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
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { drafts_.search.set(utf8(text)); });
    top->addWidget(search_);
    top->addStretch();
    summary_ = secondaryLabel({});
    summary_->setObjectName("summary");
    summary_->setWordWrap(false);
    top->addWidget(summary_);
    column->addLayout(top);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // A long unbroken text is cut at the row's edge rather than pushing the copy button away.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    listLayout->addLayout(rows_);
    listLayout->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    auto* folder = new QPushButton("Show Recordings in Finder");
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

    redrawer_.watch(history.entriesPublisher());
    redrawer_.watch(drafts_.search);
    redrawer_.watch(drafts_.confirmDelete);
    redraw();
}

QMenu* HistoryView::contextMenu(const HistoryEntry& entry) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto item : HistoryPage::contextMenu(entry)) {
        if (item == HistoryPage::MenuItem::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(qt(HistoryPage::title(item)));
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
                case HistoryPage::MenuItem::separator:
                    break;
            }
        });
    }
    return menu;
}

void HistoryView::redraw() {
    if (utf8(search_->text()) != drafts_.search.value()) {
        search_->setText(qt(drafts_.search.value()));
    }
    summary_->setText(qt(page_.summary()));
    deleteAll_->setEnabled(page_.canDeleteAll());

    clearLayout(rows_);
    int index = 0;
    for (const auto& entry : page_.filtered()) {
        auto* row = new QWidget;
        row->setObjectName(QString("entry:%1").arg(index++));
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this,
                [this, row, entry](const QPoint& at) {
                    contextMenu(entry)->popup(row->mapToGlobal(at));
                });
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 3, 4, 3);
        layout->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* text = new QLabel(qt(entry.text));
        text->setObjectName("text");
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(text);
        auto* caption = secondaryLabel(qt(HistoryPage::caption(entry)));
        caption->setObjectName("caption");
        caption->setTextFormat(Qt::PlainText);
        texts->addWidget(caption);
        layout->addLayout(texts, 1);
        auto* copy = new QToolButton;
        copy->setObjectName("copy");
        copy->setAutoRaise(true);
        copy->setToolTip("Copy");
        copy->setIcon(symbolIcon("doc.on.doc", QColor(0x8e, 0x8e, 0x93), 18));
        connect(copy, &QToolButton::clicked, this, [this, entry] { page_.copy(entry); });
        layout->setAlignment(Qt::AlignTop);
        layout->addWidget(copy, 0, Qt::AlignTop);
        rows_->addWidget(row);
    }

    if (drafts_.confirmDelete.value() && !confirming_) {
        // Not from inside the redraw's own call: the dialog runs its loop a moment later.
        confirming_ = true;
        QMetaObject::invokeMethod(
            this, [this] { confirmDeleteAll(); }, Qt::QueuedConnection);
    }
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
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    confirming_ = false;
    if (box.clickedButton() == deleteAll) {
        page_.confirmDeleteAll();
    } else {
        page_.cancelDeleteAll();
    }
}

}  // namespace talvoro::views
