// The exported menu as a com.canonical.dbusmenu object.
#pragma once

#include "shell/sni/exported_menu.h"

#include <QDBusContext>
#include <QObject>

#include <functional>

namespace tidepool {

class DBusMenuAdaptor;

// Register it with QDBusConnection::ExportAdaptors; the adaptor answers the host's calls. The
// layout is built anew for each request, and a "clicked" event on an entry hands its command to
// `onCommand` on a later turn of the event loop, after the host has its reply.
class DBusMenuExporter : public QObject, public QDBusContext {
    Q_OBJECT
public:
    explicit DBusMenuExporter(std::function<void(MenuCommand)> onCommand,
                              QObject* parent = nullptr);

    // Whether `id` names an item; an event for it is dispatched.
    bool handleEvent(int id, const QString& eventId);

private:
    std::function<void(MenuCommand)> onCommand_;
    DBusMenuAdaptor* adaptor_;
};

} // namespace tidepool
