// The status item's context menu, built as a QMenu from the menu table.
#pragma once

#include "shell/menu_entries.h"

#include <QKeySequence>
#include <QList>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace tidepool {

// A new menu of the entries in the context menu, each shortcut the platform's key for it (Ctrl+Q
// for quitting where the platform names none); choosing an entry, or pressing its shortcut while
// the menu is open, calls `run` with its command.
std::unique_ptr<QMenu> buildContextMenu(std::function<void(MenuCommand)> run);

// The first of `actions` whose shortcut is `pressed`, or null.
QAction* actionForShortcut(const QList<QAction*>& actions, const QKeySequence& pressed);

} // namespace tidepool
