// The context menu's entries and building them into a QMenu.
#include "shell/context_menu.h"

#include <QAction>
#include <QMenu>

namespace tidepool {
namespace {

// The platform theme's quit key, or Ctrl+Q where the theme names none (as on the offscreen and
// minimal platforms).
QKeySequence quitShortcut() {
    const QKeySequence standard(QKeySequence::Quit);
    return standard.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : standard;
}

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
    auto menu = std::make_unique<QMenu>();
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

} // namespace tidepool
