// The item's properties and methods as the host sees them.
#include "shell/sni/status_notifier_item_adaptor.h"

#include "shell/sni/status_notifier_item.h"

namespace tidepool {

// Answers the host's property reads and method calls by forwarding them to the StatusNotifierItem,
// which holds all the changing state. Category, Id, Status and the menu path are fixed here. Only
// reading the label has a side effect: it may queue an invalidation.
StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {}

QString StatusNotifierItemAdaptor::category() const {
    return QStringLiteral("ApplicationStatus");
}

QString StatusNotifierItemAdaptor::id() const {
    return QStringLiteral("tidepool");
}

QString StatusNotifierItemAdaptor::titleProperty() const {
    return item_->itemTitle();
}

QString StatusNotifierItemAdaptor::status() const {
    return QStringLiteral("Active");
}

// At most one of this and iconName has a value, because setting either on the item clears the
// other.
SniPixmapList StatusNotifierItemAdaptor::iconPixmap() const {
    return item_->iconPixmap();
}

QString StatusNotifierItemAdaptor::iconName() const {
    return item_->iconName();
}

QString StatusNotifierItemAdaptor::iconThemePath() const {
    return item_->iconThemePath();
}

SniToolTip StatusNotifierItemAdaptor::toolTip() const {
    return item_->toolTip();
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const {
    // Must be the path under which publish registers the menu exporter.
    return QDBusObjectPath(QLatin1String(MENU_PATH));
}

QString StatusNotifierItemAdaptor::label() const {
    // The invalidation is queued rather than sent at once, so this read returns its value first.
    item_->labelRead();
    return item_->title();
}

QString StatusNotifierItemAdaptor::labelWidthGuide() const {
    return item_->labelWidthGuide();
}

void StatusNotifierItemAdaptor::Activate(int x, int y) {
    item_->activate({x, y});
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y) {
    item_->secondaryActivate({x, y});
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y) {
    item_->contextMenu({x, y});
}

// Scrolling does nothing, but the slot lets the host's call succeed instead of failing as an
// unknown method.
void StatusNotifierItemAdaptor::Scroll(int delta, const QString& orientation) {
    (void)delta;
    (void)orientation;
}

} // namespace tidepool
