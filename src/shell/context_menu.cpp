// The context menu's entries and building them into a QMenu.
#include "shell/context_menu.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

namespace tidepool {
namespace {

// The platform theme's quit key, or Ctrl+Q where the theme names none (as on the offscreen and
// minimal platforms).
QKeySequence quitShortcut() {
    const QKeySequence standard(QKeySequence::Quit);
    return standard.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : standard;
}

// A menu opened on its own, outside a menu bar, gets no shortcut handling from Qt while it is
// open and holds the keyboard, so it looks up its entries' shortcuts itself.
class ShortcutMenu : public QMenu {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (QAction* action = actionForShortcut(actions(), QKeySequence(event->keyCombination()))) {
            action->trigger();
            close();
            return;
        }
        QMenu::keyPressEvent(event);
    }
};

} // namespace

std::vector<MenuEntry> contextMenuEntries() {
    return {
        {false, QStringLiteral("About Tidepool"), MenuCommand::showAbout, QKeySequence()},
        {true, QString(), MenuCommand::none, QKeySequence()},
        {false, QStringLiteral("終了"), MenuCommand::quitApp, quitShortcut()},
    };
}

std::unique_ptr<QMenu> buildContextMenu(const std::vector<MenuEntry>& entries,
                                        std::function<void(MenuCommand)> run) {
    std::unique_ptr<QMenu> menu = std::make_unique<ShortcutMenu>();
    for (const MenuEntry& entry : entries) {
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        action->setShortcut(entry.shortcut);
        QObject::connect(action, &QAction::triggered, menu.get(),
                         [run, command = entry.command] { run(command); });
    }
    return menu;
}

QAction* actionForShortcut(const QList<QAction*>& actions, const QKeySequence& pressed) {
    for (QAction* action : actions) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
            return action;
        }
    }
    return nullptr;
}

} // namespace tidepool
