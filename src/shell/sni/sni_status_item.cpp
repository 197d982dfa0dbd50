// Mapping the shell's status item onto a StatusNotifierItem and back.
#include "shell/sni/sni_status_item.h"

#include "shell/popover/popover_on_screen.h"
#include "shell/sni/sni_pixmap.h"

#include <QMenu>

namespace tidepool {

SniStatusItem::SniStatusItem(std::function<QString()> toolTipText, const SessionFacts& session,
                             QDBusConnection connection, QObject* parent)
    : StatusItem(parent), toolTipText_(std::move(toolTipText)), session_(session) {
    item_ = new StatusNotifierItem(
        {
            [this](QPoint point) { clickAt(StatusItemButton::left, point); },
            [this](QPoint point) { clickAt(StatusItemButton::other, point); },
            [this](QPoint point) { clickAt(StatusItemButton::right, point); },
            [this](MenuCommand command) { chooseExportedEntry(command); },
        },
        std::move(connection), this);
}

bool SniStatusItem::publish() {
    return item_->publish();
}

void SniStatusItem::setTitle(const QString& title) {
    if (toolTipText_) {
        item_->setToolTipText(toolTipText_());
    }
    item_->setTitle(title);
}

void SniStatusItem::setImage(const QImage& image) {
    if (image.devicePixelRatio() >= 2.0) {
        item_->setIcon(halvedImage(image), image);
    } else {
        item_->setIcon(
            image, image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
}

void SniStatusItem::setPanelOpen(bool open) {
    item_->setPanelOpen(open);
}

void SniStatusItem::showMenu(std::unique_ptr<QMenu> menu) {
    popUpMenu(std::move(menu), anchor(), session_);
}

ItemAnchor SniStatusItem::anchor() const {
    if (!lastPoint_) {
        return {};
    }
    return {ItemAnchor::Kind::hostPoint, QRect(*lastPoint_, QSize(1, 1))};
}

void SniStatusItem::clickAt(StatusItemButton button, QPoint point) {
    lastPoint_ = point;
    emit clicked(button);
}

void SniStatusItem::chooseExportedEntry(MenuCommand command) {
    // A menu entry carries no position; the point of an earlier click is no longer where the
    // pointer is.
    lastPoint_.reset();
    emit commandChosen(command);
}

} // namespace tidepool
