#include "TalvoroApp/AppDelegate.h"

#include <QString>

#include <utility>

#include "Talvoro/AboutPage.h"
#include "Talvoro/AppPaths.h"
#include "Talvoro/FileNotices.h"

namespace talvoro::app {

using platform::microphonepermission::MicrophoneAuthorization;

AppDelegate::AppDelegate(Services services)
    : defaults_(services.defaults),
      files_(services.files),
      accessibility_(services.desktop.accessibility),
      addresses_(services.desktop.addresses),
      acknowledgementsFile_(std::move(services.acknowledgementsFile)),
      hasTray_(services.desktop.hasTray),
      updates_(std::make_unique<UpdateChecker>(*services.mainQueue, services.defaults,
                                               std::move(services.updateManifest))),
      drafts_(std::make_unique<FormDrafts>(services.mainQueue)),
      settings_(std::make_unique<SettingsStore>(services.defaults, services.loginItems)),
      history_(services.historyLock
                   ? std::make_unique<HistoryStore>(HistoryStore::Locations::standard(),
                                                    std::move(services.historyLock))
                   : std::make_unique<HistoryStore>()),
      model_(AppModel::create(*settings_, *history_, std::move(services.desktop))),
      pages_(std::make_unique<AppPageController>(*model_)),
      windowRequests_(services.windowRequests) {
    if (windowRequests_ != nullptr) {
        windowRequests_->answerWith([this] { showWindow(); });
    }
}

AppDelegate::~AppDelegate() {
    if (windowRequests_ != nullptr) {
        windowRequests_->answerWith({});
    }
    // The window's pages read the controller and the stores: it goes first.
    window_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    // 1 to 3 (one running copy, former copies asked to quit, later launches heard) came before
    // the delegate was made.
    // 4: set on the session-wide element, the time-out holds for every request the paster and
    // the correction watcher make.
    accessibility_.setMessagingTimeout(accessibility_.systemWideElement(), kAccessibilityTimeout);
    // 5 and 6.
    model_->start();
    updates_->start([settings = settings_.get()] { return settings->value().checkForUpdates; });
    // 7: the window on a first run, whenever a permission is missing, when a file could not be
    // read, to say where its copy is kept, and when files stay open to other users, wherever
    // they are, to name them.
    const bool onboarded = defaults_.boolean(SettingsStore::kOnboardedKey).value_or(false);
    if (hasTray_ && onboarded && fileNotices(*settings_, *history_).empty() &&
        model_->accessibilityGranted().value() &&
        model_->micStatus().value() == MicrophoneAuthorization::authorized) {
        return;
    }
    showWindow();
    defaults_.setBoolean(SettingsStore::kOnboardedKey, true);
}

void AppDelegate::showWindow() {
    if (!window_) {
        window_ = std::make_unique<views::MainWindow>(
            views::MainViewSources{
                .controller = *pages_,
                .settings = *settings_,
                .history = *history_,
                .updates = AboutPage::Updates::of(*updates_),
                .drafts = *drafts_,
                .addresses = addresses_,
                .files = files_,
                .recordingsFolder = AppPaths::recordings(),
                .acknowledgementsFile = acknowledgementsFile_,
                .removeDownloads = {},
            },
            defaults_);
    }
    window_->showWindow();
    if (!hasTray_ && windowMenu_ == nullptr) {
        windowMenu_ = window_->addMenu(QStringLiteral("Talvoro"));
    }
}

bool AppDelegate::applicationShouldHandleReopen() {
    showWindow();
    return false;
}

}  // namespace talvoro::app
