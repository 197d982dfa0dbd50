// QSystemTrayIcon as the status item.
#include "shell/tray_icon_status_item.h"

#include "shell/popup_on_screen.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScreen>

namespace tidepool {

// Shows the status item through a QSystemTrayIcon held as a child object: the title becomes the
// tooltip unchanged, and activations become clicked signals with the button from buttonFor(). The
// rectangle the tray reports reaches showMenu() through anchor(), which may have none to give.
TrayIconStatusItem::TrayIconStatusItem(QObject* parent)
    : StatusItem(parent), icon_(new QSystemTrayIcon(this)) {
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { emit clicked(buttonFor(reason)); });
}

void TrayIconStatusItem::setTitle(const QString& title) {
    icon_->setToolTip(title);
}

void TrayIconStatusItem::setImage(const QImage& image) {
    icon_->setIcon(QIcon(QPixmap::fromImage(image)));
    // Only the first image has to show the icon; later ones just replace the picture. The icon is
    // set before show() because Qt warns about a visible tray icon without one.
    if (!icon_->isVisible()) {
        icon_->show();
    }
}

void TrayIconStatusItem::showMenu(std::unique_ptr<QMenu> menu) {
    popUpMenu(std::move(menu), anchor());
}

std::optional<QRect> TrayIconStatusItem::anchor() const {
    const QRect geometry = icon_->geometry();
    // An empty rectangle is turned into an absent anchor, so callers never take it for a real
    // place.
    if (geometry.isEmpty()) {
        return std::nullopt;
    }
    return geometry;
}

double TrayIconStatusItem::imageScale() const {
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
        // Double, middle and unknown activations all end up as `other`.
        break;
    }
    return StatusItemButton::other;
}

} // namespace tidepool
