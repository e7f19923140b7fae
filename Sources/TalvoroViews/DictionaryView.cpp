/*
 * Shows two editable lists, the terms and the replacement rules, each under a row of fields for
 * adding to it. What the user types goes into the shared drafts, and the page adds from there, so
 * the Add button and Enter need to pass no text. Data comes back by two routes: a changed draft
 * refreshes the add rows through redrawFields(), while changed settings run redraw(), which
 * refreshes the add rows and rebuilds both lists. The view keeps no copy of the rows; the page
 * supplies them afresh each time.
 */
#include "TalvoroViews/DictionaryView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace talvoro::views {

namespace {

constexpr const char* kTermsDetail =
    "Names and jargon Talvoro should spell your way. Add \"sounds like\" spellings for words it "
    "keeps getting wrong. At least 3 letters. Words marked with sparkles were learned from your "
    "corrections; delete one and it won't be learned again.";
constexpr const char* kRulesDetail =
    "When the transcript contains the first phrase, write the second instead. Not "
    "case-sensitive.";

const QColor kSecondary(0x8e, 0x8e, 0x93);

// A section: its title, its detail wrapped to as many lines as it needs, then its content.
QVBoxLayout* section(QVBoxLayout* column, const char* title, const char* detail) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(8);
    layout->addWidget(titleLabel(title, QFont::DemiBold, 1));
    layout->addWidget(secondaryLabel(QString::fromUtf8(detail)));
    column->addLayout(layout);
    return layout;
}

// Leaves the click unconnected, because the two lists remove through different page methods. The
// caller passes a name holding the row's index, which tells the otherwise identical buttons apart.
QToolButton* removeButton(const QString& name) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon("minus.circle", kSecondary, 18));
    button->setToolTip("Remove");
    return button;
}

}  // namespace

DictionaryView::DictionaryView(DictionaryPage& page, SettingsStore& settings, FormDrafts& drafts,
                               QWidget* parent)
    : QWidget(parent),
      page_(page),
      drafts_(drafts),
      fieldsRedrawer_(this, [this] { redrawFields(); }),
      redrawer_(this, [this] { redraw(); }) {
    auto* column = scrollingColumn(this, 20);

    auto* words = section(column, "Words to listen for", kTermsDetail);
    auto* termRow = new QHBoxLayout;
    // Enter in either field of this row adds the term, just as the button does, so the optional
    // second field can be skipped.
    term_ = field(termRow, "newTerm", "Word or name", drafts_.newTerm, [this] { page_.addTerm(); });
    soundsLike_ = field(termRow, "newSoundsLike", "Sounds like (optional, comma separated)",
                        drafts_.newSoundsLike, [this] { page_.addTerm(); });
    addTerm_ = new QPushButton("Add");
    addTerm_->setObjectName("addTerm");
    connect(addTerm_, &QPushButton::clicked, this, [this] { page_.addTerm(); });
    termRow->addWidget(addTerm_);
    words->addLayout(termRow);
    // Stays empty until redraw() fills it. Each redraw clears it first, so anything else put in
    // this layout would be lost; the same holds for rules_.
    terms_ = new QVBoxLayout;
    terms_->setSpacing(0);
    words->addLayout(terms_);

    auto* replacements = section(column, "Replacements", kRulesDetail);
    auto* ruleRow = new QHBoxLayout;
    from_ = field(ruleRow, "newFrom", "When I say", drafts_.newFrom,
                  [this] { page_.addReplacement(); });
    to_ = field(ruleRow, "newTo", "Write", drafts_.newTo, [this] { page_.addReplacement(); });
    addRule_ = new QPushButton("Add");
    addRule_->setObjectName("addReplacement");
    connect(addRule_, &QPushButton::clicked, this, [this] { page_.addReplacement(); });
    ruleRow->addWidget(addRule_);
    replacements->addLayout(ruleRow);
    rules_ = new QVBoxLayout;
    rules_->setSpacing(0);
    replacements->addLayout(rules_);
    column->addStretch();

    // The settings drive the full redraw and the four drafts the light one, so a keystroke doesn't
    // rebuild each row of both lists.
    redrawer_.watch(settings.valuePublisher());
    fieldsRedrawer_.watch(drafts_.newTerm);
    fieldsRedrawer_.watch(drafts_.newSoundsLike);
    fieldsRedrawer_.watch(drafts_.newFrom);
    fieldsRedrawer_.watch(drafts_.newTo);
    redraw();
}

