// A stand-in screen saver for the session tests. It owns the service name given (for example
// org.freedesktop.ScreenSaver) on the session bus and answers GetActive at the path given, on the
// interface of the service's name; its /Control object's SetActive(b) changes the answer and
// emits ActiveChanged(b) as a screen saver does, and Frames() counts the StatusNotifierItem
// NewIcon signals it has seen on the bus, which is every frame the crab sent. Given
// org.freedesktop.login1 it stands in for logind on the system bus instead: session "auto" is
// session c1, whose LockedHint SetActive changes with a PropertiesChanged signal, and the
// control object is served under test.FrameCounter on the session bus. Once /Control's
// SetIdle(t) has given an idle time in milliseconds, it answers the session's idle time, that
// value plus the time since, to GetSessionIdleTime (a uint32, as Plasma's screen saver) and
// GetIdletime (a uint64, as GNOME's org.gnome.Mutter.IdleMonitor) at the path given.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QObject>

#include <cstdio>

namespace {

const QString LOGIN = QStringLiteral("org.freedesktop.login1");
const QString SESSION_PATH = QStringLiteral("/org/freedesktop/login1/session/c1");

class ScreenSaver : public QDBusVirtualObject {
    Q_OBJECT
public:
    ScreenSaver(QString path, QString interface, QDBusConnection signalBus)
        : path_(std::move(path)), interface_(std::move(interface)),
          signalBus_(std::move(signalBus)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QDBusConnection bus = connection;
        const QList<QVariant> args = message.arguments();
        if (message.path() == path_ && message.member() == u"GetActive") {
            bus.send(message.createReply(active_));
        } else if (message.path() == path_ && idleSince_.isValid() &&
                   message.member() == u"GetSessionIdleTime") {
            bus.send(message.createReply(static_cast<uint>(idleTime())));
        } else if (message.path() == path_ && idleSince_.isValid() &&
                   message.member() == u"GetIdletime") {
            bus.send(message.createReply(idleTime()));
        } else if (message.path() == u"/Control" && message.member() == u"SetIdle" &&
                   args.size() == 1) {
            idleBase_ = args.first().toULongLong();
            idleSince_.start();
            bus.send(message.createReply());
        } else if (message.member() == u"Get" && args.size() == 2 &&
                   message.path() == u"/org/freedesktop/login1/session/auto" &&
                   args[1].toString() == u"Id") {
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(QStringLiteral("c1")))));
        } else if (message.member() == u"GetSession" && args.size() == 1 &&
                   args[0].toString() == u"c1") {
            bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(SESSION_PATH))));
        } else if (message.member() == u"Get" && args.size() == 2 &&
                   message.path() == SESSION_PATH && args[1].toString() == u"LockedHint") {
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(active_))));
        } else if (message.path() == u"/Control" && message.member() == u"SetActive" &&
                   args.size() == 1) {
            active_ = args.first().toBool();
            signalBus_.send(changeSignal());
            bus.send(message.createReply());
        } else if (message.path() == u"/Control" && message.member() == u"Frames") {
            bus.send(message.createReply(frames_));
        } else {
            return false;
        }
        return true;
    }

public slots:
    void countFrame() { ++frames_; }

private:
    qulonglong idleTime() const {
        return idleBase_ + static_cast<qulonglong>(idleSince_.elapsed());
    }

    QDBusMessage changeSignal() const {
        if (interface_ == LOGIN) {
            QDBusMessage changed = QDBusMessage::createSignal(
                SESSION_PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"));
            changed << QStringLiteral("org.freedesktop.login1.Session")
                    << QVariantMap{{QStringLiteral("LockedHint"), active_}} << QStringList();
            return changed;
        }
        QDBusMessage changed =
            QDBusMessage::createSignal(path_, interface_, QStringLiteral("ActiveChanged"));
        changed << active_;
        return changed;
    }

    QString path_;
    QString interface_;
    QDBusConnection signalBus_;
    bool active_ = false;
    uint frames_ = 0;
    qulonglong idleBase_ = 0;
    QElapsedTimer idleSince_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("usage: screen_saver_stand_in SERVICE PATH\n", stderr);
        return 2;
    }
    const QString& service = args[1];
    const bool logind = service == LOGIN;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnection serviceBus = logind ? QDBusConnection::systemBus() : bus;
    ScreenSaver saver(args[2], service, serviceBus);
    // Any sender, any path: the item's name is not known here.
    bus.connect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"),
                QStringLiteral("NewIcon"), &saver, SLOT(countFrame()));
    if (!serviceBus.registerVirtualObject(args[2], &saver, QDBusConnection::SubPath) ||
        !bus.registerVirtualObject(QStringLiteral("/Control"), &saver) ||
        !serviceBus.registerService(service) ||
        (logind && !bus.registerService(QStringLiteral("test.FrameCounter")))) {
        std::fputs("screen_saver_stand_in: cannot own the service\n", stderr);
        return 1;
    }
    return app.exec();
}

#include "screen_saver_stand_in.moc"
