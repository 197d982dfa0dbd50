// Building and cutting the exported menu's tree.
#include "shell/sni/exported_menu.h"

#include <vector>

namespace tidepool {

namespace {

// Turns the menu table into a numbered tree and answers lookups on it. The same filtered entry
// list feeds both the tree and the id-to-command lookup, so an id seen by a host leads back to the
// right entry as long as the table yields the same entries in the same order. A layout request
// first finds its node, then copies it with depth and properties reduced.
MenuNode standardItem(int id, const QString& label) {
    return {id, {{"type", "standard"}, {"label", label}, {"enabled", true}, {"visible", true}}, {}};
}

MenuNode separatorItem(int id) {
    return {id, {{"type", "separator"}, {"visible", true}}, {}};
}

// The menu table's entries in the exported menu, in order; an entry's id is its place here
// counted from 1.
std::vector<MenuEntry> exportedEntries() {
    std::vector<MenuEntry> entries;
    for (const MenuEntry& entry : menuEntries()) {
        // `places` is a bit mask, so an entry may belong to other menus as well.
        if ((entry.places & inExportedMenu) != 0) {
            entries.push_back(entry);
        }
    }
    return entries;
}

// Copies the node instead of trimming it, so the source tree can serve further requests. Names the
// node lacks are left out of the result rather than given empty values.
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
            // A negative depth is passed on unchanged and never reaches 0, so the whole subtree is
            // kept. Depth 1 becomes 0 for the children, which are then copied without their own.
            result.children.append(cut(child, depth < 0 ? depth : depth - 1, propertyNames));
        }
    }
    return result;
}

} // namespace

MenuNode exportedMenuTree() {
    MenuNode root{0, {{"children-display", "submenu"}}, {}};
    int id = 0;
    for (const MenuEntry& entry : exportedEntries()) {
        // Separators use up ids too: for an item, a separator and an item the ids are 1, 2 and 3,
        // and exportedMenuCommand(3) reads entries[2].
        ++id;
        root.children.append(entry.command ? standardItem(id, menuLabel(entry))
                                           : separatorItem(id));
    }
    return root;
}

std::optional<MenuCommand> exportedMenuCommand(int id) {
    const std::vector<MenuEntry> entries = exportedEntries();
    // Id 0 is the root and has no entry. Testing for ids below 1 first also keeps a negative id
    // from becoming a huge size_t.
    if (id < 1 || static_cast<size_t>(id) > entries.size()) {
        return std::nullopt;
    }
    return entries[static_cast<size_t>(id) - 1].command;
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
