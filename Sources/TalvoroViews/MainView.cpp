#include "TalvoroViews/MainView.h"

#include <algorithm>

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Talvoro/DictionaryPage.h"
#include "Talvoro/FileNotices.h"
#include "Talvoro/HistoryPage.h"
#include "Talvoro/SetupPage.h"
#include "TalvoroViews/AboutView.h"
#include "TalvoroViews/DictionaryView.h"
#include "TalvoroViews/HistoryView.h"
#include "TalvoroViews/SettingsView.h"
#include "TalvoroViews/SetupView.h"
#include "TalvoroViews/ViewSupport.h"

namespace talvoro::views {

using Page = MainWindowLayout::Page;

MainView::MainView(const MainViewSources& sources, QWidget* parent)
    : QWidget(parent),
      settingsStore_(sources.settings),
      historyStore_(sources.history),
      noticesRedrawer_(this, [this] { showNotices(); }),
      setup_(std::make_unique<SetupPage>(sources.controller, sources.settings)),
      dictionary_(std::make_unique<DictionaryPage>(sources.settings, sources.drafts)),
      history_(std::make_unique<HistoryPage>(sources.controller, sources.history, sources.drafts,
                                             sources.files, sources.recordingsFolder)),
      settings_(std::make_unique<SettingsPage>(sources.controller, sources.settings, sources.drafts,
                                               sources.removeDownloads)),
      about_(std::make_unique<AboutPage>(sources.settings, sources.updates, sources.addresses,
                                         sources.files, sources.acknowledgementsFile)) {
    setObjectName("mainView");
    auto* layout = new QVBoxLayout(this);
    const int padding = MainWindowLayout::kPadding;
    layout->setContentsMargins(padding, padding, padding, padding);
    setMinimumSize(MainWindowLayout::kMinimumContentSize.width,
                   MainWindowLayout::kMinimumContentSize.height);

    notices_ = new QLabel;
    notices_->setObjectName("notices");
    notices_->setWordWrap(true);
    notices_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notices_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noticesArea_ = new QScrollArea(this);
    noticesArea_->setObjectName("noticesArea");
    noticesArea_->setFrameShape(QFrame::NoFrame);
    noticesArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    noticesArea_->setWidgetResizable(true);
    noticesArea_->setWidget(notices_);
    layout->addWidget(noticesArea_);
    showNotices();
    noticesRedrawer_.watch(historyStore_.noticesPublisher());

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabs");
    tabs_->setDocumentMode(true);
    const QColor symbolColour = palette().color(QPalette::WindowText);
    for (const MainWindowLayout::Tab& tab : MainWindowLayout::kTabs) {
        QWidget* view = nullptr;
        switch (tab.page) {
            case Page::setup:
                view = new SetupView(*setup_, sources.controller, sources.settings);
                break;
            case Page::dictionary:
                view = new DictionaryView(*dictionary_, sources.settings, sources.drafts);
                break;
            case Page::history:
                view = new HistoryView(*history_, sources.history, sources.drafts);
                break;
            case Page::settings:
                view = new SettingsView(*settings_, sources.controller, sources.settings,
                                        sources.drafts);
                break;
            case Page::about:
                view = new AboutView(*about_, sources.settings, sources.updates.status);
                break;
        }
        view->setObjectName(qt(tab.title).toLower());
        tabs_->addTab(view, symbolIcon(tab.symbol, symbolColour, 16), qt(tab.title));
    }
    tabs_->setCurrentIndex(0);
    layout->addWidget(tabs_);
}

MainView::~MainView() {
    // The page views refer to the view models held here, which go before the base class
    // deletes its children.
    delete tabs_;
}

void MainView::showNotices() {
    QStringList lines;
    for (const std::string& notice : fileNotices(settingsStore_, historyStore_)) {
        lines << qt(notice);
    }
    notices_->setText(lines.join(QLatin1Char('\n')));
    notices_->setHidden(lines.isEmpty());
    noticesArea_->setHidden(lines.isEmpty());
    // The first notice, what could not be deleted when there is any, is the one in view.
    noticesArea_->verticalScrollBar()->setValue(0);
    fitNotices();
}

void MainView::fitNotices() {
    // As tall as the notices are at the area's width, up to a third of the window, so that the
    // pages keep the rest however much there is to tell; beyond that the notices scroll.
    const int width = this->width() - 2 * MainWindowLayout::kPadding -
                      noticesArea_->verticalScrollBar()->sizeHint().width();
    // A label with no text has no height for a width (-1), and a widget takes no negative size.
    const int needed = std::max(notices_->heightForWidth(std::max(width, 1)), 0);
    noticesArea_->setFixedHeight(std::min(needed, height() / 3));
    // The pages move down at once, not at a later turn of the event loop, so that the notices
    // are never drawn over them.
    layout()->activate();
}

void MainView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitNotices();
}

Page MainView::currentPage() const {
    return MainWindowLayout::kTabs.at(static_cast<std::size_t>(tabs_->currentIndex())).page;
}

void MainView::showPage(Page page) {
    for (std::size_t index = 0; index < MainWindowLayout::kTabs.size(); ++index) {
        if (MainWindowLayout::kTabs[index].page == page) {
            tabs_->setCurrentIndex(static_cast<int>(index));
        }
    }
}

}  // namespace talvoro::views
