// Showing, placing and closing the popover.
#include "shell/popover/popover_host.h"

#include "panel/content_view.h"
#include "shell/click_dispatch.h"
#include "shell/platform/sway.h"
#include "shell/platform/x11.h"
#include "shell/popover/outside_click_catcher.h"
#include "shell/popover/popover_on_screen.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace tidepool {
namespace {

// How soon the popup asks again for a grab that another program held; a shell lets go of its
// menu's grab within a few milliseconds of the entry's activation.
constexpr int GRAB_RETRY_MS = 20;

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

Qt::WindowFlags popoverWindowFlags(PopoverWindowKind kind) {
    if (kind == PopoverWindowKind::grabbingPopup) {
        return Qt::Popup | Qt::FramelessWindowHint;
    }
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

} // namespace

PopoverHost::PopoverHost(StatsModel* model, const SessionFacts& session, QWidget* parent)
    : QWidget(parent, popoverWindowFlags(popoverWindowKindFor(session))), session_(session),
      kind_(popoverWindowKindFor(session)), content_(new ContentView(model, this)) {
    // The panel's material shows what lies beneath only where a compositor blends it.
    setAttribute(Qt::WA_TranslucentBackground, translucencyAllowed(session));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content_);
    if (catchesOutsideClicks(session)) {
        catcher_ = std::make_unique<OutsideClickCatcher>([this] { close(); });
    }
    grabRetry_.setInterval(GRAB_RETRY_MS);
    connect(&grabRetry_, &QTimer::timeout, this, &PopoverHost::takeGrabs);
}

PopoverHost::~PopoverHost() = default;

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
    content_->rebuildIfStale();
    adjustSize();
    place();
    show();
    if (windowType() != Qt::Popup) {
        x11::keepOutOfTaskbars(winId());
    }
    raise();
    activateWindow();
    coverOutside();
    if (windowType() == Qt::Popup) {
        takeGrabs();
    }
}

void PopoverHost::takeGrabs() {
    QWindow* window = windowHandle();
    if (!isVisible() || window == nullptr) {
        grabRetry_.stop();
        return;
    }
    // A grab this program already holds is granted again, so both are asked for each time; the
    // pointer only once the keyboard is had, as Qt does, since a pointer grab taken while the
    // shell still holds the keyboard did not last.
    if (window->setKeyboardGrabEnabled(true) && window->setMouseGrabEnabled(true)) {
        grabRetry_.stop();
    } else if (!grabRetry_.isActive()) {
        grabRetry_.start();
    }
}

void PopoverHost::coverOutside() {
    if (catcher_ && isVisible()) {
        QScreen* shown = screen();
        catcher_->cover(shown != nullptr ? shown->geometry() : QRect(), frameGeometry());
    }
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
    if (event->type() == QEvent::Hide && catcher_) {
        catcher_->hide();
    }
    if (event->type() == QEvent::Hide) {
        grabRetry_.stop();
    }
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
        coverOutside();
    }
}

void PopoverHost::place() {
    const QPoint origin = popoverOriginOnScreen(anchor_, size(), session_);
    move(origin);
    if (kind_ == PopoverWindowKind::swayPlacedFocusWindow) {
        placeBySway(origin);
    }
}

void PopoverHost::placeBySway(QPoint origin) {
    const WId window = winId();
    // A rule runs before sway first draws the window, so it never shows centred; one per
    // position, since sway keeps every rule it is given.
    if (swayRuleOrigin_ != origin) {
        sway::request(session_.swaySocket, sway::RUN_COMMAND,
                      sway::moveCommand(window, origin, sway::MoveWhen::atEachMap));
        swayRuleOrigin_ = origin;
    }
    if (isVisible()) {
        // After the resize that made sway centre the window again.
        x11::sync();
        sway::request(session_.swaySocket, sway::RUN_COMMAND,
                      sway::moveCommand(window, origin, sway::MoveWhen::now));
    }
}

} // namespace tidepool
