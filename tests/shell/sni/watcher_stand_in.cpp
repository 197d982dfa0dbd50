// A StatusNotifierWatcher for the session tests that, inside each RegisterStatusNotifierItem call
// and before replying, reads the item's properties and menu as a host does first. It prints one
// block per registration on standard output:
//   registration <argument> <bus name> <object path>
//   property <name> <value>          one per property that GetAll returned
//   getall-error <D-Bus error name>  instead, when GetAll failed
//   menu-children <n>                the root's children in GetLayout, or -1 when it failed
//   end
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

const QString ITEM_INTERFACE = QStringLiteral("org.kde.StatusNotifierItem");

// a(iiay) as "W×H/bytes" per pixmap, separated by spaces.
QString pixmapsText(const QDBusArgument& argument) {
    // Reading moves the argument's own position, although it is const. It is taken by reference so
    // that the caller can go on with the field after the array.
    QStringList pixmaps;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        // Each structure opened must be closed again, or atEnd would look inside the structure and
        // not at the array.
        argument.beginStructure();
        argument >> width >> height >> data;
        argument.endStructure();
        // Only the number of bytes is printed, so a full 24 by 15 pixmap reads 24x15/1440.
        pixmaps << QStringLiteral("%1x%2/%3").arg(width).arg(height).arg(data.size());
    }
    argument.endArray();
    return QStringLiteral("[%1]").arg(pixmaps.join(QLatin1Char(' ')));
}

// Gives a property value as one text with its kind in front, such as bool:true or path:/a/b, so
// that the reader of the output can check the type as well as the value.
QString valueText(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>()) {
        return QStringLiteral("path:") + value.value<QDBusObjectPath>().path();
    }
    // Basic types arrive as plain Qt values. Structures and arrays of them stay packed in a
    // QDBusArgument and need reading field by field.
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return QStringLiteral("%1:%2").arg(QString::fromLatin1(value.typeName()), value.toString());
    }
    const auto argument = value.value<QDBusArgument>();
    // The signature describes what lies at the current position, so it is taken before anything is
    // read.
    const QString signature = argument.currentSignature();
    if (signature == QStringLiteral("a(iiay)")) {
        return QStringLiteral("pixmaps:") + pixmapsText(argument);
    }
    if (signature == QStringLiteral("(sa(iiay)ss)")) {
        QString iconName;
        QString title;
        QString description;
        argument.beginStructure();
        argument >> iconName;
        // The fields can only be read in the order in which they were sent, so the pixmaps come
        // between the icon name and the title.
        const QString pixmaps = pixmapsText(argument);
        argument >> title >> description;
        argument.endStructure();
        return QStringLiteral("tooltip:%1|%2|%3|%4").arg(iconName, pixmaps, title, description);
    }
    return QStringLiteral("signature:") + signature;
}

// Qt exports the slots and properties under the interface named in the class info. The watcher
// says that a host is there without one having registered.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registered)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList registered() const { return registered_; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // Qt fills in the trailing message parameter with the call itself; it is not part of the D-Bus
    // signature. The reply goes out when this slot returns, so an item that blocks on its
    // registration without serving the bus leaves the calls below waiting until they time out.
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // An argument that starts with a slash is an object path, and the item's bus name is then
        // that of the sender. Otherwise it is a bus name and the path is the usual one.
        const bool byPath = service.startsWith(QLatin1Char('/'));
        const QString bus = byPath ? message.service() : service;
        const QString path = byPath ? service : QStringLiteral("/StatusNotifierItem");
        QTextStream out(stdout);
        out << "registration " << service << ' ' << bus << ' ' << path << '\n';

        QDBusConnection connection = QDBusConnection::sessionBus();
        QDBusMessage getAll = QDBusMessage::createMethodCall(
            bus, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        getAll << ITEM_INTERFACE;
        // The call blocks without running the event loop, so a second registration waits and the
        // printed blocks do not mix.
        const QDBusMessage properties = connection.call(getAll);
        QString menuPath;
        if (properties.type() == QDBusMessage::ReplyMessage) {
            // The map is sorted by key, so the property lines come in alphabetical order and not
            // in the order sent.
            const auto map = qdbus_cast<QVariantMap>(properties.arguments().value(0));
            for (auto it = map.begin(); it != map.end(); ++it) {
                out << "property " << it.key() << ' ' << valueText(it.value()) << '\n';
                if (it.key() == QStringLiteral("Menu")) {
                    menuPath = it.value().value<QDBusObjectPath>().path();
                }
            }
        } else {
            out << "getall-error " << properties.errorName() << '\n';
        }

        // Stays -1 when GetAll failed, when there was no menu path and when GetLayout failed,
        // which keeps these apart from an empty menu, 0.
        int children = -1;
        if (!menuPath.isEmpty()) {
            QDBusMessage layout = QDBusMessage::createMethodCall(
                bus, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                QStringLiteral("GetLayout"));
            // Parent 0 is the root, depth -1 asks for the whole tree, and an empty list asks for
            // all properties.
            layout << 0 << -1 << QStringList();
            const QDBusMessage reply = connection.call(layout);
            // The reply holds a revision number and then the layout, hence two arguments with the
            // root in the second.
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
                const auto root = reply.arguments().at(1).value<QDBusArgument>();
                int id = 0;
                QVariantMap rootProperties;
                QVariantList items;
                root.beginStructure();
                root >> id >> rootProperties >> items;
                root.endStructure();
                children = static_cast<int>(items.size());
            }
        }
        out << "menu-children " << children << "\nend\n";
        // Written out before the slot returns, so the block can be read by the time the item has
        // its reply.
        out.flush();
        // An item known by its path is listed with the bus name in front, since the path alone
        // would not say whose it is.
        registered_ << (byPath ? bus + path : service);
    }

    void RegisterStatusNotifierHost(const QString&) {}

private:
    QStringList registered_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Watcher watcher;
    QDBusConnection connection = QDBusConnection::sessionBus();
    // The object comes before the name: a client that waits for the name to appear then finds the
    // object there. Taking the name fails when another watcher owns it.
    if (!connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllSlots |
                                       QDBusConnection::ExportAllProperties) ||
        !connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fputs("watcher_stand_in: cannot own the watcher's name\n", stderr);
        return 1;
    }
    return app.exec();
}

#include "watcher_stand_in.moc"
