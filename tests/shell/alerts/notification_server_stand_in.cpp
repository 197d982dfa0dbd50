// A stand-in notification server for the session tests. It owns org.freedesktop.Notifications
// on the session bus, appends every Notify call to a log file as one JSON object per line and
// answers with ids counting from 1, or with an error for every call when started with --fail.
// Its /Control object lets the test send ActionInvoked as the server does, and Sync() is a
// barrier: once it returns, every call that reached the server before it is in the log.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>

#include <cstdio>

namespace {

const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");

class Server : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    Server(QFile& log, bool fail) : log_(log), fail_(fail) {}

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout, const QDBusMessage& message) {
        // Each hint as [its type, its value], a byte as its number.
        QJsonObject typedHints;
        for (auto it = hints.begin(); it != hints.end(); ++it) {
            const QVariant& value = it.value();
            typedHints[it.key()] =
                QJsonArray{QString::fromLatin1(value.typeName()),
                           value.typeId() == QMetaType::UChar ? QJsonValue(int(value.toUInt()))
                                                              : QJsonValue(value.toString())};
        }
        const QJsonObject call{
            {"app_name", appName}, {"replaces_id", qint64(replacesId)},
            {"app_icon", appIcon}, {"summary", summary},
            {"body", body},        {"actions", QJsonArray::fromStringList(actions)},
            {"hints", typedHints}, {"expire_timeout", expireTimeout}};
        log_.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        log_.flush();
        if (fail_) {
            message.setDelayedReply(true);
            QDBusConnection::sessionBus().send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("refused")));
            return 0;
        }
        return ++lastId_;
    }

    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

private:
    QFile& log_;
    bool fail_;
    uint lastId_ = 0;
};

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "test.NotificationServer.Control")
public slots:
    void InvokeAction(uint id, const QString& actionKey) {
        QDBusMessage signal =
            QDBusMessage::createSignal(PATH, INTERFACE, QStringLiteral("ActionInvoked"));
        signal << id << actionKey;
        QDBusConnection::sessionBus().send(signal);
    }
    void Sync() {}
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool fail = args.size() == 3 && args[2] == u"--fail";
    if (args.size() < 2 || (args.size() == 3 && !fail) || args.size() > 3) {
        std::fputs("usage: notification_server_stand_in LOG-FILE [--fail]\n", stderr);
        return 2;
    }
    QFile log(args[1]);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fputs("notification_server_stand_in: cannot open the log file\n", stderr);
        return 1;
    }
    Server server(log, fail);
    Control control;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(PATH, &server, QDBusConnection::ExportAllSlots) ||
        !bus.registerObject(QStringLiteral("/Control"), &control,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fputs("notification_server_stand_in: cannot own the notification service\n", stderr);
        return 1;
    }
    return app.exec();
}

#include "notification_server_stand_in.moc"
