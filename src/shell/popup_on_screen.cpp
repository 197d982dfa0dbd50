#include "shell/popup_on_screen.h"

#include "shell/popover_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace tidepool {

QPoint popupOriginOnScreen(const QRect& anchor, const QSize& size) {
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return popoverOrigin(anchor, size, screen->availableGeometry());
}

void popUpMenu(std::unique_ptr<QMenu> menu, const std::optional<QRect>& anchor) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QRect area = anchor.value_or(QRect(QCursor::pos(), QSize(1, 1)));
    const QPoint origin = popupOriginOnScreen(area, menu->sizeHint());
    menu.release()->popup(origin);
}

} // namespace tidepool
