// The Talvoro program: checks that there is a graphical session before Qt is touched, keeps
// one running copy per session, and runs the application inside Qt's event loop.

#include <QApplication>

#include <memory>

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
#include "TalvoroApp/TrayIcon.h"

int main(int argc, char** argv) {
    using namespace talvoro;
    using namespace talvoro::app;

    // Qt would end the process with a message of its own; the user gets ours, and no Qt
    // object is made without a display.
    if (const auto problem = graphicalSessionProblem()) {
        platform::log::writeToStandardError(*problem);
        return 1;
    }
    platform::log::installSink(std::make_shared<StandardErrorLog>());
    // The desktop layers speak X11; under Wayland the program is an Xwayland client.
    if (!platform::system::environmentValue("QT_QPA_PLATFORM")) {
        platform::system::setEnvironmentValue("QT_QPA_PLATFORM", "xcb");
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(
        QString::fromLatin1(AppIdentity::kName.data(), AppIdentity::kName.size()));
    QApplication::setApplicationVersion(QString::fromStdString(AppIdentity::buildVersion()));
    // The application lives in the tray: closing its window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    auto mainQueue = std::make_shared<platform::concurrency::MainQueue>();
    QtMainLoop loop(*mainQueue);

    const platform::log::Logger log("com.ostrelbimna.talvoro", "app");
    auto session = connectToSessionBus();
    const auto role = SingleInstance::begin(
        session.bus.get(), session.failure, AppIdentity::kIdentifier,
        SettingsStore::previousDomains, [&log] {
            log.log(platform::log::LogType::info, "Another launch asked for the main window");
        });
    if (role == SingleInstance::Role::later) {
        return 0;
    }

    TrayIcon tray(loop);
    return QApplication::exec();
}
