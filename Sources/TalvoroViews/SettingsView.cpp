/*
 * Builds a form over a SettingsPage and keeps the two in step. The constructor makes the widgets
 * once and connects them, so that a user's choice goes straight to page_. The way back is
 * redraw(), which reads page_ and sets what the widgets show. Changes in the settings, the drafts
 * and the controller's status reach it through redrawer_, and the page is also told when the view
 * is shown or hidden.
 */
#include "TalvoroViews/SettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace talvoro::views {

SettingsView::SettingsView(SettingsPage& page, PageController& controller, SettingsStore& settings,
                           FormDrafts& drafts, QWidget* parent)
    : QWidget(parent), page_(page), redrawer_(this, [this] { redraw(); }) {
    auto* column = scrollingColumn(this, 16);

    auto* modelGroup = new QGroupBox("Speech model");
    auto* modelLayout = new QVBoxLayout(modelGroup);
    auto* form = new QFormLayout;
    model_ = new QComboBox;
    model_->setObjectName("model");
    for (const kit::SpeechModel model : kit::SpeechModel::allCases()) {
        // The item carries the model's Case as its data, so that choosing and looking up go by
        // value and do not depend on the order of the list.
        model_->addItem(qt(model.displayName()), static_cast<int>(kit::SpeechModel::Case(model)));
        if (!model.isAvailable()) {
            // Shown, so that a stored choice of it still reads as what it is, but not offered.
            auto* item =
                qobject_cast<QStandardItemModel*>(model_->model())->item(model_->count() - 1);
            item->setEnabled(false);
            item->setToolTip(qt(model.unavailableReason()));
        }
    }
    // activated is emitted for a choice by the user, not for setCurrentIndex(), so redraw() does
    // not write the model back to the page.
    connect(model_, &QComboBox::activated, this, [this](int index) {
        page_.setModel(static_cast<kit::SpeechModel::Case>(model_->itemData(index).toInt()));
    });
    form->addRow("Model", model_);
    modelLayout->addLayout(form);
    detail_ = secondaryLabel({});
    detail_->setObjectName("modelDetail");
    modelLayout->addWidget(detail_);
    auto* storageRow = new QHBoxLayout;
    storage_ = secondaryLabel({});
    storage_->setObjectName("storage");
    storageRow->addWidget(storage_, 1);
    remove_ = new QPushButton("Remove Other Models");
    remove_->setObjectName("removeOtherModels");
    connect(remove_, &QPushButton::clicked, this, [this] { page_.removeOtherModels(); });
    storageRow->addWidget(remove_);
    modelLayout->addLayout(storageRow);
    column->addWidget(modelGroup);

    auto* textGroup = new QGroupBox("Text");
    auto* textLayout = new QVBoxLayout(textGroup);
    auto* behaviourGroup = new QGroupBox("Behaviour");
    auto* behaviourLayout = new QVBoxLayout(behaviourGroup);
    // Both groups fill in the order of switches(), so a note added right after its box stands
    // directly beneath it.
    for (const auto which : SettingsPage::switches()) {
        auto* box = new QCheckBox(qt(SettingsPage::label(which)));
        box->setObjectName(QString("switch:%1").arg(static_cast<int>(which)));
        connect(box, &QCheckBox::clicked, this, [this, which](bool on) { page_.set(which, on); });
        // A switch not named here, a newly added one included, goes to the Behaviour group.
        const bool text = which == SettingsPage::Switch::britishSpelling ||
                          which == SettingsPage::Switch::addTrailingSpace;
        (text ? textLayout : behaviourLayout)->addWidget(box);
        if (which == SettingsPage::Switch::learnCorrections) {
            behaviourLayout->addWidget(secondaryLabel(qt(SettingsPage::kLearningNote)));
        } else if (which == SettingsPage::Switch::instantStart) {
            behaviourLayout->addWidget(secondaryLabel(qt(SettingsPage::kInstantStartNote)));
        }
        switches_.emplace_back(which, box);
    }
    column->addWidget(textGroup);
    column->addWidget(behaviourGroup);
    column->addStretch();

    redrawer_.watch(settings.valuePublisher());
    redrawer_.watch(drafts.storageSummary);
    redrawer_.watch(drafts.hasOtherModels);
    redrawer_.watch(controller.status());
    // The first fill is made directly, so that the widgets are right before the view is shown. It
    // comes last because it uses the widgets made above.
    redraw();
}

void SettingsView::redraw() {
    // An unavailable model is still found, as its item is only disabled. For a model that is not
    // in the list findData() gives -1, which leaves the picker without a selection.
    model_->setCurrentIndex(
        model_->findData(static_cast<int>(kit::SpeechModel::Case(page_.model()))));
    detail_->setText(qt(page_.modelDetail()));
    storage_->setText(qt(page_.storageSummary()));
    remove_->setEnabled(page_.canRemoveOtherModels());
    for (const auto& [which, box] : switches_) {
        // setChecked() does not emit clicked, the signal the boxes are connected to, so a redraw
        // never calls page_.set().
        box->setChecked(page_.isOn(which));
    }
}

// Comes each time the view is shown, as when its tab is chosen again, not just the first time.
void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    page_.appeared();
}

void SettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    page_.disappeared();
}

}  // namespace talvoro::views
