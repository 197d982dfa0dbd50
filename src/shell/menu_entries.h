// The entries of the status item's menus, the context menu and the exported one, in one table.
#pragma once

#include <QKeySequence>
#include <QString>

#include <optional>
#include <span>

namespace tidepool {

// What choosing a menu entry does.
enum class MenuCommand { openPanel, showAbout, quit };

// The menus an entry appears in, as bits.
enum MenuPlace : unsigned { inContextMenu = 1u << 0, inExportedMenu = 1u << 1 };

struct MenuEntry {
    std::optional<MenuCommand> command; // nothing for a separator
    const char* label;                  // UTF-8; empty for a separator
    QKeySequence::StandardKey shortcut; // UnknownKey where the entry has none
    unsigned places;                    // MenuPlace bits
};

// In order: "Reefcount" (opens the panel) and a separator in the exported menu only, then
// "About Tidepool", a separator and "終了" (with the quit key) in both menus.
std::span<const MenuEntry> menuEntries();

QString menuLabel(const MenuEntry& entry);

} // namespace tidepool
