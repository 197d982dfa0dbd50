// The status item as a StatusNotifierItem on the session bus, with the title as its text label.
#pragma once

#include "shell/platform/frame_path_rules.h"
#include "shell/sni/exported_menu.h"
#include "shell/sni/sni_dbus_types.h"

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QDBusServiceWatcher;

namespace tidepool {

class DBusMenuExporter;
class StatusNotifierItemAdaptor;

inline constexpr char WATCHER_SERVICE[] = "org.kde.StatusNotifierWatcher";
inline constexpr char WATCHER_PATH[] = "/StatusNotifierWatcher";
inline constexpr char ITEM_PATH[] = "/StatusNotifierItem";
inline constexpr char MENU_PATH[] = "/MenuBar";

// What the host's requests do. Each is called on a later turn of the event loop than the request,
// so the host has its reply first; a missing function ignores the request.
struct SniCallbacks {
    std::function<void(QPoint)> activate;          // Activate(x, y): the host's click point
    std::function<void(QPoint)> secondaryActivate; // SecondaryActivate(x, y)
    std::function<void(QPoint)> contextMenu;       // ContextMenu(x, y)
    std::function<void(MenuCommand)> menuCommand;  // a "clicked" event in the exported menu
};

class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierItem(SniCallbacks callbacks,
                                QDBusConnection connection = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    // Withdraws the objects and releases the name, so the watcher drops the item.
    ~StatusNotifierItem() override;

    // Claims "org.kde.StatusNotifierItem-<pid>-<n>", exports the item and its menu and registers
    // the item's object path with the watcher now and whenever the watcher's name gets a new
    // owner, once per owner, asking again a few times over about six seconds while the watcher
    // refuses. False when the bus or the name is unavailable; nothing stays exported then.
    bool publish();

    // The status title: the label, its width guide and the tooltip's title. Hosts hear of a
    // changed title only.
    void setTitle(const QString& title);
    // The tooltip's text under the title.
    void setToolTipText(const QString& text);
    // While the panel is open the tooltip and the item's Title are empty, so that no host draws
    // a tooltip over the panel: hosts that find the tooltip empty show the Title in its place.
    void setPanelOpen(bool open);
    // How each new frame is announced; NewIcon unless set.
    void setFrameNotice(FrameNotice notice) { frameNotice_ = notice; }
    // The folder that IconName's themed names are found in; set before the item is published.
    void setIconThemePath(const QString& path) { iconThemePath_ = path; }
    // One frame of the icon, as images at 1× and 2×, in place of any icon name; every call
    // tells the hosts.
    void setIcon(const QImage& at1x, const QImage& at2x);
    // One frame of the icon by name (in the theme path, or a file's absolute path), in place of
    // any pixmaps; every call tells the hosts.
    void setIconName(const QString& name);

    QString title() const { return title_; }
    // A host read the label: the first read after each registration invalidates the label once,
    // on a later turn of the event loop, with the bus's own PropertiesChanged.
    void labelRead();
    QString labelWidthGuide() const;
    // The Title property: the application's name, under the rule of setPanelOpen.
    QString itemTitle() const;
    SniPixmapList iconPixmap() const { return iconPixmap_; }
    QString iconName() const { return iconName_; }
    QString iconThemePath() const { return iconThemePath_; }
    SniToolTip toolTip() const;

    void activate(QPoint point);
    void secondaryActivate(QPoint point);
    void contextMenu(QPoint point);

private:
    void registerWithOwner(const QString& owner);
    void registerWithWatcher();
    void invalidateLabel();
    // NewIcon, or PropertiesChanged with both icon properties' values.
    void announceIcon();
    void later(const std::function<void(QPoint)>& callback, QPoint point);

    SniCallbacks callbacks_;
    QDBusConnection connection_;
    StatusNotifierItemAdaptor* adaptor_;
    DBusMenuExporter* menu_;
    QDBusServiceWatcher* watcherWatch_ = nullptr;
    QString serviceName_;
    QString registeredOwner_;
    int registrationAttempt_ = 0;
    bool labelInvalidated_ = false;
    QString title_;
    QString toolTipText_;
    bool panelOpen_ = false;
    SniPixmapList iconPixmap_;
    QString iconName_;
    QString iconThemePath_;
    FrameNotice frameNotice_ = FrameNotice::newIcon;
};

} // namespace tidepool
