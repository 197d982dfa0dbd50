// The status item on QSystemTrayIcon: the crab as the icon, the title as its tooltip.
#pragma once

#include "shell/status_item.h"

#include <QSystemTrayIcon>

namespace tidepool {

// A tray icon shows no text of its own, so the title goes to the tooltip. No menu is attached
// to the icon: right clicks come through `clicked` like every other click, and the shell
// decides what they open.
class TrayIconStatusItem : public StatusItem {
public:
    explicit TrayIconStatusItem(QObject* parent = nullptr);

    void setTitle(const QString& title) override;
    // The icon appears with its first image, so the tray never holds an empty entry.
    void setImage(const QImage& image) override;
    void showMenu(std::unique_ptr<QMenu> menu) override;
    std::optional<QRect> anchor() const override;
    double imageScale() const override;

    // The button that an activation of the tray icon stands for.
    static StatusItemButton buttonFor(QSystemTrayIcon::ActivationReason reason);

private:
    QSystemTrayIcon* icon_;
};

} // namespace tidepool
