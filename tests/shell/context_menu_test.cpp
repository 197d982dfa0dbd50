// The context menu built from the menu table: its entries, their commands and the quit shortcut.
#include "shell/context_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <vector>

namespace tidepool {
namespace {

// Builds the menu around a callback that records commands, then drives it by triggering actions
// and by sending it key events, without ever showing it. The callback holds the vector by
// reference, so the vector is declared first and outlives the menu.
TEST(ContextMenu, BuiltMenuRunsEachEntrysCommand) {
    std::vector<MenuCommand> run;
    const std::unique_ptr<QMenu> menu =
        buildContextMenu([&](MenuCommand command) { run.push_back(command); });
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("About Tidepool"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QString::fromUtf8("終了"));
    EXPECT_TRUE(actions[0]->shortcut().isEmpty());
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Where the platform theme names a quit key, that one.
    if (!QKeySequence(QKeySequence::Quit).isEmpty()) {
        EXPECT_EQ(actions[2]->shortcut(), QKeySequence(QKeySequence::Quit));
    }

    // Triggered against menu order, so the recorded order proves that each action carries its own
    // command.
    actions[2]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(run, (std::vector<MenuCommand>{MenuCommand::quit, MenuCommand::showAbout}));
}

TEST(ContextMenu, QuitShortcutWorksWhileTheMenuIsOpen) {
    std::vector<MenuCommand> run;
    const std::unique_ptr<QMenu> menu =
        buildContextMenu([&](MenuCommand command) { run.push_back(command); });
    const QList<QAction*> actions = menu->actions();
    EXPECT_EQ(actionForShortcut(actions, QKeySequence(Qt::CTRL | Qt::Key_Q)), actions[2]);
    EXPECT_EQ(actionForShortcut(actions, QKeySequence(Qt::Key_Q)), nullptr);
    EXPECT_EQ(actionForShortcut(actions, QKeySequence(Qt::CTRL | Qt::Key_W)), nullptr);
    // About has an empty shortcut, so comparing sequences alone would match it here; an empty
    // sequence has to find nothing.
    EXPECT_EQ(actionForShortcut(actions, QKeySequence()), nullptr);

    // sendEvent delivers before it returns, so run can be checked at once. The plain Q must leave
    // it empty, which makes the single quit below the work of Ctrl+Q alone.
    QKeyEvent plainQ(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(menu.get(), &plainQ);
    EXPECT_TRUE(run.empty());
    QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendEvent(menu.get(), &ctrlQ);
    EXPECT_EQ(run, std::vector<MenuCommand>{MenuCommand::quit});
}

} // namespace
} // namespace tidepool
