// Answers to the host's com.canonical.dbusmenu calls, from a freshly built menu tree.
#include "shell/sni/dbus_menu_adaptor.h"

#include "shell/sni/dbus_menu_exporter.h"

#include <QDBusError>

namespace tidepool {

namespace {

// The layout never changes shape, so every tree built carries the same revision.
constexpr uint LAYOUT_REVISION = 1;

} // namespace

// The exporter is passed on as the QObject parent, which attaches this adaptor to it and deletes
// it with it. So exporter_ stays valid for as long as host calls can arrive here.
DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter* exporter)
    : QDBusAbstractAdaptor(exporter), exporter_(exporter) {}

QString DBusMenuAdaptor::textDirection() const {
    return QStringLiteral("ltr");
}

QString DBusMenuAdaptor::status() const {
    return QStringLiteral("normal");
}

// The D-Bus call context belongs to the exporter, the registered object, so the error goes out
// through it. A direct C++ call has no message to answer, hence the calledFromDBus() test. Once
// the error is sent, QtDBus drops the slot's own return value.
void DBusMenuAdaptor::replyUnknownId(int id) {
    if (exporter_->calledFromDBus()) {
        exporter_->sendErrorReply(QDBusError::InvalidArgs,
                                  QStringLiteral("No menu item with id %1").arg(id));
    }
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                MenuNode& layout) {
    const std::optional<MenuNode> found =
        menuLayout(exportedMenuTree(), parentId, recursionDepth, propertyNames);
    if (!found) {
        replyUnknownId(parentId);
        // For an unknown parent `layout` stays as it was; the revision is returned only because
        // the signature needs a value.
        return LAYOUT_REVISION;
    }
    layout = *found;
    return LAYOUT_REVISION;
}

DBusMenuItemList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                     const QStringList& propertyNames) {
    // One tree serves the whole batch instead of one build per id.
    const MenuNode tree = exportedMenuTree();
    DBusMenuItemList items;
    for (int id : ids) {
        // Depth 0 leaves out the children, which this reply has no place for. An unknown id is
        // skipped without an error, so the reply can be shorter than `ids`.
        if (const std::optional<MenuNode> node = menuLayout(tree, id, 0, propertyNames)) {
            items.append({node->id, node->properties});
        }
    }
    return items;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
    const std::optional<MenuNode> node = findMenuNode(exportedMenuTree(), id);
    if (!node) {
        replyUnknownId(id);
        return {};
    }
    return QDBusVariant(node->properties.value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant& data,
                            uint timestamp) {
    (void)data;
    (void)timestamp;
    if (!exporter_->handleEvent(id, eventId)) {
        replyUnknownId(id);
    }
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events) {
    // An unknown id doesn't stop the batch: the other events are still dispatched in order, and
    // the failed ids go back to the host.
    QList<int> idErrors;
    for (const DBusMenuEvent& event : events) {
        if (!exporter_->handleEvent(event.id, event.eventId)) {
            idErrors.append(event.id);
        }
    }
    return idErrors;
}

bool DBusMenuAdaptor::AboutToShow(int id) {
    if (!findMenuNode(exportedMenuTree(), id)) {
        replyUnknownId(id);
    }
    // False tells the host that its copy of the layout is still current, in line with the constant
    // revision.
    return false;
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    const MenuNode tree = exportedMenuTree();
    idErrors.clear();
    for (int id : ids) {
        if (!findMenuNode(tree, id)) {
            idErrors.append(id);
        }
    }
    // No item needs an update; unknown ids are reported through `idErrors` rather than as a D-Bus
    // error.
    return {};
}

} // namespace tidepool
