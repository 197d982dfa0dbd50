// The status item's context menu: its entries, and the QMenu built from them.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace tidepool {

enum class MenuCommand { none, showAbout, quitApp };

struct MenuEntry {
    bool separator = false;
    QString title;
    MenuCommand command = MenuCommand::none;
    QKeySequence shortcut;
};

// "About Tidepool", a separator, then "終了" with the platform's quit shortcut (Ctrl+Q on Linux).
std::vector<MenuEntry> contextMenuEntries();

// A new menu of `entries`; choosing an entry, or pressing its shortcut while the menu is open,
// calls `run` with its command.
std::unique_ptr<QMenu> buildContextMenu(const std::vector<MenuEntry>& entries,
                                        std::function<void(MenuCommand)> run);

// The first of `actions` whose shortcut is `pressed`, or null.
QAction* actionForShortcut(const QList<QAction*>& actions, const QKeySequence& pressed);

} // namespace tidepool
