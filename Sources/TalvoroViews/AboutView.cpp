/*
 * Builds the About page once, in the constructor, and afterwards refreshes just the parts that can
 * change. Clicks go straight to the AboutPage, which holds the answers; redraw() reads them back
 * into the label, the download button, the checkbox and the notice. The redrawer watches the
 * settings, the update status and the notice, and the constructor finishes with a redraw() of its
 * own so that the page is filled in from the start.
 */
#include "TalvoroViews/AboutView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvoro::views {

namespace {

// Returns the inner layout so that a caller can add more under the text, as the acknowledgements
// do with their button row and notice.
QVBoxLayout* block(QVBoxLayout* column, const char* title, const QString& text) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(6);
    layout->addWidget(titleLabel(title, QFont::DemiBold, 1));
    auto* body = secondaryLabel(text, false);
    // QLabel's automatic format would render text that looks like HTML as markup; plain text shows
    // it as written.
    body->setTextFormat(Qt::PlainText);
    layout->addWidget(body);
    column->addLayout(layout);
    return layout;
}

}  // namespace

AboutView::AboutView(AboutPage& page, SettingsStore& settings,
                     const platform::concurrency::Published<UpdateChecker::Status>& updates,
                     QWidget* parent)
    : QWidget(parent), page_(page), redrawer_(this, [this] { redraw(); }) {
    auto* column = scrollingColumn(this, 16);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel;
    icon->setPixmap(symbolIcon("talvoro", Qt::white, 64).pixmap(64, 64));
    icon->setFixedSize(64, 64);
    header->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(titleLabel("Talvoro", QFont::DemiBold, 8));
    auto* version = secondaryLabel(qt(page_.versionLine()), false);
    version->setObjectName("version");
    names->addWidget(version);
    names->addWidget(secondaryLabel(qt(AboutPage::kTagline), false));
    header->addLayout(names, 1);
    column->addLayout(header);

    auto* updateRow = new QHBoxLayout;
    auto* check = new QPushButton("Check for Updates");
    check->setObjectName("checkForUpdates");
    connect(check, &QPushButton::clicked, this, [this] { page_.checkForUpdates(); });
    updateRow->addWidget(check);
    updateText_ = secondaryLabel({});
    updateText_->setObjectName("updateText");
    updateText_->setWordWrap(false);
    updateRow->addWidget(updateText_);
    download_ = new QPushButton("Download");
    download_->setObjectName("download");
    connect(download_, &QPushButton::clicked, this, [this] { page_.download(); });
    updateRow->addWidget(download_);
    updateRow->addStretch();
    column->addLayout(updateRow);

    daily_ = new QCheckBox("Check for updates once a day");
    daily_->setObjectName("checkDaily");
    // QCheckBox emits clicked for the user's clicks and not for setChecked(), so redraw() can set
    // the box without writing the setting back.
    connect(daily_, &QCheckBox::clicked, this, [this](bool on) { page_.setChecksDaily(on); });
    column->addWidget(daily_);

    block(column, "Privacy", qt(page_.privacyText()));
    auto* thanks = block(column, "Acknowledgements", qt(AboutPage::kAcknowledgements));
    auto* full = new QPushButton("Full Acknowledgements");
    full->setObjectName("fullAcknowledgements");
    connect(full, &QPushButton::clicked, this, [this] { page_.openFullAcknowledgements(); });
    auto* fullRow = new QHBoxLayout;
    fullRow->addWidget(full);
    fullRow->addStretch();
    thanks->addLayout(fullRow);
    openNotice_ = noticeLabel("acknowledgementsNotice");
    thanks->addWidget(openNotice_);
    column->addStretch();

    // The watches come after the widgets, because redraw() uses the pointers assigned above, which
    // start out null.
    redrawer_.watch(settings.valuePublisher());
    redrawer_.watch(updates);
    redrawer_.watch(page_.openNotice());
    redraw();
}

void AboutView::redraw() {
    updateText_->setText(qt(page_.updateText()));
    download_->setHidden(!page_.showsDownload());
    daily_->setChecked(page_.checksDaily());
    showNotice(openNotice_, page_.openNotice().value());
}

}  // namespace talvoro::views
