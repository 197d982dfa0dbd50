// The status item on QSystemTrayIcon: the crab as the icon, the title and text as its tooltip.
#pragma once

#include "shell/platform/session_facts.h"
#include "shell/status_item.h"

#include <QSystemTrayIcon>

#include <functional>

namespace tidepool {

// A tray icon shows no text of its own, so the title goes to the tooltip, followed on the next
// line by `toolTipText`'s text where there is one, read at each title change. No menu is attached
// to the icon: right clicks come through `clicked` like every other click, and the shell
// decides what they open.
class TrayIconStatusItem : public StatusItem {
public:
    // `session` places the menu.
    explicit TrayIconStatusItem(const SessionFacts& session,
                                std::function<QString()> toolTipText = {},
                                QObject* parent = nullptr);

    void setTitle(const QString& title) override;
    // The icon appears with its first image, so the tray never holds an empty entry.
    void setImage(const QImage& image) override;
    void showMenu(std::unique_ptr<QMenu> menu) override;
    void setPanelOpen(bool open) override;
    ItemAnchor anchor() const override;
    double imageScale() const override;

    // The button that an activation of the tray icon stands for.
    static StatusItemButton buttonFor(QSystemTrayIcon::ActivationReason reason);

private:
    SessionFacts session_;
    std::function<QString()> toolTipText_;
    QSystemTrayIcon* icon_;
    QString toolTip_;
    bool panelOpen_ = false;
};

} // namespace tidepool
