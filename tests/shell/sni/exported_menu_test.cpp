// The exported menu's entries, their actions and the layout cuts hosts ask for.
#include "shell/sni/exported_menu.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

using namespace Qt::StringLiterals;

// The tree's numbering and the event dispatch are worked out separately from the menu table;
// each entry's "clicked" event must run the command of the entry with that label.
TEST(ExportedMenu, EachStandardEntrysIdRunsTheCommandOfItsLabel) {
    const MenuNode root = exportedMenuTree();
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(root.properties.value("children-display").toString(), "submenu");
    ASSERT_FALSE(root.children.isEmpty());
    // Ids count up from 1 in the order of the children, since the root has 0. Separators use up an
    // id too, so an entry after one is numbered one higher than its place among the commands.
    int id = 0;
    for (const MenuNode& child : root.children) {
        EXPECT_EQ(child.id, ++id);
        EXPECT_TRUE(child.children.isEmpty());
        const std::optional<MenuCommand> command = exportedMenuCommand(child.id);
        if (child.properties.value("type").toString() == "separator") {
            EXPECT_FALSE(command.has_value()) << child.id;
            continue;
        }
        EXPECT_EQ(child.properties.value("type").toString(), "standard");
        ASSERT_TRUE(command.has_value()) << child.id;
        int sameLabel = 0;
        // The entry is looked up by its command, not by its place. Counting the matches matters:
        // with no match the label check would never run, and with two the command would not tell
        // the entries apart.
        for (const MenuEntry& entry : menuEntries()) {
            if (entry.command == command) {
                EXPECT_EQ(menuLabel(entry), child.properties.value("label").toString());
                ++sameLabel;
            }
        }
        EXPECT_EQ(sameLabel, 1) << child.id;
    }
}

TEST(ExportedMenu, RootAndUnknownIdsRunNothing) {
    // The ids run from 1 without gaps, so the number of children is also the last id and last + 1
    // is the first unknown one.
    const auto last = static_cast<int>(exportedMenuTree().children.size());
    for (int id : {0, last + 1, -1, 1000}) {
        EXPECT_FALSE(exportedMenuCommand(id).has_value()) << id;
    }
}

TEST(MenuLayout, CutsByParentDepthAndPropertyNames) {
    const MenuNode root = exportedMenuTree();
    struct Case {
        int parentId;
        int depth;
        QStringList names;
        int expectedId;
        qsizetype expectedChildren;
        QStringList expectedKeysOfFirstChild;
    };
    // Depth -1 sets no limit, 1 keeps the direct children and 0 drops them. An empty list of names
    // keeps all properties, and an unknown name is passed over. QVariantMap sorts its keys, so the
    // expected keys are in alphabetical order.
    const Case cases[] = {
        {0, -1, {}, 0, 5, {"enabled", "label", "type", "visible"}},
        {0, 1, {"label"}, 0, 5, {"label"}},
        {0, 0, {}, 0, 0, {}},
        {0, -1, {"type", "no-such-property"}, 0, 5, {"type"}},
        {5, -1, {}, 5, 0, {}},
    };
    for (const Case& c : cases) {
        const std::optional<MenuNode> layout = menuLayout(root, c.parentId, c.depth, c.names);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->id, c.expectedId);
        ASSERT_EQ(layout->children.size(), c.expectedChildren);
        // The rows without children stop here, because front() needs a list that is not empty.
        if (c.expectedChildren > 0) {
            EXPECT_EQ(layout->children.front().properties.keys(), c.expectedKeysOfFirstChild);
        }
    }
}

TEST(MenuLayout, NamedNodeKeepsItsLabelAndUnknownIdGivesNothing) {
    const MenuNode root = exportedMenuTree();
    const std::optional<MenuNode> quit = menuLayout(root, 5, -1, {"label"});
    ASSERT_TRUE(quit.has_value());
    EXPECT_EQ(quit->properties, (QVariantMap{{"label", u"終了"_s}}));
    // Id 5 is the last of the five children, so 6 is the first that names no node.
    EXPECT_FALSE(menuLayout(root, 6, -1, {}).has_value());
    EXPECT_FALSE(findMenuNode(root, -1).has_value());
}

} // namespace
} // namespace tidepool
