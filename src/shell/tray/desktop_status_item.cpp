// Choosing and switching the status item's backend.
#include "shell/tray/desktop_status_item.h"

#include "shell/sni/sni_status_item.h"
#include "shell/sni/watcher_presence.h"
#include "shell/tray/tray_icon_status_item.h"

#include <QMenu>

namespace tidepool {

// Forwards each StatusItem call to the one backend in current_ and passes that backend's clicks
// and commands on as its own signals. Title, image and panel state are also kept here, because a
// change in presence_ replaces the backend and the new one must be given them again.
// useBackendFor() runs in the constructor and leaves current_ set, so the forwarding methods use
// it without a null check.
DesktopStatusItem::DesktopStatusItem(std::function<QString()> toolTipText,
                                     const SessionFacts& session, QDBusConnection connection,
                                     QObject* parent)
    : StatusItem(parent), toolTipText_(std::move(toolTipText)), session_(session),
      connection_(connection), presence_(new WatcherPresence(connection, this)) {
    connect(presence_, &WatcherPresence::presenceChanged, this, &DesktopStatusItem::useBackendFor);
    useBackendFor(presence_->isPresent());
}

DesktopStatusItem::~DesktopStatusItem() = default;

void DesktopStatusItem::useBackendFor(bool watcherPresent) {
    // Destroying the old backend also ends its signal connections, so only the new one feeds
    // clicked and commandChosen.
    current_.reset();
    if (watcherPresent) {
        auto item = std::make_unique<SniStatusItem>(toolTipText_, session_, connection_);
        if (item->publish()) {
            current_ = std::move(item);
        }
    }
    // Reached without a watcher and also after a failed publish(), when the unpublished item is
    // already destroyed.
    if (!current_) {
        current_ = std::make_unique<TrayIconStatusItem>(session_, toolTipText_);
    }
    connect(current_.get(), &StatusItem::clicked, this, &StatusItem::clicked);
    connect(current_.get(), &StatusItem::commandChosen, this, &StatusItem::commandChosen);
    if (!title_.isNull()) {
        current_->setTitle(title_);
    }
    // A null image means none was set yet; skipping it keeps a tray icon hidden until it has a
    // picture.
    if (!image_.isNull()) {
        current_->setImage(image_);
    }
    current_->setPanelOpen(panelOpen_);
}

void DesktopStatusItem::setTitle(const QString& title) {
    title_ = title;
    current_->setTitle(title);
}

void DesktopStatusItem::setImage(const QImage& image) {
    image_ = image;
    current_->setImage(image);
}

void DesktopStatusItem::setPanelOpen(bool open) {
    panelOpen_ = open;
    current_->setPanelOpen(open);
}

void DesktopStatusItem::showMenu(std::unique_ptr<QMenu> menu) {
    current_->showMenu(std::move(menu));
}

ItemAnchor DesktopStatusItem::anchor() const {
    return current_->anchor();
}

double DesktopStatusItem::imageScale() const {
    return current_->imageScale();
}

} // namespace tidepool
