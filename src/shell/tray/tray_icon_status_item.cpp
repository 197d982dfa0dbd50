// QSystemTrayIcon as the status item.
#include "shell/tray/tray_icon_status_item.h"

#include "shell/popover/popover_on_screen.h"
#include "shell/tray/tool_tip_rule.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScreen>

#include <utility>

namespace tidepool {

// Shows the status item through a QSystemTrayIcon held as a child object. setTitle() composes and
// stores the full tooltip, and both it and setPanelOpen() pass it through shownToolTip(), so
// closing the panel brings the last text back. Activations become clicked signals with the button
// from buttonFor(), and showMenu() places its menu by anchor().
TrayIconStatusItem::TrayIconStatusItem(const SessionFacts& session,
                                       std::function<QString()> toolTipText, QObject* parent)
    : StatusItem(parent), session_(session), toolTipText_(std::move(toolTipText)),
      icon_(new QSystemTrayIcon(this)) {
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { emit clicked(buttonFor(reason)); });
}

void TrayIconStatusItem::setTitle(const QString& title) {
    // Calling an empty std::function would throw, so it is tested first.
    const QString text = toolTipText_ ? toolTipText_() : QString();
    // Title "A" with text "B" gives "A", a newline and "B"; an empty text leaves "A" without a
    // trailing newline.
    toolTip_ = text.isEmpty() ? title : title + QLatin1Char('\n') + text;
    icon_->setToolTip(shownToolTip(toolTip_, panelOpen_));
}

void TrayIconStatusItem::setPanelOpen(bool open) {
    panelOpen_ = open;
    icon_->setToolTip(shownToolTip(toolTip_, panelOpen_));
}

void TrayIconStatusItem::setImage(const QImage& image) {
    icon_->setIcon(QIcon(QPixmap::fromImage(image)));
    if (!icon_->isVisible()) {
        icon_->show();
    }
}

void TrayIconStatusItem::showMenu(std::unique_ptr<QMenu> menu) {
    popUpMenu(std::move(menu), anchor(), session_);
}

ItemAnchor TrayIconStatusItem::anchor() const {
    const QRect geometry = icon_->geometry();
    // An empty rectangle gives no usable position, so a default ItemAnchor is returned instead of
    // an itemRect without a size.
    if (geometry.isEmpty()) {
        return {};
    }
    return {ItemAnchor::Kind::itemRect, geometry};
}

double TrayIconStatusItem::imageScale() const {
    // The primary screen's ratio is used whichever screen holds the tray; without a screen the
    // scale is 1.
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

StatusItemButton TrayIconStatusItem::buttonFor(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return StatusItemButton::left;
    case QSystemTrayIcon::Context:
        return StatusItemButton::right;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
    return StatusItemButton::other;
}

} // namespace tidepool
