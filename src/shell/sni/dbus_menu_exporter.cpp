// Dispatching the exported menu's events.
#include "shell/sni/dbus_menu_exporter.h"

#include "shell/sni/dbus_menu_adaptor.h"

#include <QMetaObject>

namespace tidepool {

// Turns a host's menu event into a call of the command callback, looking the id up in a newly
// built menu and queuing the call on this object's event loop.
DBusMenuExporter::DBusMenuExporter(std::function<void(MenuCommand)> onCommand, QObject* parent)
    : QObject(parent), onCommand_(std::move(onCommand)), adaptor_(new DBusMenuAdaptor(this)) {}

bool DBusMenuExporter::handleEvent(int id, const QString& eventId) {
    if (!findMenuNode(exportedMenuTree(), id)) {
        return false;
    }
    const std::optional<MenuCommand> command = exportedMenuCommand(id);
    // The root and separators are known ids without a command, so a click on them does nothing yet
    // still counts as handled.
    if (eventId == QLatin1String("clicked") && command && onCommand_) {
        // The command is captured by value, and with `this` as context the queued call is dropped
        // if the exporter is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, command = *command] { onCommand_(command); }, Qt::QueuedConnection);
    }
    return true;
}

} // namespace tidepool
