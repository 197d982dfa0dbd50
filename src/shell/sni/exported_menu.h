// The menu the item exports to hosts that draw menus themselves, as a plain tree.
#pragma once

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

enum class MenuAction { none, openPanel, showAbout, quit };

// The root (id 0, "children-display" "submenu") holding "Reefcount" (opens the panel), a
// separator, "About Tidepool", a separator and "終了", with ids 1 to 5 in that order.
MenuNode exportedMenuTree();

// What a "clicked" event on the item with `id` does; none for separators and unknown ids.
MenuAction exportedMenuAction(int id);

// The label of the entry whose "clicked" event does `action`; empty for none.
QString exportedMenuLabel(MenuAction action);

// The node with `id` anywhere in the tree, or nothing.
std::optional<MenuNode> findMenuNode(const MenuNode& root, int id);

// The node with `parentId`, its descendants cut below `depth` levels (-1 keeps all, 0 keeps none)
// and every node's properties limited to `propertyNames` (empty keeps all), or nothing for an
// unknown id.
std::optional<MenuNode> menuLayout(const MenuNode& root, int parentId, int depth,
                                   const QStringList& propertyNames);

} // namespace tidepool
