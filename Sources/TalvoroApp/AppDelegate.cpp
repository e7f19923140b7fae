#include "TalvoroApp/AppDelegate.h"

#include <QString>

#include <utility>

#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AboutPage.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/AppPaths.h"
#include "Talvoro/FileNotices.h"
#include "TalvoroApp/SingleInstance.h"

namespace talvoro::app {

using platform::microphonepermission::MicrophoneAuthorization;

AppDelegate::AppDelegate(Services services)
    : mainQueue_(services.mainQueue),
      defaults_(services.defaults),
      files_(services.files),
      accessibility_(services.desktop.accessibility),
      addresses_(services.desktop.addresses),
      acknowledgementsFile_(std::move(services.acknowledgementsFile)),
      hasTray_(services.desktop.hasTray),
      updates_(std::make_unique<UpdateChecker>(*services.mainQueue, services.defaults,
                                               std::move(services.updateManifest))),
      drafts_(std::make_unique<FormDrafts>(services.mainQueue)),
      settings_(std::make_unique<SettingsStore>(services.defaults, services.loginItems)),
      history_(std::make_unique<HistoryStore>()),
      model_(AppModel::create(*settings_, *history_, std::move(services.desktop))),
      pages_(std::make_unique<AppPageController>(*model_)) {}

AppDelegate::~AppDelegate() {
    // The window's pages read the controller and the stores: it goes first.
    window_.reset();
}

AppDelegate::Launch AppDelegate::applicationDidFinishLaunching(InstanceBus* bus,
                                                               const std::string& busFailure) {
    // 1 to 3: one running copy, former copies asked to quit, later launches heard.
    const auto role = SingleInstance::begin(
        bus, busFailure, AppIdentity::kIdentifier, SettingsStore::previousDomains,
        [weak = std::weak_ptr<AppDelegate*>(self_), queue = mainQueue_] {
            queue->async([weak] {
                if (const auto self = weak.lock()) {
                    const platform::log::Logger log(std::string(AppIdentity::kIdentifier), "app");
                    log.log(platform::log::LogType::info,
                            "The main window was asked for by a later launch");
                    (*self)->showWindow();
                }
            });
        });
    if (role == SingleInstance::Role::later) {
        return Launch::ended;
    }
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
        return Launch::running;
    }
    showWindow();
    defaults_.setBoolean(SettingsStore::kOnboardedKey, true);
    return Launch::running;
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
