#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <map>
#include <utility>

#include "Platform/System/UUID.h"
#include "TalvoroApp/InstanceBus.h"
#include "TalvoroApp/ShowWindowReceiver.h"

namespace talvoro::app {

namespace {

constexpr const char* kShowWindow = "ShowWindow";
constexpr const char* kQuit = "Quit";

// RequestName's flag and answers, as the D-Bus protocol numbers them.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;
constexpr int kClaimTimeoutMs = 5000;

class DBusInstanceBus final : public InstanceBus {
  public:
    explicit DBusInstanceBus(QDBusConnection connection) : connection_(std::move(connection)) {}

    ~DBusInstanceBus() override {
        receivers_.clear();
        QDBusConnection::disconnectFromBus(connection_.name());
    }

    void listenForShowWindow(const std::string& name, std::function<void()> handler) override {
        auto receiver = std::make_unique<ShowWindowReceiver>(std::move(handler));
        const QString interface = QString::fromStdString(instanceInterface(name));
        // Requests come as signals sent to this connection alone (see sendShowWindow), so a
        // later launch never hears its own request and other copies never hear it.
        connection_.connect(QString(), QString::fromStdString(instanceObjectPath(name)), interface,
                            QString::fromLatin1(kShowWindow), receiver.get(), SLOT(received()));
        receivers_[name] = std::move(receiver);
    }

    Claim claim(const std::string& name) override {
        // The bus's own RequestName, with a time limit of ours: a bus daemon that hangs makes
        // this copy run alone after a few seconds, not after the library's 25.
        auto request = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
        request << QString::fromStdString(name) << kDoNotQueue;
        const QDBusMessage reply = connection_.call(request, QDBus::Block, kClaimTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return Claim::failed;
        }
        const uint result = reply.arguments().front().toUInt();
        return result == kPrimaryOwner || result == kAlreadyOwner ? Claim::owned : Claim::taken;
    }

    void sendShowWindow(const std::string& name) override {
        auto message = QDBusMessage::createTargetedSignal(
            QString::fromStdString(name), QString::fromStdString(instanceObjectPath(name)),
            QString::fromStdString(instanceInterface(name)), QString::fromLatin1(kShowWindow));
        connection_.send(message);
        // The program may end right after; the request must leave first.
        connection_.interface()->call(QStringLiteral("GetId"));
    }

    void askToQuit(const std::string& name) override {
        auto message = QDBusMessage::createMethodCall(
            QString::fromStdString(name), QString::fromStdString(instanceObjectPath(name)),
            QString::fromStdString(instanceInterface(name)), QString::fromLatin1(kQuit));
        // No program is started for a name nobody owns, and no answer is awaited.
        message.setAutoStartService(false);
        message.setDelayedReply(false);
        connection_.send(message);
    }

  private:
    QDBusConnection connection_;
    std::map<std::string, std::unique_ptr<ShowWindowReceiver>> receivers_;
};

}  // namespace

std::string instanceInterface(const std::string& name) {
    // Bus names may hold "-", interface names may not.
    std::string interface = name;
    std::replace(interface.begin(), interface.end(), '-', '_');
    return interface;
}

std::string instanceObjectPath(const std::string& name) {
    std::string path = "/" + name;
    for (char& character : path) {
        if (character == '.') {
            character = '/';
        } else if (character == '-') {
            character = '_';
        }
    }
    return path;
}

SessionBusConnection connectToSessionBus() {
    // A connection of our own, so that it can be closed and a test can make several.
    const QString connectionName =
        QStringLiteral("talvoro-instance-%1")
            .arg(QString::fromStdString(platform::system::UUID::random().uuidString()));
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    if (!connection.isConnected()) {
        SessionBusConnection result;
        const QString why = connection.lastError().message();
        result.failure = why.isEmpty() ? "the session bus cannot be reached" : why.toStdString();
        QDBusConnection::disconnectFromBus(connectionName);
        return result;
    }
    return SessionBusConnection{std::make_unique<DBusInstanceBus>(std::move(connection)), {}};
}

}  // namespace talvoro::app
