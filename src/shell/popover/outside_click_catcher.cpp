// The four strips around the popover and what a press on them does.
#include "shell/popover/outside_click_catcher.h"

#include <QWidget>

namespace tidepool {
namespace {

class Strip : public QWidget {
public:
    explicit Strip(std::function<void()> pressed)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus),
          pressed_(std::move(pressed)) {
        // Drawn with nothing: the compositor shows what lies beneath.
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent*) override { pressed_(); }

private:
    std::function<void()> pressed_;
};

} // namespace

OutsideClickCatcher::OutsideClickCatcher(std::function<void()> pressed) {
    for (auto& strip : strips_) {
        strip = std::make_unique<Strip>(pressed);
    }
}

OutsideClickCatcher::~OutsideClickCatcher() = default;

void OutsideClickCatcher::cover(const QRect& screen, const QRect& hole) {
    const QRect inside = hole.intersected(screen);
    // Above, below, left and right of the hole, each as wide as it needs to be.
    const std::array<QRect, 4> areas{
        QRect(screen.left(), screen.top(), screen.width(), inside.top() - screen.top()),
        QRect(screen.left(), inside.bottom() + 1, screen.width(),
              screen.bottom() - inside.bottom()),
        QRect(screen.left(), inside.top(), inside.left() - screen.left(), inside.height()),
        QRect(inside.right() + 1, inside.top(), screen.right() - inside.right(), inside.height()),
    };
    for (std::size_t i = 0; i < strips_.size(); ++i) {
        if (areas[i].isEmpty()) {
            strips_[i]->hide();
            continue;
        }
        strips_[i]->setGeometry(areas[i]);
        strips_[i]->show();
    }
}

void OutsideClickCatcher::hide() {
    for (auto& strip : strips_) {
        strip->hide();
    }
}

} // namespace tidepool
