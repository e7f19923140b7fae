// The Talvoro program: checks that there is a graphical session before Qt is touched, keeps
// one running copy per session, and runs the application inside Qt's event loop.

#include <QApplication>

#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Log/StandardStreams.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/Environment.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/SettingsStore.h"
#include "TalvoroApp/DisplayCheck.h"
#include "TalvoroApp/InstanceBus.h"
#include "TalvoroApp/MenuContent.h"
#include "TalvoroApp/QtMainLoop.h"
#include "TalvoroApp/SingleInstance.h"
#include "TalvoroApp/StandardErrorLog.h"
#include "TalvoroApp/TrayController.h"
#include "TalvoroApp/TrayIcon.h"

namespace {

// The menu's commands that the program can carry out before the controller and the main
// window are part of it.
class ProgramActions final : public talvoro::app::MenuActions {
  public:
    void openAddress(const std::string&) override {}
    void retryLastFailed() override {}
    void pasteLast() override {}
    void copyLast() override {}
    void correctDictation(const platform::system::UUID&, const std::string&) override {}
    void undoLastLearned() override {}
    void reloadModel() override {}
    void openWindow() override {
        log_.log(platform::log::LogType::info, "The main window was asked for");
    }
    void quit() override { QApplication::quit(); }

  private:
    const platform::log::Logger log_{"com.ostrelbimna.talvoro", "app"};
};

class NoCorrection final : public talvoro::app::CorrectionPrompt {
  public:
    std::optional<std::string> run(const std::string&) override { return std::nullopt; }
};

}  // namespace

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

    auto mainQueue = std::make_shared<platform::concurrency::MainQueue>();
    QtMainLoop loop(*mainQueue);

    // The menu's commands, which a later launch's request for the window also reaches.
    ProgramActions actions;
    auto sessionBus = connectToSessionBus();
    const auto role =
        SingleInstance::begin(sessionBus.bus.get(), sessionBus.failure, AppIdentity::kIdentifier,
                              SettingsStore::previousDomains, [&actions] { actions.openWindow(); });
    if (role == SingleInstance::Role::later) {
        return 0;
    }

    // The tray's menu, until the controller and the main window join it: the status line and
    // the commands that need neither.
    NoCorrection noCorrection;
    const MenuContent content(actions, noCorrection, *mainQueue);
    TrayIcon tray(loop);
    TrayController trayController(tray, content, *mainQueue, [] {
        TrayState state;
        state.menu.headline = std::string(AppIdentity::kName) + " " + AppIdentity::buildVersion();
        state.symbol = "waveform";
        return state;
    });
    trayController.rebuild();
    return QApplication::exec();
}
