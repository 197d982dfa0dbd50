// The one table of menu entries both menus are built from.
#include "shell/menu_entries.h"

#include <array>

namespace tidepool {
namespace {

// Keeps the entries in one constant table in display order, with place bits telling which menu
// each belongs to, and hands it out as a view; labels are decoded separately.
constexpr unsigned BOTH_MENUS = inContextMenu | inExportedMenu;

// The first separator shares the places of the entry above it; in the context menu it would stand
// at the top with nothing to separate.
constexpr std::array<MenuEntry, 5> ENTRIES{{
    {MenuCommand::openPanel, "Reefcount", QKeySequence::UnknownKey, inExportedMenu},
    {std::nullopt, "", QKeySequence::UnknownKey, inExportedMenu},
    {MenuCommand::showAbout, "About Tidepool", QKeySequence::UnknownKey, BOTH_MENUS},
    {std::nullopt, "", QKeySequence::UnknownKey, BOTH_MENUS},
    {MenuCommand::quit, "終了", QKeySequence::Quit, BOTH_MENUS},
}};

} // namespace

// The span points into a constant with static lifetime, so it stays valid while the program runs.
std::span<const MenuEntry> menuEntries() {
    return ENTRIES;
}

QString menuLabel(const MenuEntry& entry) {
    // The quit label is not ASCII, so the bytes must be decoded as UTF-8.
    return QString::fromUtf8(entry.label);
}

} // namespace tidepool
