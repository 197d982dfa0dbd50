// The exported menu's entries, their actions and the layout cuts hosts ask for.
#include "shell/sni/exported_menu.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

TEST(ExportedMenuTree, PanelEntrySeparatorThenAboutSeparatorQuit) {
    const MenuNode root = exportedMenuTree();
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(root.properties.value("children-display").toString(), "submenu");
    struct Expected {
        int id;
        QString type;
        QString label;
        MenuAction action;
    };
    const Expected expected[] = {
        {1, "standard", "Reefcount", MenuAction::openPanel},
        {2, "separator", "", MenuAction::none},
        {3, "standard", "About Tidepool", MenuAction::showAbout},
        {4, "separator", "", MenuAction::none},
        {5, "standard", u"終了"_qs, MenuAction::quit},
    };
    ASSERT_EQ(root.children.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const MenuNode& child = root.children[static_cast<qsizetype>(i)];
        EXPECT_EQ(child.id, expected[i].id);
        EXPECT_EQ(child.properties.value("type").toString(), expected[i].type);
        EXPECT_EQ(child.properties.value("label").toString(), expected[i].label);
        EXPECT_TRUE(child.children.isEmpty());
        EXPECT_EQ(exportedMenuAction(child.id), expected[i].action);
        if (expected[i].action != MenuAction::none) {
            EXPECT_EQ(exportedMenuLabel(expected[i].action), expected[i].label);
        }
    }
    EXPECT_TRUE(exportedMenuLabel(MenuAction::none).isEmpty());
}

TEST(ExportedMenuAction, RootAndUnknownIdsDoNothing) {
    for (int id : {0, 6, -1, 1000}) {
        EXPECT_EQ(exportedMenuAction(id), MenuAction::none) << id;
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
        if (c.expectedChildren > 0) {
            EXPECT_EQ(layout->children.front().properties.keys(), c.expectedKeysOfFirstChild);
        }
    }
}

TEST(MenuLayout, NamedNodeKeepsItsLabelAndUnknownIdGivesNothing) {
    const MenuNode root = exportedMenuTree();
    const std::optional<MenuNode> quit = menuLayout(root, 5, -1, {"label"});
    ASSERT_TRUE(quit.has_value());
    EXPECT_EQ(quit->properties, (QVariantMap{{"label", u"終了"_qs}}));
    EXPECT_FALSE(menuLayout(root, 6, -1, {}).has_value());
    EXPECT_FALSE(findMenuNode(root, -1).has_value());
}

} // namespace
} // namespace tidepool
