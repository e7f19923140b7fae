#pragma once

#include <QWidget>

#include <functional>

#include "Talvoro/DictionaryPage.h"
#include "TalvoroViews/ViewSupport.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace talvoro::views {

// The Dictionary page: the words to listen for and the replacement rules, each with its add
// row. The fields write the drafts as the user types, so unfinished text outlives the window.
class DictionaryView : public QWidget {
  public:
    DictionaryView(DictionaryPage& page, SettingsStore& settings, FormDrafts& drafts,
                   QWidget* parent = nullptr);

    // The add rows and their buttons, then the lists as well.
    void redrawFields();
    void redraw();

  private:
    QLineEdit* field(QHBoxLayout* row, const char* name, const char* placeholder,
                     platform::concurrency::Published<std::string>& draft,
                     std::function<void()> add);

    DictionaryPage& page_;
    FormDrafts& drafts_;
    QLineEdit* term_ = nullptr;
    QLineEdit* soundsLike_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QPushButton* addTerm_ = nullptr;
    QPushButton* addRule_ = nullptr;
    QVBoxLayout* terms_ = nullptr;
    QVBoxLayout* rules_ = nullptr;
    // Typing redraws only the add rows; the lists follow the settings.
    Redrawer fieldsRedrawer_;
    Redrawer redrawer_;
};

}  // namespace talvoro::views
