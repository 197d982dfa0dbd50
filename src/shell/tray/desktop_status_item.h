// The status item on whatever the desktop offers, switching when its tray host changes.
#pragma once

#include "shell/platform/session_facts.h"
#include "shell/status_item.h"

#include <QDBusConnection>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace tidepool {

class WatcherPresence;

// A StatusNotifierItem while a StatusNotifierWatcher owns its name on the session bus (or the
// tray icon if the item cannot be published), QSystemTrayIcon otherwise. When the watcher comes
// or goes the current backend is removed before the other is made and given the last title and
// image, so the desktop never shows the item twice.
class DesktopStatusItem : public StatusItem {
public:
    // `toolTipText` and `session` as for SniStatusItem.
    DesktopStatusItem(std::function<QString()> toolTipText, const SessionFacts& session,
                      QDBusConnection connection = QDBusConnection::sessionBus(),
                      QObject* parent = nullptr);
    ~DesktopStatusItem() override;

    void setTitle(const QString& title) override;
    void setImage(const QImage& image) override;
    void showMenu(std::unique_ptr<QMenu> menu) override;
    void setPanelOpen(bool open) override;
    ItemAnchor anchor() const override;
    double imageScale() const override;

private:
    void useBackendFor(bool watcherPresent);

    std::function<QString()> toolTipText_;
    SessionFacts session_;
    QDBusConnection connection_;
    WatcherPresence* presence_;
    std::unique_ptr<StatusItem> current_;
    QString title_;
    QImage image_;
    bool panelOpen_ = false;
};

} // namespace tidepool
