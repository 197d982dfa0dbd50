// Building and cutting the exported menu's tree.
#include "shell/sni/exported_menu.h"

namespace tidepool {

namespace {

MenuNode standardItem(int id, const QString& label) {
    return {id, {{"type", "standard"}, {"label", label}, {"enabled", true}, {"visible", true}}, {}};
}

MenuNode separatorItem(int id) {
    return {id, {{"type", "separator"}, {"visible", true}}, {}};
}

MenuNode cut(const MenuNode& node, int depth, const QStringList& propertyNames) {
    MenuNode result{node.id, {}, {}};
    if (propertyNames.isEmpty()) {
        result.properties = node.properties;
    } else {
        for (const QString& name : propertyNames) {
            const auto found = node.properties.constFind(name);
            if (found != node.properties.constEnd()) {
                result.properties.insert(name, found.value());
            }
        }
    }
    if (depth != 0) {
        for (const MenuNode& child : node.children) {
            result.children.append(cut(child, depth < 0 ? depth : depth - 1, propertyNames));
        }
    }
    return result;
}

} // namespace

MenuNode exportedMenuTree() {
    return {0,
            {{"children-display", "submenu"}},
            {standardItem(1, QStringLiteral("Reefcount")), separatorItem(2),
             standardItem(3, QStringLiteral("About Tidepool")), separatorItem(4),
             standardItem(5, QStringLiteral("終了"))}};
}

MenuAction exportedMenuAction(int id) {
    switch (id) {
    case 1:
        return MenuAction::openPanel;
    case 3:
        return MenuAction::showAbout;
    case 5:
        return MenuAction::quit;
    default:
        return MenuAction::none;
    }
}

QString exportedMenuLabel(MenuAction action) {
    if (action == MenuAction::none) {
        return {};
    }
    for (const MenuNode& child : exportedMenuTree().children) {
        if (exportedMenuAction(child.id) == action) {
            return child.properties.value(QStringLiteral("label")).toString();
        }
    }
    return {};
}

std::optional<MenuNode> findMenuNode(const MenuNode& root, int id) {
    if (root.id == id) {
        return root;
    }
    for (const MenuNode& child : root.children) {
        if (auto found = findMenuNode(child, id)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<MenuNode> menuLayout(const MenuNode& root, int parentId, int depth,
                                   const QStringList& propertyNames) {
    const std::optional<MenuNode> parent = findMenuNode(root, parentId);
    if (!parent) {
        return std::nullopt;
    }
    return cut(*parent, depth, propertyNames);
}

} // namespace tidepool
