// Publishing the item on the bus, keeping it registered and telling hosts about changes.
#include "shell/sni/status_notifier_item.h"

#include "shell/sni/dbus_menu_exporter.h"
#include "shell/sni/label_width_guide.h"
#include "shell/sni/status_notifier_item_adaptor.h"
#include "shell/tray/tool_tip_rule.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QMetaObject>
#include <QTimer>

#include <unistd.h>

namespace tidepool {

namespace {

// Numbers the items of this process, so a new item after a switch of backends gets a new name.
constexpr int REGISTRATION_ATTEMPTS = 6;
constexpr int REGISTRATION_RETRY_MS = 100;

int nextItemNumber() {
    static int count = 0;
    return ++count;
}

} // namespace

StatusNotifierItem::StatusNotifierItem(SniCallbacks callbacks, QDBusConnection connection,
                                       QObject* parent)
    : QObject(parent), callbacks_(std::move(callbacks)), connection_(std::move(connection)) {
    registerSniDBusTypes();
    adaptor_ = new StatusNotifierItemAdaptor(this);
    menu_ = new DBusMenuExporter(
        [this](MenuCommand command) {
            if (callbacks_.menuCommand) {
                callbacks_.menuCommand(command);
            }
        },
        this);
}

StatusNotifierItem::~StatusNotifierItem() {
    if (serviceName_.isEmpty()) {
        return;
    }
    connection_.unregisterObject(QLatin1String(MENU_PATH));
    connection_.unregisterObject(QLatin1String(ITEM_PATH));
    connection_.unregisterService(serviceName_);
}

bool StatusNotifierItem::publish() {
    if (!serviceName_.isEmpty()) {
        return true;
    }
    if (!connection_.isConnected()) {
        return false;
    }
    const QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                             .arg(QString::number(::getpid()), QString::number(nextItemNumber()));
    if (!connection_.registerService(name)) {
        return false;
    }
    if (!connection_.registerObject(QLatin1String(ITEM_PATH), this,
                                    QDBusConnection::ExportAdaptors) ||
        !connection_.registerObject(QLatin1String(MENU_PATH), menu_,
                                    QDBusConnection::ExportAdaptors)) {
        connection_.unregisterObject(QLatin1String(ITEM_PATH));
        connection_.unregisterService(name);
        return false;
    }
    serviceName_ = name;

    watcherWatch_ = new QDBusServiceWatcher(QLatin1String(WATCHER_SERVICE), connection_,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcherWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                registerWithOwner(newOwner);
            });
    registerWithOwner(connection_.interface()->serviceOwner(QLatin1String(WATCHER_SERVICE)));
    return true;
}

void StatusNotifierItem::registerWithOwner(const QString& owner) {
    // A watcher that appears while the item is published is reported by the owner change and
    // may also be found by the first look; it gets one registration.
    if (owner.isEmpty() || owner == registeredOwner_) {
        return;
    }
    registeredOwner_ = owner;
    registrationAttempt_ = 0;
    labelInvalidated_ = false;
    registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(WATCHER_SERVICE), QLatin1String(WATCHER_PATH), QLatin1String(WATCHER_SERVICE),
        QStringLiteral("RegisterStatusNotifierItem"));
    // By object path, so the watcher takes the item as this connection's object. Given the item
    // name instead, GNOME's extension also follows the name's owner and, when it sees the name
    // after its first read of the properties, forgets the item's Id and Menu and then drops the
    // item on reading them again.
    call << QString::fromLatin1(ITEM_PATH);
    auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (!finished->isError()) {
                    emit adaptor_->NewStatus(QStringLiteral("Active"));
                    return;
                }
                // Some watchers take their name before they export their object; ask again a
                // few times, waiting longer each time.
                if (registrationAttempt_ < REGISTRATION_ATTEMPTS) {
                    const int delay = REGISTRATION_RETRY_MS << registrationAttempt_;
                    ++registrationAttempt_;
                    QTimer::singleShot(delay, this, &StatusNotifierItem::registerWithWatcher);
                }
            });
}

