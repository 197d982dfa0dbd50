// Building the context menu from the menu table, with its shortcuts working while it is open.
#include "shell/context_menu.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

namespace tidepool {
namespace {

// The platform theme's key for `key`, or Ctrl+Q for quitting where the theme names none (as on
// the offscreen and minimal platforms).
QKeySequence shortcutFor(QKeySequence::StandardKey key) {
    const QKeySequence standard(key);
    if (standard.isEmpty() && key == QKeySequence::Quit) {
        return QKeySequence(Qt::CTRL | Qt::Key_Q);
    }
    return standard;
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

std::unique_ptr<QMenu> buildContextMenu(std::function<void(MenuCommand)> run) {
    std::unique_ptr<QMenu> menu = std::make_unique<ShortcutMenu>();
    for (const MenuEntry& entry : menuEntries()) {
        if ((entry.places & inContextMenu) == 0) {
            continue;
        }
        if (!entry.command) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(menuLabel(entry));
        action->setShortcut(shortcutFor(entry.shortcut));
        QObject::connect(action, &QAction::triggered, menu.get(),
                         [run, command = *entry.command] { run(command); });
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
