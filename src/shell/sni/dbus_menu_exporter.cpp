// Dispatching the exported menu's events.
#include "shell/sni/dbus_menu_exporter.h"

#include "shell/sni/dbus_menu_adaptor.h"

#include <QMetaObject>

namespace tidepool {

DBusMenuExporter::DBusMenuExporter(std::function<void(MenuAction)> onAction, QObject* parent)
    : QObject(parent), onAction_(std::move(onAction)), adaptor_(new DBusMenuAdaptor(this)) {}

bool DBusMenuExporter::handleEvent(int id, const QString& eventId) {
    if (!findMenuNode(exportedMenuTree(), id)) {
        return false;
    }
    const MenuAction action = exportedMenuAction(id);
    if (eventId == QLatin1String("clicked") && action != MenuAction::none && onAction_) {
        QMetaObject::invokeMethod(
            this, [this, action] { onAction_(action); }, Qt::QueuedConnection);
    }
    return true;
}

} // namespace tidepool