// Ties a new line edit to one draft: the user's edits are stored in it and Enter runs `add`. The
// draft is captured by reference, so it must outlive the field. The other direction, from draft to
// field, is handled by redrawFields().
QLineEdit* DictionaryView::field(QHBoxLayout* row, const char* name, const char* placeholder,
                                 platform::concurrency::Published<std::string>& draft,
                                 std::function<void()> add) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    // Never narrower than its placeholder, which would be cut off mid-word.
    edit->setMinimumWidth(widthShowing(*edit, edit->placeholderText()));
    // Qt emits textEdited for the user's edits but not for setText(), so the write-back in
    // redrawFields() doesn't set the draft again.
    connect(edit, &QLineEdit::textEdited, this,
            [&draft](const QString& text) { draft.set(utf8(text)); });
    connect(edit, &QLineEdit::returnPressed, this, std::move(add));
    // The fields share the row in proportion to what they ask for.
    row->addWidget(edit, static_cast<int>(QString::fromUtf8(placeholder).size()));
    return edit;
}

void DictionaryView::redrawFields() {
    // Only a draft changed elsewhere (cleared by an add) is written back, so that typing keeps
    // its cursor.
    const auto sync = [](QLineEdit* edit, const std::string& draft) {
        if (utf8(edit->text()) != draft) {
            edit->setText(qt(draft));
        }
    };
    sync(term_, drafts_.newTerm.value());
    sync(soundsLike_, drafts_.newSoundsLike.value());
    sync(from_, drafts_.newFrom.value());
    sync(to_, drafts_.newTo.value());
    // Asked again after each change to a draft, so the buttons follow the text as it is typed.
    addTerm_->setEnabled(page_.canAddTerm());
    addRule_->setEnabled(page_.canAddReplacement());
}

// Rebuilds both lists from nothing instead of matching old rows to new ones. No pointer to a row's
// widgets should be kept across a call.
void DictionaryView::redraw() {
    redrawFields();
    clearLayout(terms_);
    int index = 0;
    for (const auto& row : page_.termRows()) {
        auto* line = new QWidget;
        // Named by position from 0, so after a removal the rows below take over lower numbers. The
        // name identifies a place in the list, not a term.
        line->setObjectName(QString("term:%1").arg(index));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->addWidget(titleLabel(qt(row.term), QFont::Medium));
        if (row.learned) {
            auto* sparkles = new QLabel;
            sparkles->setObjectName("sparkles");
            sparkles->setPixmap(symbolIcon("sparkles", kSecondary, 16).pixmap(16, 16));
            sparkles->setToolTip(qt(DictionaryPage::kLearnedTooltip));
            layout->addWidget(sparkles);
        }
        // Spellings take the spare width through their stretch of 1. Without them, the plain
        // stretch below still pushes the remove button to the right edge.
        if (row.soundsLike) {
            auto* spellings = secondaryLabel(qt(*row.soundsLike), false);
            spellings->setWordWrap(false);
            layout->addWidget(spellings, 1);
        }
        layout->addStretch();
        auto* remove = removeButton(QString("removeTerm:%1").arg(index));
        // The id is copied into the handler because `row` is gone by the time of a click, and
        // because an id, unlike the index, names the entry itself.
        connect(remove, &QToolButton::clicked, this, [this, id = row.id] { page_.removeTerm(id); });
        layout->addWidget(remove);
        terms_->addWidget(line);
        ++index;
    }

    clearLayout(rules_);
    // Rules are numbered from 0 again, apart from the terms.
    index = 0;
    for (const auto& row : page_.replacementRows()) {
        auto* line = new QWidget;
        line->setObjectName(QString("rule:%1").arg(index));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->addWidget(new QLabel(qt(row.from)));
        auto* arrow = new QLabel;
        arrow->setPixmap(symbolIcon("arrow.right", kSecondary, 16).pixmap(16, 16));
        layout->addWidget(arrow);
        layout->addWidget(titleLabel(qt(row.to), QFont::Medium));
        layout->addStretch();
        auto* remove = removeButton(QString("removeRule:%1").arg(index));
        connect(remove, &QToolButton::clicked, this,
                [this, id = row.id] { page_.removeReplacement(id); });
        layout->addWidget(remove);
        rules_->addWidget(line);
        ++index;
    }
}

}  // namespace talvoro::views
