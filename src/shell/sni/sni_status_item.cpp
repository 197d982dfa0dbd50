// Mapping the shell's status item onto a StatusNotifierItem and back.
#include "shell/sni/sni_status_item.h"

#include "shell/popover/popover_on_screen.h"
#include "shell/sni/sni_pixmap.h"

#include <QMenu>

namespace tidepool {

// Joins the shell's status item to a StatusNotifierItem, passing titles and frames out and host
// clicks back in as signals. The constructor settles how frames travel, by icon name or as
// pixmaps, and setImage follows that choice until writing an icon fails. Each click stores its
// point, which anchor and showMenu use later. Nothing reaches the bus until publish is called.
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
    framePath_ = framePathFor(session);
    // Only the two paths by name need the folder, and only themed names need the host to know
    // where it is; the iconFile path sends whole file paths.
    if (framePath_.source != FrameSource::pixmap) {
        icons_ = FrameIconFolder::openForUser();
        if (!icons_) {
            framePath_.source = FrameSource::pixmap;
        } else if (framePath_.source == FrameSource::themeIcon) {
            item_->setIconThemePath(icons_->themePath());
        }
    }
    // The notice stays as framePathFor chose it, even when the source has just fallen back to
    // pixmaps.
    item_->setFrameNotice(framePath_.notice);
}

bool SniStatusItem::publish() {
    return item_->publish();
}

void SniStatusItem::setTitle(const QString& title) {
    // The text goes first, so that when a changed title announces a new tooltip, a host reading it
    // back gets both parts up to date. The function runs even if the title turns out to be the
    // same.
    if (toolTipText_) {
        item_->setToolTipText(toolTipText_());
    }
    item_->setTitle(title);
}

void SniStatusItem::setImage(const QImage& image) {
    // A 44-pixel image at ratio 2 gives frames of 44 and 22; a 22-pixel image at ratio 1, or 1.5,
    // gives 22 and 44.
    const bool at2x = image.devicePixelRatio() >= 2.0;
    const QImage at1xImage = at2x ? halvedImage(image) : image;
    const QImage at2xImage =
        at2x ? image
             : image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (icons_) {
        if (const std::optional<FrameIcon> icon = icons_->iconFor(at1xImage, at2xImage)) {
            item_->setIconName(framePath_.source == FrameSource::iconFile ? icon->filePath
                                                                          : icon->name);
            return;
        }
        // Dropping the folder makes the switch permanent, as later frames skip this block. The
        // theme path is cleared before setIcon announces the pixmaps.
        icons_.reset();
        framePath_.source = FrameSource::pixmap;
        item_->setIconThemePath(QString());
    }
    item_->setIcon(at1xImage, at2xImage);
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
    // Stored before the signal, so a slot that runs directly and opens the menu gets this click's
    // point.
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
