#pragma once

#include <QWidget>

#include <vector>

#include "Talvoro/SettingsPage.h"
#include "TalvoroViews/ViewSupport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace talvoro::views {

// The Settings page: the model picker and its detail, the storage line with "Remove Other
// Models", and the switches. The line is refreshed each time the page comes on screen.
class SettingsView : public QWidget {
  public:
    SettingsView(SettingsPage& page, PageController& controller, SettingsStore& settings,
                 FormDrafts& drafts, QWidget* parent = nullptr);

    void redraw();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    SettingsPage& page_;
    QComboBox* model_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* storage_ = nullptr;
    QPushButton* remove_ = nullptr;
    std::vector<std::pair<SettingsPage::Switch, QCheckBox*>> switches_;
    Redrawer redrawer_;
};

}  // namespace talvoro::views
