// WaylandIdleMonitor: the conversation's bytes over a local socket, bounded at its start.
#include "shell/platform/wayland_idle_monitor.h"

#include <QLocalSocket>
#include <QTimer>

#include <string_view>
#include <unistd.h>
#include <utility>

namespace tidepool {

// Nothing connects yet: the timer is only prepared, and connectOnce starts it with the first ask.
WaylandIdleMonitor::WaylandIdleMonitor(WaylandEndpoint endpoint, QObject* parent)
    : QObject(parent), endpoint_(std::move(endpoint)), settleBound_(new QTimer(this)) {
    settleBound_->setSingleShot(true);
    connect(settleBound_, &QTimer::timeout, this, &WaylandIdleMonitor::failConversation);
}

WaylandIdleMonitor::~WaylandIdleMonitor() {
    // A connection handed over and never used is still ours to close.
    if (endpoint_.socketDescriptor >= 0) {
        ::close(endpoint_.socketDescriptor);
    }
}

void WaylandIdleMonitor::ask(Answer answer) {
    // Queued before connecting, because connectOnce can fail at once and then answers the whole
    // queue itself; the call to answerWaiting below then finds it empty.
    waiting_.push_back(std::move(answer));
    connectOnce();
    answerWaiting();
}

void WaylandIdleMonitor::connectOnce() {
    // There is one attempt in this object's life. After a failure socket_ is null again, but the
    // stage is no longer listing, so later asks get nothing at once instead of reconnecting.
    if (socket_ != nullptr || conversation_.stage() != WaylandIdleConversation::Stage::listing) {
        return;
    }
    socket_ = new QLocalSocket(this);
    connect(socket_, &QLocalSocket::readyRead, this, &WaylandIdleMonitor::readCompositor);
    connect(socket_, &QLocalSocket::errorOccurred, this, &WaylandIdleMonitor::failConversation);
    connect(socket_, &QLocalSocket::disconnected, this, &WaylandIdleMonitor::failConversation);
    const std::string opening = WaylandIdleConversation::opening();
    // Requests can be written only once the connection stands. The lambda holds its own copy of
    // `opening`, as it may run after this function has returned.
    connect(socket_, &QLocalSocket::connected, this,
            [this, opening] { socket_->write(opening.data(), std::ssize(opening)); });
    // Covers everything from connecting to the end of the binding stage; if it runs out first, the
    // conversation fails and the waiting asks get nothing.
    settleBound_->start(SETTLE_BOUND);
    if (endpoint_.socketDescriptor >= 0) {
        // Sets the member to -1 as the descriptor is taken, so that the destructor does not close
        // it a second time.
        const int descriptor = std::exchange(endpoint_.socketDescriptor, -1);
        if (!socket_->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            failConversation();
            return;
        }
        // The descriptor handed over is already connected, so the opening is written here and not
        // on a signal.
        socket_->write(opening.data(), std::ssize(opening));
    } else if (endpoint_.socketPath.isEmpty()) {
        failConversation();
    } else {
        socket_->connectToServer(endpoint_.socketPath);
    }
}

void WaylandIdleMonitor::readCompositor() {
    const QByteArray bytes = socket_->readAll();
    // A read may end in the middle of a message; the conversation keeps the remainder for the next
    // call.
    const std::string requests = conversation_.receive(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
        WaylandIdleConversation::Clock::now());
    if (conversation_.stage() == WaylandIdleConversation::Stage::failed) {
        failConversation();
        return;
    }
    if (!requests.empty()) {
        socket_->write(requests.data(), std::ssize(requests));
    }
    answerWaiting();
}

void WaylandIdleMonitor::failConversation() {
    // Reached from the timer, the socket's signals, a failed receive or a failed start; repeating
    // it does no harm, as the stage stays failed and socket_ is null by then.
    conversation_.fail();
    if (socket_ != nullptr) {
        // Called from the socket's own signals: it goes once they return.
        socket_->disconnect(this);
        // Comes after disconnecting, since abort() can emit disconnected, which would enter this
        // function again.
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    answerWaiting();
}

void WaylandIdleMonitor::answerWaiting() {
    const WaylandIdleConversation::Stage stage = conversation_.stage();
    // Until the conversation is watching or failed, the asks stay queued; readCompositor and
    // failConversation come back here.
    if (stage == WaylandIdleConversation::Stage::listing ||
        stage == WaylandIdleConversation::Stage::binding) {
        return;
    }
    settleBound_->stop();
    const std::optional<std::chrono::milliseconds> idle =
        conversation_.idleTime(WaylandIdleConversation::Clock::now());
    // The queue is emptied before the first answer runs, so an answer that calls ask() again adds
    // to a new list and not to the one being walked.
    for (Answer& answer : std::exchange(waiting_, {})) {
        answer(idle);
    }
}

} // namespace tidepool
