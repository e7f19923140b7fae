#pragma once

// The environment of the real program started by a test: the test's own display and session
// bus, a home of its own for settings, data and caches, and no model hub to reach.

#include <QProcessEnvironment>
#include <QString>

#include "TestSupport/PrivateBus.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/XvfbRig.h"

namespace talvoro::app::testing {

inline QProcessEnvironment programEnvironment(const testsupport::XvfbRig& xvfb,
                                              const testsupport::PrivateBus& bus,
                                              const testsupport::TemporaryDirectory& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(xvfb.name()));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString((home / "cache").string()));
    // No model download leaves the machine: the hub is a closed local port.
    environment.insert("REGISTRY_URL", QStringLiteral("http://127.0.0.1:9"));
    environment.remove("QT_QPA_PLATFORM");
    return environment;
}

}  // namespace talvoro::app::testing
