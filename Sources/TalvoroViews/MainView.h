#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

#include "Platform/Desktop/Workspace/AddressOpener.h"
#include "Platform/Desktop/Workspace/FileOpener.h"
#include "Talvoro/AboutPage.h"
#include "Talvoro/FormDrafts.h"
#include "Talvoro/HistoryStore.h"
#include "Talvoro/MainWindowLayout.h"
#include "Talvoro/PageController.h"
#include "Talvoro/SettingsPage.h"
#include "Talvoro/SettingsStore.h"
#include "TalvoroViews/ViewSupport.h"

class QLabel;
class QResizeEvent;
class QScrollArea;
class QTabWidget;

namespace talvoro {
class DictionaryPage;
class HistoryPage;
class SetupPage;
}  // namespace talvoro

namespace talvoro::views {

// What the main window shows and acts on: the application's controller and stores, and the
// desktop services and places the pages open. Everything referred to outlives the window.
struct MainViewSources {
    PageController& controller;
    SettingsStore& settings;
    HistoryStore& history;
    AboutPage::Updates updates;
    FormDrafts& drafts;
    platform::workspace::AddressOpener& addresses;
    platform::workspace::FileOpener& files;
    std::filesystem::path recordingsFolder;
    // The installed acknowledgements file, none when the program has none.
    std::optional<std::filesystem::path> acknowledgementsFile;
    // Empty: the models' folders in the engine's cache.
    SettingsPage::RemoveDownloads removeDownloads;
};

// The main window's content: what the stores tell about the user's files (see fileNotices)
// above a tab for each page, in the layout's order, inside a margin. The notices follow the
// history's as they change; they take at most a third of the height, and scroll beyond it. It owns
// the pages' view models; their state that must outlive the window lives in the drafts.
class MainView : public QWidget {
  public:
    explicit MainView(const MainViewSources& sources, QWidget* parent = nullptr);
    ~MainView() override;
    MainView(const MainView&) = delete;
    MainView& operator=(const MainView&) = delete;

    QTabWidget* tabs() const { return tabs_; }
    MainWindowLayout::Page currentPage() const;
    void showPage(MainWindowLayout::Page page);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showNotices();
    // Sizes the notices' area to what they need at its width, within its bound.
    void fitNotices();

    const SettingsStore& settingsStore_;
    const HistoryStore& historyStore_;
    QLabel* notices_ = nullptr;
    QScrollArea* noticesArea_ = nullptr;
    Redrawer noticesRedrawer_;
    std::unique_ptr<SetupPage> setup_;
    std::unique_ptr<DictionaryPage> dictionary_;
    std::unique_ptr<HistoryPage> history_;
    std::unique_ptr<SettingsPage> settings_;
    std::unique_ptr<AboutPage> about_;
    QTabWidget* tabs_ = nullptr;
};

}  // namespace talvoro::views
