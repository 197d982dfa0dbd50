// The crab's frame timer, its mood and its rest.
#include "shell/crab/crab.h"

#include "shell/crab/crab_motion.h"
#include "shell/crab/crab_qimage.h"
#include "shell/status_item.h"

#include <QTimer>

#include <chrono>

namespace tidepool {

// Animates the crab with two timers: timer_ steps the frames and idleLook_ schedules the next
// question about the user's idle time. Nothing moves before start(); from then on mood, setting,
// screen lock and idleness are weighed together in applyMotion(), the one place that starts the
// frame timer. Images reach the item through showFrame() alone. Once stop() has set stopped_,
// neither timer is started again.
Crab::Crab(StatusItem& item, bool animates, QObject* parent)
    : QObject(parent), item_(item), timer_(new QTimer(this)), idleLook_(new QTimer(this)),
      animates_(animates) {
    // Named for the tests that watch it.
    timer_->setObjectName(QStringLiteral("crabFrames"));
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &Crab::stepFrame);
    idleLook_->setSingleShot(true);
    connect(idleLook_, &QTimer::timeout, this, &Crab::lookAtIdle);
    showFrame(crabRelaxedFrames[0]);
}

Crab::~Crab() = default;

void Crab::start(std::unique_ptr<ScreenLock> screenLock, std::unique_ptr<SessionIdle> idle,
                 std::chrono::minutes restAfter) {
    screenLock_ = std::move(screenLock);
    if (screenLock_ != nullptr) {
        connect(screenLock_.get(), &ScreenLock::lockedChanged, this, &Crab::applyMotion);
    }
    idle_ = std::move(idle);
    restAfter_ = restAfter;
    // Set before startMood(), whose applyMotion() does nothing until it is true.
    started_ = true;
    startMood(CrabState::relaxed);
    lookAtIdle();
}

void Crab::setMood(CrabState mood) {
    if (mood != mood_) {
        startMood(mood);
    }
}

void Crab::setAnimates(bool animates) {
    animates_ = animates;
    applyMotion();
}

void Crab::setRestAfter(std::chrono::minutes restAfter) {
    restAfter_ = restAfter;
    if (started_) {
        lookAtIdle();
    }
}

void Crab::stop() {
    stopped_ = true;
    timer_->stop();
    idleLook_->stop();
}

void Crab::lookAtIdle() {
    // Cancels the look already scheduled, so that one asked for early, as by setRestAfter(), does
    // not run beside it.
    idleLook_->stop();
    if (stopped_ || idle_ == nullptr) {
        return;
    }
    const auto follow = [this](std::optional<std::chrono::milliseconds> idleTime) {
        const IdleLook look = idleLookFor(restAfter_, idleTime);
        // The answer may arrive after stop(), and must not start a timer then.
        if (stopped_) {
            return;
        }
        userIdle_ = look.idle;
        applyMotion();
        if (look.next) {
            idleLook_->start(*look.next);
        }
    };
    // Zero means never rest, so the session need not be asked.
    if (restAfter_ <= std::chrono::minutes::zero()) {
        follow(std::nullopt);
        return;
    }
    idle_->ask(follow);
}

void Crab::startMood(CrabState mood) {
    mood_ = mood;
    frameIdx_ = 0;
    showFrame(crabFramesFor(mood)[0]);
    // Restarting puts the first step of the new mood one of its intervals away.
    timer_->stop();
    applyMotion();
}

void Crab::applyMotion() {
    if (stopped_ || !started_) {
        return;
    }
    const bool locked = screenLock_ != nullptr && screenLock_->isLocked();
    const CrabMotion motion = crabMotionFor(animates_, locked || userIdle_, frameIdx_);
    if (motion.showFirstFrame) {
        frameIdx_ = 0;
        showFrame(crabFramesFor(mood_)[0]);
    }
    if (!motion.timerRuns) {
        timer_->stop();
    } else if (!timer_->isActive()) {
        // Reached only while the timer is stopped; restarting a running one would put off its next
        // step. An interval of 0.15 s becomes 150 ms.
        timer_->start(std::chrono::round<std::chrono::milliseconds>(
            std::chrono::duration<double>(crabFrameInterval(mood_))));
    }
}

void Crab::stepFrame() {
    const SpriteFrames& frames = crabFramesFor(mood_);
    frameIdx_ = nextFrameIndex(frameIdx_, frames.size());
    showFrame(frames[static_cast<size_t>(frameIdx_)]);
}

void Crab::showFrame(const SpritePattern& pattern) {
    // Compares addresses, not contents, which works because the frames lie in tables that last as
    // long as the program.
    if (&pattern == shown_) {
        return;
    }
    shown_ = &pattern;
    item_.setImage(crabQImage(pattern, item_.imageScale()));
}

} // namespace tidepool
