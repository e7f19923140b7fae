#pragma once

#include <QWidget>

#include "Talvoro/AboutPage.h"
#include "TalvoroViews/ViewSupport.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace talvoro::views {

// The About page: the name and version, the update check with its result and the download
// button, the daily-check switch, and the privacy and acknowledgements texts.
class AboutView : public QWidget {
  public:
    AboutView(AboutPage& page, SettingsStore& settings,
              const platform::concurrency::Published<UpdateChecker::Status>& updates,
              QWidget* parent = nullptr);

    void redraw();

  private:
    AboutPage& page_;
    QLabel* updateText_ = nullptr;
    QPushButton* download_ = nullptr;
    QCheckBox* daily_ = nullptr;
    QLabel* openNotice_ = nullptr;
    Redrawer redrawer_;
};

}  // namespace talvoro::views
