// A stand-in screen saver for the session tests. It owns the service name given (for example
// org.freedesktop.ScreenSaver) on the session bus and answers GetActive at the path given, on the
// interface of the service's name; its /Control object's SetActive(b) changes the answer and
// emits ActiveChanged(b) as a screen saver does, and Frames() counts the StatusNotifierItem
// NewIcon signals it has seen on the bus, which is every frame the crab sent.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QObject>

#include <cstdio>

namespace {

class ScreenSaver : public QDBusVirtualObject {
    Q_OBJECT
public:
    ScreenSaver(QString path, QString interface)
        : path_(std::move(path)), interface_(std::move(interface)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QDBusConnection bus = connection;
        if (message.path() == path_ && message.member() == u"GetActive") {
            bus.send(message.createReply(active_));
        } else if (message.path() == u"/Control" && message.member() == u"SetActive" &&
                   message.arguments().size() == 1) {
            active_ = message.arguments().first().toBool();
            QDBusMessage changed =
                QDBusMessage::createSignal(path_, interface_, QStringLiteral("ActiveChanged"));
            changed << active_;
            bus.send(changed);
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
    QString path_;
    QString interface_;
    bool active_ = false;
    uint frames_ = 0;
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
    ScreenSaver saver(args[2], service);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Any sender, any path: the item's name is not known here.
    bus.connect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"),
                QStringLiteral("NewIcon"), &saver, SLOT(countFrame()));
    if (!bus.registerVirtualObject(args[2], &saver) ||
        !bus.registerVirtualObject(QStringLiteral("/Control"), &saver) ||
        !bus.registerService(service)) {
        std::fputs("screen_saver_stand_in: cannot own the service\n", stderr);
        return 1;
    }
    return app.exec();
}

#include "screen_saver_stand_in.moc"
