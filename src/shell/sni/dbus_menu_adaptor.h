// The com.canonical.dbusmenu interface of a DBusMenuExporter.
#pragma once

#include "shell/sni/sni_dbus_types.h"

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QStringList>

namespace tidepool {

// Presents the exported menu on the bus: QtDBus reads the properties and calls the public slots on
// behalf of the host. The slots keep no menu state of their own; they answer from a newly built
// tree and pass events to the exporter, which is also this object's parent. Calls that name a
// single unknown id are answered with a D-Bus error, while the group calls skip or list such ids.
class DBusMenuExporter;

class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter);

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const;
    QStringList iconThemePath() const { return {}; }

public slots:
    // QtDBus treats a trailing non-const reference as a further output, so the reply carries the
    // revision and then the layout. The types are written with their namespace because moc records
    // them as spelled.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   tidepool::MenuNode& layout);
    QList<tidepool::DBusMenuItem> GetGroupProperties(const QList<int>& ids,
                                                     const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<tidepool::DBusMenuEvent>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    // Spelled as the registered list types, which QtDBus looks signal arguments up by.
    void ItemsPropertiesUpdated(const QList<tidepool::DBusMenuItem>& updatedProps,
                                const QList<tidepool::DBusMenuItemKeys>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    void replyUnknownId(int id);

    // Not owned: it is the parent, and it outlives this adaptor.
    DBusMenuExporter* exporter_;
};

} // namespace tidepool
