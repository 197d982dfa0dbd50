// Showing, placing and closing the popover.
#include "shell/popover_host.h"

#include "panel/content_view.h"
#include "shell/click_dispatch.h"
#include "shell/popover_window_kind.h"
#include "shell/popup_on_screen.h"
#include "shell/window_translucency.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tidepool {
namespace {

StatusItemButton buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return StatusItemButton::left;
    case Qt::RightButton:
        return StatusItemButton::right;
    default:
        return StatusItemButton::other;
    }
}

Qt::WindowFlags popoverWindowFlags() {
    switch (popoverWindowKindFor(QGuiApplication::platformName())) {
    case PopoverWindowKind::focusWindow:
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    case PopoverWindowKind::grabbingPopup:
        break;
    }
    return Qt::Popup | Qt::FramelessWindowHint;
}

} // namespace

PopoverHost::PopoverHost(StatsModel* model, QWidget* parent)
    : QWidget(parent, popoverWindowFlags()), content_(new ContentView(model, this)) {
    // The panel's material shows what lies beneath only where a compositor blends it.
    setAttribute(Qt::WA_TranslucentBackground, translucentWindowsPossible());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content_);
}

void PopoverHost::setQuitAction(std::function<void()> quit) {
    content_->setQuitAction(std::move(quit));
}

void PopoverHost::setItemPressAction(std::function<void(StatusItemButton)> press) {
    itemPress_ = std::move(press);
}

bool PopoverHost::isShown() const {
    return isVisible();
}

void PopoverHost::showAndActivate(const std::optional<QRect>& anchor) {
    anchor_ = anchor.value_or(QRect(QCursor::pos(), QSize(1, 1)));
    adjustSize();
    place();
    show();
    raise();
    activateWindow();
}

bool PopoverHost::event(QEvent* event) {
    // A grabbing popup closes itself on a click outside; the other kind on losing the focus.
    if (event->type() == QEvent::WindowDeactivate && windowType() != Qt::Popup) {
        close();
    }
    return QWidget::event(event);
}

void PopoverHost::mousePressEvent(QMouseEvent* event) {
    const bool outside = !rect().contains(event->position().toPoint());
    if (outside && anchor_.contains(event->globalPosition().toPoint())) {
        // Qt passes a closing press on only to a window it finds under the pointer, which an
        // icon embedded in a tray or drawn by another process is not; so the popover passes
        // presses on the item on itself, and Qt's replay is kept from doubling them.
        setAttribute(Qt::WA_NoMouseReplay);
        const StatusItemButton button = buttonOf(event->button());
        if (closingPressReachesItem(button, true) && itemPress_) {
            QMetaObject::invokeMethod(
                this, [this, button] { itemPress_(button); }, Qt::QueuedConnection);
        }
    }
    QWidget::mousePressEvent(event);
}

void PopoverHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel grows or shrinks as the model's rows come and go; keep it on screen.
    if (isVisible()) {
        place();
    }
}

void PopoverHost::place() {
    move(popupOriginOnScreen(anchor_, size()));
}

} // namespace tidepool
