// The org.kde.StatusNotifierItem interface, with the Ayatana label, of a StatusNotifierItem.
#pragma once

#include "shell/sni/sni_dbus_types.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QString>

namespace tidepool {

// Describes the item to Qt's D-Bus layer, which builds the bus interface from the properties,
// slots and signals declared here. Hosts read values through the getters, and StatusNotifierItem
// emits the signals on its adaptor to say which values to read again. The names are therefore part
// of the protocol, and renaming one changes what hosts see.
class StatusNotifierItem;

class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ titleProperty)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(tidepool::SniPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyString)
    Q_PROPERTY(tidepool::SniPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyString)
    Q_PROPERTY(tidepool::SniPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyString)
    // Hosts that read them fall back to the title for an empty description; GNOME's extension
    // asks for both after every NewIcon and logs an error for each one missing.
    Q_PROPERTY(QString IconAccessibleDesc READ emptyString)
    Q_PROPERTY(QString AttentionAccessibleDesc READ emptyString)
    Q_PROPERTY(tidepool::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelWidthGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)
public:
    // The item becomes the adaptor's parent as well, which is how registering it with
    // ExportAdaptors finds this object. It must not be null, since the getters use it unchecked.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);

    QString category() const;
    QString id() const;
    QString titleProperty() const;
    QString status() const;
    int windowId() const { return 0; }
    // One getter serves every text property that this item leaves empty, as noPixmaps does for the
    // unused pixmap lists.
    QString emptyString() const { return {}; }
    tidepool::SniPixmapList iconPixmap() const;
    QString iconName() const;
    QString iconThemePath() const;
    tidepool::SniPixmapList noPixmaps() const { return {}; }
    tidepool::SniToolTip toolTip() const;
    // False tells hosts that the item handles Activate itself and is more than a menu.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;
    // Const, yet it can change the item's state through the pointer, by way of labelRead.
    QString label() const;
    QString labelWidthGuide() const;
    uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    // Emitted only under the newIcon notice; otherwise the item sends PropertiesChanged with the
    // icon values inside.
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    // Sent after each successful registration with the watcher, though the status itself stays
    // "Active".
    void NewStatus(const QString& status);
    // Carries the new label and its guide, so a host need not read them back.
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    // Not owned: the item is the parent and deletes this adaptor.
    StatusNotifierItem* item_;
};

} // namespace tidepool
