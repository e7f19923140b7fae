#pragma once

#include <QWidget>

#include "Talvoro/SetupPage.h"
#include "TalvoroViews/ViewSupport.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace talvoro::views {

// The Setup page: the status headline, the checklist with its buttons, the login switch, the
// dictation key and the tips. Redrawn whenever the controller or the settings publish.
class SetupView : public QWidget {
  public:
    SetupView(SetupPage& page, PageController& controller, SettingsStore& settings,
              QWidget* parent = nullptr);

    void redraw();

  private:
    SetupPage& page_;
    QLabel* headline_ = nullptr;
    QVBoxLayout* checklist_ = nullptr;
    QLabel* loginDetail_ = nullptr;
    QLabel* approval_ = nullptr;
    QCheckBox* login_ = nullptr;
    QButtonGroup* keys_ = nullptr;
    Redrawer redrawer_;
};

}  // namespace talvoro::views