void StatusNotifierItem::setTitle(const QString& title) {
    if (title == title_) {
        return;
    }
    title_ = title;
    emit adaptor_->XAyatanaNewLabel(title_, labelWidthGuide());
    emit adaptor_->NewToolTip();
}

// GNOME Shell's AppIndicator extension (59, on GNOME 48) shows the item as soon as its first
// read of the properties holds the Id and the Menu, which may come before it has made its
// accessor for the label, and so shows no label; later announcements of the same label it drops
// as no change. An invalidation after that first read makes it fetch the label anew, by then
// with the accessor in place.
void StatusNotifierItem::labelRead() {
    if (labelInvalidated_) {
        return;
    }
    labelInvalidated_ = true;
    QMetaObject::invokeMethod(this, &StatusNotifierItem::invalidateLabel, Qt::QueuedConnection);
}

void StatusNotifierItem::invalidateLabel() {
    QDBusMessage invalidated = QDBusMessage::createSignal(
        QLatin1String(ITEM_PATH), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    invalidated << QStringLiteral("org.kde.StatusNotifierItem") << QVariantMap()
                << QStringList{QStringLiteral("XAyatanaLabel")};
    connection_.send(invalidated);
}

void StatusNotifierItem::setToolTipText(const QString& text) {
    if (text == toolTipText_) {
        return;
    }
    toolTipText_ = text;
    emit adaptor_->NewToolTip();
}

void StatusNotifierItem::setPanelOpen(bool open) {
    if (open == panelOpen_) {
        return;
    }
    panelOpen_ = open;
    emit adaptor_->NewTitle();
    emit adaptor_->NewToolTip();
}

void StatusNotifierItem::setIcon(const QImage& at1x, const QImage& at2x) {
    iconPixmap_ = {sniPixmapFromImage(at1x), sniPixmapFromImage(at2x)};
    iconName_.clear();
    announceIcon();
}

void StatusNotifierItem::setIconName(const QString& name) {
    iconName_ = name;
    iconPixmap_.clear();
    announceIcon();
}

void StatusNotifierItem::announceIcon() {
    if (frameNotice_ == FrameNotice::newIcon) {
        emit adaptor_->NewIcon();
        return;
    }
    // Hosts that follow the bus's own signal take the values from it and read nothing back.
    QDBusMessage changed = QDBusMessage::createSignal(
        QLatin1String(ITEM_PATH), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    changed << QStringLiteral("org.kde.StatusNotifierItem")
            << QVariantMap{{QStringLiteral("IconName"), iconName_},
                           {QStringLiteral("IconPixmap"), QVariant::fromValue(iconPixmap_)}}
            << QStringList();
    connection_.send(changed);
}

QString StatusNotifierItem::itemTitle() const {
    return shownToolTip(QStringLiteral("Tidepool"), panelOpen_);
}

QString StatusNotifierItem::labelWidthGuide() const {
    return labelWidthGuideFor(title_);
}

SniToolTip StatusNotifierItem::toolTip() const {
    return {panelOpen_ ? QString() : iconName_, panelOpen_ ? SniPixmapList() : iconPixmap_,
            shownToolTip(title_, panelOpen_), shownToolTip(toolTipText_, panelOpen_)};
}

void StatusNotifierItem::activate(QPoint point) {
    later(callbacks_.activate, point);
}

void StatusNotifierItem::secondaryActivate(QPoint point) {
    later(callbacks_.secondaryActivate, point);
}

void StatusNotifierItem::contextMenu(QPoint point) {
    later(callbacks_.contextMenu, point);
}

void StatusNotifierItem::later(const std::function<void(QPoint)>& callback, QPoint point) {
    if (!callback) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [callback, point] { callback(point); }, Qt::QueuedConnection);
}

} // namespace tidepool
