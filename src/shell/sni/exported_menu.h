// The menu the item exports to hosts that draw menus themselves, as a plain tree.
#pragma once

#include "shell/menu_entries.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tidepool {

// One node of a com.canonical.dbusmenu layout: its id, its properties, its children in order.
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;
};

// The root (id 0, "children-display" "submenu") holding the exported menu's entries of the menu
// table, numbered from 1 in their order.
MenuNode exportedMenuTree();

// What a "clicked" event on the item with `id` does; nothing for separators and unknown ids.
std::optional<MenuCommand> exportedMenuCommand(int id);

// The node with `id` anywhere in the tree, or nothing.
std::optional<MenuNode> findMenuNode(const MenuNode& root, int id);

// The node with `parentId`, its descendants cut below `depth` levels (-1 keeps all, 0 keeps none)
// and every node's properties limited to `propertyNames` (empty keeps all), or nothing for an
// unknown id.
std::optional<MenuNode> menuLayout(const MenuNode& root, int parentId, int depth,
                                   const QStringList& propertyNames);

} // namespace tidepool
