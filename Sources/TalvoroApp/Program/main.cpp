// The Talvoro program: checks that there is a graphical session before Qt is touched, decides
// which copy runs before anything of the application is made, makes the application over the
// Linux desktop, and runs it inside Qt's event loop with its tray icon and menu.

#include <QApplication>
#include <QMenu>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Log/StandardStreams.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/Environment.h"
#include "Talvoro/AboutPage.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/AppPaths.h"
#include "Talvoro/SettingsStore.h"
#include "TalvoroApp/AppDelegate.h"
#include "TalvoroApp/ControllerMenu.h"
#include "TalvoroApp/DisplayCheck.h"
#include "TalvoroApp/FoldersWithoutHome.h"
#include "TalvoroApp/InstanceBus.h"
#include "TalvoroApp/LinuxDesktop.h"
#include "TalvoroApp/MenuContent.h"
#include "TalvoroApp/ProgramFolders.h"
#include "TalvoroApp/ProgramModels.h"
#include "TalvoroApp/QtCorrectionPrompt.h"
#include "TalvoroApp/QtMainLoop.h"
#include "TalvoroApp/ShowWindowRequests.h"
#include "TalvoroApp/SingleInstance.h"
#include "TalvoroApp/StandardErrorLog.h"
#include "TalvoroApp/StartRefusal.h"
#include "TalvoroApp/TrayController.h"
#include "TalvoroApp/TrayIcon.h"

int main(int argc, char** argv) {
    using namespace talvoro;
    using namespace talvoro::app;

    // Qt would end the process with a message of its own; the user gets ours, and no Qt
    // object is made without a display.
    GraphicalSessionCheck session;
    if (session.problem()) {
        platform::log::writeToStandardError(*session.problem());
        return 1;
    }
    platform::log::installSink(std::make_shared<StandardErrorLog>());
    // Before anything reads the standard folders, and after the log can say where they are.
    const PlacedFolders folders = placeFoldersWithoutHome();
    if (!folders.refusal) {
        useProgramFolders();
    }
    // The desktop layers speak X11; under Wayland the program is an Xwayland client.
    if (!platform::system::environmentValue("QT_QPA_PLATFORM")) {
        platform::system::setEnvironmentValue("QT_QPA_PLATFORM", "xcb");
    }

    QApplication application(argc, argv);
    session.release();
    QApplication::setApplicationName(
        QString::fromLatin1(AppIdentity::kName.data(), AppIdentity::kName.size()));
    QApplication::setApplicationVersion(QString::fromStdString(AppIdentity::buildVersion()));
    // The application lives in the tray: closing its window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    if (folders.refusal) {
        platform::log::writeToStandardError(*folders.refusal + "\n");
        showStartRefusal(*folders.refusal);
        return 1;
    }

    auto mainQueue = std::make_shared<platform::concurrency::MainQueue>();
    QtMainLoop loop(*mainQueue);

    // Which copy runs, before the stores are made: the one that runs holds the lock on the
    // history's folder, which its history store keeps, and the one in the runtime folder, kept
    // here until the program ends.
    auto sessionBus = connectToSessionBus();
    ShowWindowRequests windowRequests(mainQueue);
    auto start = SingleInstance::begin(
        sessionBus.bus.get(), sessionBus.failure, AppIdentity::kIdentifier,
        SettingsStore::previousDomains, [] { return AppPaths::support(); },
        windowRequests.handler());
    if (start.role == SingleInstance::Role::later) {
        return 0;
    }
    if (start.role == SingleInstance::Role::heldOff) {
        showStartRefusal(start.heldOffMessage);
        return 0;
    }

    registerProgramModels();
    auto opened = LinuxDesktop::open(mainQueue, folders.offerLoginItem);
    if (const auto* problem = std::get_if<std::string>(&opened)) {
        platform::log::writeToStandardError(*problem);
        return 1;
    }
    LinuxDesktop& desktop = *std::get<std::unique_ptr<LinuxDesktop>>(opened);
    platform::defaults::UserDefaults defaults =
        platform::defaults::UserDefaults::standard(std::string(AppIdentity::kIdentifier));

    AppDelegate delegate(AppDelegate::Services{
        .mainQueue = mainQueue,
        .defaults = defaults,
        .loginItems = desktop.loginItems(),
        .desktop = desktop.desktop(),
        .files = desktop.files(),
        .acknowledgementsFile = AboutPage::installedAcknowledgements(),
        .historyLock = std::move(start.lock),
        .windowRequests = &windowRequests,
    });
    const platform::log::Logger log(std::string(AppIdentity::kIdentifier), "app");
    const auto modelReady = delegate.model().hasUsableModel().subscribe([&log](const bool& usable) {
        if (usable) {
            log.log(platform::log::LogType::info, "The speech model is ready");
        }
    });
    delegate.applicationDidFinishLaunching();

    // The menu-bar item: the menu over the controller, under the icon of its state.
    QtCorrectionPrompt prompt;
    ControllerMenuActions actions(
        delegate.model(), desktop.addresses(), [&delegate] { delegate.showWindow(); },
        [] { QApplication::quit(); });
    const MenuContent content(actions, prompt, *mainQueue);
    TrayIcon tray(loop);
    TrayController trayController(tray, content, *mainQueue, [&delegate] {
        return trayStateOf(delegate.model(), delegate.history(), delegate.updates(),
                           delegate.settings());
    });
    if (QMenu* windowMenu = delegate.windowMenu()) {
        trayController.addWindowMenu(*windowMenu);
    }
    watchMenuSources(trayController, delegate.model(), delegate.history(), delegate.settings(),
                     delegate.updates());
    trayController.rebuild();
    return QApplication::exec();
}
