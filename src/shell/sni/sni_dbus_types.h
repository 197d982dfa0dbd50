// The structured D-Bus types of the StatusNotifierItem and com.canonical.dbusmenu interfaces.
#pragma once

#include "shell/sni/exported_menu.h"
#include "shell/sni/sni_pixmap.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tidepool {

// a(iiay)
using SniPixmapList = QList<SniPixmap>;

// (sa(iiay)ss): icon name, icon pixmaps, title, description.
struct SniToolTip {
    QString iconName;
    SniPixmapList pixmaps;
    QString title;
    QString description;
};

// (ia{sv}): one item's id and properties.
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemList = QList<DBusMenuItem>;

// (ias): one item's id and the names of properties removed from it.
struct DBusMenuItemKeys {
    int id = 0;
    QStringList properties;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// (isvu): one event of EventGroup.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

// Registers every type above, and MenuNode as (ia{sv}av), with the meta-type system and QtDBus.
// Call before exporting an object that uses them; later calls do nothing.
void registerSniDBusTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip);
QDBusArgument& operator<<(QDBusArgument& argument, const MenuNode& node);
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuNode& node);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

} // namespace tidepool

Q_DECLARE_METATYPE(tidepool::SniPixmap)
Q_DECLARE_METATYPE(tidepool::SniToolTip)
Q_DECLARE_METATYPE(tidepool::MenuNode)
Q_DECLARE_METATYPE(tidepool::DBusMenuItem)
Q_DECLARE_METATYPE(tidepool::DBusMenuItemKeys)
Q_DECLARE_METATYPE(tidepool::DBusMenuEvent)
