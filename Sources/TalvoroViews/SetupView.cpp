/*
 * Builds a setup form over a SetupPage: a headline, a list of steps, a login switch and a row of
 * key buttons. The constructor makes the lasting widgets, whose handlers pass the user's choices
 * to page_. redraw() sets them from page_ again, but throws the rows of checklist_ away and makes
 * them anew, since their number, texts and buttons can change. It runs once at the end of
 * construction and afterwards through redrawer_.
 */
#include "TalvoroViews/SetupView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvoro::views {

namespace {

// Three states: grey without a value, green for true, orange for false. The empty case goes first
// because reading an empty optional is undefined.
QColor colorOf(std::optional<bool> done) {
    if (!done) {
        return QColor(0x8e, 0x8e, 0x93);
    }
    return *done ? QColor(0x34, 0xc7, 0x59) : QColor(0xff, 0x95, 0x00);
}

// Makes a new line at each call, since a widget can stand in only one place. It has no parent
// until a layout takes it in.
QFrame* separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

SetupView::SetupView(SetupPage& page, PageController& controller, SettingsStore& settings,
                     QWidget* parent)
    : QWidget(parent), page_(page), redrawer_(this, [this] { redraw(); }) {
    auto* column = scrollingColumn(this, 18);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    headline_ = titleLabel({}, QFont::DemiBold, 5);
    headline_->setObjectName("headline");
    header->addWidget(headline_);
    header->addWidget(secondaryLabel(qt(SetupPage::kIntro), false));
    column->addLayout(header);

    auto* box = new QFrame;
    box->setObjectName("checklist");
    box->setAutoFillBackground(true);
    box->setBackgroundRole(QPalette::Base);
    // Selected by object name, because a plain QFrame rule would also reach the separators and the
    // labels inside, which are frames too.
    box->setStyleSheet("QFrame#checklist { border-radius: 10px; }");
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setSpacing(0);
    boxLayout->setContentsMargins(14, 0, 14, 0);
    // The rows have a layout of their own, so that redraw() can empty it without touching the
    // separator and the login row below.
    checklist_ = new QVBoxLayout;
    checklist_->setSpacing(0);
    boxLayout->addLayout(checklist_);
    boxLayout->addWidget(separator());

    auto* loginRow = new QHBoxLayout;
    loginRow->setContentsMargins(0, 10, 0, 10);
    auto* loginText = new QVBoxLayout;
    loginText->setSpacing(2);
    loginText->addWidget(titleLabel(qt(SetupPage::kLoginTitle), QFont::Medium));
    loginDetail_ = secondaryLabel({});
    loginDetail_->setObjectName("loginDetail");
    loginText->addWidget(loginDetail_);
    // The text takes the room the switch leaves, so its lines wrap only when they must.
    loginRow->addLayout(loginText, 1);
    approval_ = new QLabel(qt(SetupPage::kLoginApproval));
    approval_->setObjectName("loginApproval");
    approval_->setStyleSheet("color: #ff9500;");
    loginRow->addWidget(approval_);
    login_ = new QCheckBox;
    login_->setObjectName("launchAtLogin");
    login_->setAccessibleName(qt(SetupPage::kLoginTitle));
    // clicked comes from the user and not from setChecked(), so redraw() does not send the state
    // back to the page.
    connect(login_, &QCheckBox::clicked, this, [this](bool on) { page_.setLaunchAtLogin(on); });
    loginRow->addWidget(login_);
    boxLayout->addLayout(loginRow);
    column->addWidget(box);

    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(new QLabel(qt(SetupPage::kKeyPickerTitle)));
    keys_ = new QButtonGroup(this);
    keys_->setExclusive(true);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const auto& [hotkey, label] : SetupPage::hotkeyChoices()) {
        auto* button = new QPushButton(qt(label));
        button->setCheckable(true);
        button->setObjectName(QString("hotkey:") + qt(rawValue(hotkey)));
        // The button's id is the Hotkey's own number: the handler below casts it back, and
        // redraw() finds the button by it.
        keys_->addButton(button, static_cast<int>(hotkey));
        segments->addWidget(button);
    }
    connect(keys_, &QButtonGroup::idClicked, this,
            [this](int id) { page_.setHotkey(static_cast<Hotkey>(id)); });
    auto* segmentBox = new QWidget;
    segmentBox->setLayout(segments);
    segmentBox->setMaximumWidth(360);
    keyRow->addWidget(segmentBox);
    keyRow->addStretch();
    column->addLayout(keyRow);

    column->addWidget(secondaryLabel(qt(SetupPage::kTips)));
    column->addStretch();

    redrawer_.watch(controller.status());
    redrawer_.watch(settings.valuePublisher());
    redrawer_.watch(settings.launchAtLoginPublisher());
    redrawer_.watch(settings.launchAtLoginNeedsApprovalPublisher());
    // Must stay after the layouts are joined: by now approval_ has a parent, and setVisible(true)
    // on a label without one would open it as a window of its own.
    redraw();
}

void SetupView::redraw() {
    headline_->setText(qt(page_.headline()));

    clearLayout(checklist_);
    bool first = true;
    for (auto& row : page_.checklist()) {
        // The line goes before each row but the first, so three rows get two lines between them;
        // the one under the last row is the constructor's.
        if (!first) {
            checklist_->addWidget(separator());
        }
        first = false;
        auto* line = new QWidget;
        line->setObjectName("row:" + qt(row.title));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 10, 0, 10);
        layout->setSpacing(12);
        auto* symbol = new QLabel;
        symbol->setFixedWidth(22);
        symbol->setPixmap(
            symbolIcon(SetupPage::symbol(row.done), colorOf(row.done)).pixmap(20, 20));
        symbol->setObjectName(qt(SetupPage::symbol(row.done)));
        layout->addWidget(symbol);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(titleLabel(qt(row.title), QFont::Medium));
        auto* detail = secondaryLabel(qt(row.detail));
        detail->setObjectName("detail");
        text->addWidget(detail);
        layout->addLayout(text, 1);
        if (row.action) {
            auto* button = new QPushButton(qt(row.action->first));
            button->setObjectName("action:" + qt(row.title));
            connect(button, &QPushButton::clicked, this,
                    [action = row.action->second] { action(); });
            layout->addWidget(button);
        }
        checklist_->addWidget(line);
    }

    loginDetail_->setText(qt(page_.loginDetail()));
    approval_->setVisible(page_.launchAtLoginNeedsApproval());
    login_->setChecked(page_.launchAtLogin());
    login_->setEnabled(page_.canLaunchAtLogin());
    // Checking one button unchecks the others, as the group is exclusive. A key that is not among
    // the choices has no button, and the selection then stays as it was.
    if (auto* chosen = keys_->button(static_cast<int>(page_.hotkey()))) {
        chosen->setChecked(true);
    }
}

}  // namespace talvoro::views
