// A status item that records what the shell does to it, for tests without a tray.
#pragma once

#include "shell/status_item.h"

#include <QMenu>

#include <memory>
#include <vector>

namespace tidepool::test {

// Everything set on the item, in order; the shared log outlives the item.
struct StatusItemLog {
    enum class Kind { title, image };
    struct Event {
        Kind kind;
        QString title;
        QImage image;
    };
    std::vector<Event> events;
    std::vector<std::unique_ptr<QMenu>> menus;
    // Each setPanelOpen, in order.
    std::vector<bool> panelOpen;

    std::vector<QString> titles() const;
    std::vector<QImage> images() const;
};

class FakeStatusItem : public StatusItem {
public:
    static constexpr double SCALE = 2.0;
    static QRect anchorRect() { return {300, 0, 24, 24}; }

    explicit FakeStatusItem(std::shared_ptr<StatusItemLog> log);

    void setTitle(const QString& title) override;
    void setImage(const QImage& image) override;
    void showMenu(std::unique_ptr<QMenu> menu) override;
    void setPanelOpen(bool open) override;
    ItemAnchor anchor() const override;
    double imageScale() const override;

    void click(StatusItemButton button);
    // An entry chosen in a menu the desktop draws itself.
    void choose(MenuCommand command);

private:
    std::shared_ptr<StatusItemLog> log_;
};

} // namespace tidepool::test
