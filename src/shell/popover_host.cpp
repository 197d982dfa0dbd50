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

#include <algorithm>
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

// Keeps the shown window out of task bars and pagers on X11, which Qt has no API for. Qt
// writes the window's _NET_WM_STATE itself when it maps it, and a window manager drops the
// state when the window is hidden, so this follows each show: a request to the window manager,
// which keeps a mapped window's state, and the property itself for when none runs.
void keepOutOfTaskbars(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> skips{internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                          internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};

    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = state;
    request.data.data32[0] = 1; // _NET_WM_STATE_ADD
    request.data.data32[1] = skips[0];
    request.data.data32[2] = skips[1];
    request.data.data32[3] = 1; // from an application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));

    xcb_get_property_reply_t* current = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
    const auto* atoms = current != nullptr && current->format == 32
                            ? static_cast<const xcb_atom_t*>(xcb_get_property_value(current))
                            : nullptr;
    const int count = atoms != nullptr ? xcb_get_property_value_length(current) / 4 : 0;
    for (const xcb_atom_t skip : skips) {
        if (std::find(atoms, atoms + count, skip) == atoms + count) {
            xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                                &skip);
        }
    }
    std::free(current);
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
    show();
    if (windowType() != Qt::Popup) {
        keepOutOfTaskbars(*this);
    }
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
