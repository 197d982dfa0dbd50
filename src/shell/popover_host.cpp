// Showing, placing and closing the popover.
#include "shell/popover_host.h"

#include "panel/content_view.h"
#include "shell/click_dispatch.h"
#include "shell/popover_window_kind.h"
#include "shell/popup_on_screen.h"
#include "shell/window_translucency.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <array>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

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
    // Under XWayland the session's own WAYLAND_DISPLAY stays in the environment.
    const bool waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const Qt::WindowFlags focusWindow =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    switch (popoverWindowKindFor(QGuiApplication::platformName(), waylandSession,
                                 qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
    case PopoverWindowKind::focusWindow:
        return focusWindow;
    case PopoverWindowKind::unmanagedFocusWindow:
        return focusWindow | Qt::X11BypassWindowManagerHint;
    case PopoverWindowKind::grabbingPopup:
        break;
    }
    return Qt::Popup | Qt::FramelessWindowHint;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Asks an X11 window manager to keep the window out of task bars and pagers, which Qt has no
// API for. The window is not mapped yet: the state goes in as a property, which Qt adds its own
// states to when it maps the window and the window manager reads then; a window manager drops
// it when the window is hidden, so this comes before each show.
void keepOutOfTaskbars(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::array<xcb_atom_t, 2> states{internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                        internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(connection);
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

void PopoverHost::showAndActivate(const ItemAnchor& anchor) {
    anchor_ = anchor;
    adjustSize();
    place();
    if (windowType() != Qt::Popup) {
        keepOutOfTaskbars(*this);
    }
    show();
    raise();
    activateWindow();
}

bool PopoverHost::event(QEvent* event) {
    // A grabbing popup closes itself on a click outside; the other kind on losing the focus.
    if (event->type() == QEvent::WindowDeactivate && windowType() != Qt::Popup) {
        close();
    }
    // Qt 6.4 connects the window's focusObjectChanged to the application each time the window
    // is activated, and keeps the connection when the panel closes with no other window of the
    // program taking the focus: every opening would leave one more behind (about 100 bytes, and
    // one more call at each focus change).
    if (event->type() == QEvent::Hide && windowHandle() != nullptr) {
        QObject::disconnect(windowHandle(), SIGNAL(focusObjectChanged(QObject*)), qApp,
                            SLOT(_q_updateFocusObject(QObject*)));
    }
    return QWidget::event(event);
}

void PopoverHost::keyPressEvent(QKeyEvent* event) {
    // A popup closes itself on Escape; a tool window does not.
    if (windowType() != Qt::Popup && event->matches(QKeySequence::Cancel)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverHost::mousePressEvent(QMouseEvent* event) {
    const bool outside = !rect().contains(event->position().toPoint());
    if (outside && anchor_.rect.contains(event->globalPosition().toPoint())) {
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
