// The crab in the status item: its mood's frames on a timer, at rest while it may not move.
#pragma once

#include "shell/crab/crab_frames.h"
#include "shell/platform/screen_lock.h"
#include "shell/platform/session_idle.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>

class QTimer;

namespace tidepool {

class StatusItem;

// Shows the crab on `item`, which must outlive it. The crab steps through its mood's frames at
// the mood's pace while the user lets it animate, the screen is not locked and the user has not
// been idle for [crab] rest_after, and otherwise rests on the mood's first frame.
class Crab : public QObject {
public:
    // Shows the relaxed crab's first frame at once and stays there until start().
    Crab(StatusItem& item, bool animates, QObject* parent = nullptr);
    ~Crab() override;

    // Starts the relaxed crab and follows `screenLock` and `idle` from here.
    void start(std::unique_ptr<ScreenLock> screenLock, std::unique_ptr<SessionIdle> idle,
               std::chrono::minutes restAfter);
    // Starts the frames of `mood` afresh when it differs from the current one.
    void setMood(CrabState mood);
    // [crab] animate.
    void setAnimates(bool animates);
    // [crab] rest_after; zero for never.
    void setRestAfter(std::chrono::minutes restAfter);
    // For good: nothing starts the frames again.
    void stop();

    CrabState mood() const { return mood_; }

private:
    void startMood(CrabState mood);
    // Starts or stops the frames as the setting and the screen lock allow.
    void applyMotion();
    void stepFrame();
    // Asks the session's idle time and rests or moves by the answer.
    void lookAtIdle();
    // Hands `pattern` to the item unless it is the frame shown: a tray host does the same work
    // for a frame that did not change as for one that did.
    void showFrame(const SpritePattern& pattern);

    StatusItem& item_;
    QTimer* timer_;
    QTimer* idleLook_;
    std::unique_ptr<ScreenLock> screenLock_;
    std::unique_ptr<SessionIdle> idle_;
    std::chrono::minutes restAfter_{0};
    bool userIdle_ = false;
    CrabState mood_ = CrabState::relaxed;
    int64_t frameIdx_ = 0;
    const SpritePattern* shown_ = nullptr;
    bool animates_;
    bool started_ = false;
    bool stopped_ = false;
};

} // namespace tidepool
