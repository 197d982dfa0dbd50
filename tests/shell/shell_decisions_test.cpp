// The shell's pure decisions: click dispatch, toggle rule, presses that close the popover,
// placement, the menu's entries and the graphical-session check.
#include "shell/click_dispatch.h"
#include "shell/context_menu.h"
#include "shell/graphical_session.h"
#include "shell/popover_placement.h"
#include "shell/popover_window_kind.h"
#include "shell/tray_icon_status_item.h"
#include "shell/window_translucency.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <map>

namespace tidepool {
namespace {

TEST(ClickDispatch, RightButtonOpensTheMenuEveryOtherButtonTogglesThePopover) {
    const struct {
        StatusItemButton button;
        ClickAction action;
    } cases[] = {
        {StatusItemButton::left, ClickAction::togglePopover},
        {StatusItemButton::right, ClickAction::showContextMenu},
        {StatusItemButton::other, ClickAction::togglePopover},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clickActionFor(c.button), c.action) << static_cast<int>(c.button);
    }
}

TEST(ToggleRule, ShownClosesAndHiddenShowsAndActivates) {
    EXPECT_EQ(popoverToggleFor(true), PopoverToggle::close);
    EXPECT_EQ(popoverToggleFor(false), PopoverToggle::showAndActivate);
}

TEST(ClosingPress, OnlyATogglingPressOnTheItemIsKeptFromIt) {
    const struct {
        StatusItemButton button;
        bool onItem;
        bool reaches;
    } cases[] = {
        {StatusItemButton::left, true, false},  {StatusItemButton::other, true, false},
        {StatusItemButton::right, true, true},  {StatusItemButton::left, false, true},
        {StatusItemButton::right, false, true}, {StatusItemButton::other, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(closingPressReachesItem(c.button, c.onItem), c.reaches)
            << static_cast<int>(c.button) << " on item " << c.onItem;
    }
}

TEST(TrayActivation, TriggerIsLeftContextIsRightTheRestOther) {
    const std::map<QSystemTrayIcon::ActivationReason, StatusItemButton> cases = {
        {QSystemTrayIcon::Trigger, StatusItemButton::left},
        {QSystemTrayIcon::Context, StatusItemButton::right},
        {QSystemTrayIcon::MiddleClick, StatusItemButton::other},
        {QSystemTrayIcon::DoubleClick, StatusItemButton::other},
        {QSystemTrayIcon::Unknown, StatusItemButton::other},
    };
    for (const auto& [reason, button] : cases) {
        EXPECT_EQ(TrayIconStatusItem::buttonFor(reason), button) << reason;
    }
}

TEST(PopoverOrigin, CentredUnderTheAnchorAndKeptOnScreen) {
    const QRect screen(0, 0, 1280, 800);
    const QSize panel(290, 300);
    const struct {
        const char* what;
        QRect anchor;
        QRect screen;
        QPoint origin;
    } cases[] = {
        {"room on both sides", QRect(600, 0, 24, 24), screen, QPoint(467, 24)},
        {"right edge", QRect(1257, 1, 22, 22), screen, QPoint(990, 23)},
        {"left edge", QRect(2, 0, 22, 22), screen, QPoint(0, 22)},
        {"bottom panel opens upwards", QRect(600, 776, 24, 24), screen, QPoint(467, 476)},
        {"no room either way stays inside", QRect(600, 100, 24, 24), QRect(0, 0, 1280, 350),
         QPoint(467, 50)},
        {"pointer anchor", QRect(700, 400, 1, 1), screen, QPoint(556, 401)},
        {"second screen", QRect(1900, 0, 24, 24), QRect(1280, 0, 1920, 1080), QPoint(1767, 24)},
        {"screen with offset work area", QRect(1257, 30, 22, 22), QRect(0, 30, 1280, 770),
         QPoint(990, 52)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(popoverOrigin(c.anchor, panel, c.screen), c.origin) << c.what;
    }
}

TEST(PopoverWindowKind, GrabbingPopupExceptOnWayland) {
    const struct {
        const char* platform;
        PopoverWindowKind kind;
    } cases[] = {
        {"xcb", PopoverWindowKind::grabbingPopup},
        {"offscreen", PopoverWindowKind::grabbingPopup},
        {"wayland", PopoverWindowKind::focusWindow},
        {"wayland-egl", PopoverWindowKind::focusWindow},
        {"Wayland", PopoverWindowKind::focusWindow},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(popoverWindowKindFor(QString::fromLatin1(c.platform)), c.kind) << c.platform;
    }
}

TEST(WindowTranslucency, OnlyWhereSomethingComposites) {
    const struct {
        const char* platform;
        bool x11Compositor;
        bool translucent;
    } cases[] = {
        {"wayland", false, true},  {"wayland-egl", false, true}, {"Wayland", false, true},
        {"xcb", true, true},       {"xcb", false, false},        {"offscreen", true, false},
        {"minimal", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translucencyAllowed(QString::fromLatin1(c.platform), c.x11Compositor),
                  c.translucent)
            << c.platform << " " << c.x11Compositor;
    }
}

TEST(ContextMenu, AboutThenSeparatorThenQuitWithTheQuitShortcut) {
    const std::vector<MenuEntry> entries = contextMenuEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].separator);
    EXPECT_EQ(entries[0].title, QStringLiteral("About Tidepool"));
    EXPECT_EQ(entries[0].command, MenuCommand::showAbout);
    EXPECT_TRUE(entries[0].shortcut.isEmpty());
    EXPECT_TRUE(entries[1].separator);
    EXPECT_FALSE(entries[2].separator);
    EXPECT_EQ(entries[2].title, QString::fromUtf8("\xE7\xB5\x82\xE4\xBA\x86"));
    EXPECT_EQ(entries[2].command, MenuCommand::quitApp);
    EXPECT_EQ(entries[2].shortcut, QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Where the platform theme names a quit key, that one.
    if (!QKeySequence(QKeySequence::Quit).isEmpty()) {
        EXPECT_EQ(entries[2].shortcut, QKeySequence(QKeySequence::Quit));
    }
}

TEST(ContextMenu, BuiltMenuRunsEachEntrysCommand) {
    std::vector<MenuCommand> run;
    const std::unique_ptr<QMenu> menu = buildContextMenu(
        contextMenuEntries(), [&](MenuCommand command) { run.push_back(command); });
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("About Tidepool"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QString::fromUtf8("終了"));
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    actions[2]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(run, (std::vector<MenuCommand>{MenuCommand::quitApp, MenuCommand::showAbout}));
}

TEST(ContextMenu, QuitShortcutWorksWhileTheMenuIsOpen) {
    std::vector<MenuCommand> run;
    const std::unique_ptr<QMenu> menu = buildContextMenu(
        contextMenuEntries(), [&](MenuCommand command) { run.push_back(command); });
    const QList<QAction*> actions = menu->actions();
    EXPECT_EQ(actionForShortcut(actions, QKeySequence(Qt::CTRL | Qt::Key_Q)), actions[2]);
    EXPECT_EQ(actionForShortcut(actions, QKeySequence(Qt::Key_Q)), nullptr);
    EXPECT_EQ(actionForShortcut(actions, QKeySequence(Qt::CTRL | Qt::Key_W)), nullptr);
    EXPECT_EQ(actionForShortcut(actions, QKeySequence()), nullptr);

    QKeyEvent plainQ(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(menu.get(), &plainQ);
    EXPECT_TRUE(run.empty());
    QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendEvent(menu.get(), &ctrlQ);
    EXPECT_EQ(run, std::vector<MenuCommand>{MenuCommand::quitApp});
}

TEST(GraphicalSession, EitherDisplayVariableWhenNotEmpty) {
    using Env = std::map<std::string, std::string>;
    const struct {
        Env env;
        bool missing;
    } cases[] = {
        {{}, true},
        {{{"DISPLAY", ":0"}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{{"DISPLAY", ""}}, true},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-1"}}, false},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, true},
        {{{"XDG_SESSION_TYPE", "x11"}}, true},
    };
    for (const auto& c : cases) {
        const auto problem = missingGraphicalSession([&](const char* name) {
            const auto found = c.env.find(name);
            return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
        EXPECT_EQ(problem.has_value(), c.missing) << c.env.size();
        if (problem) {
            EXPECT_EQ(problem->find('\n'), std::string::npos);
            EXPECT_NE(problem->find("DISPLAY"), std::string::npos);
        }
    }
}

} // namespace
} // namespace tidepool
