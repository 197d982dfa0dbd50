// The crab in the status item: its mood's frames on a timer, at rest while it may not move.
#pragma once

#include "shell/crab/crab_frames.h"
#include "shell/platform/screen_lock.h"

#include <QObject>

#include <cstdint>
#include <memory>

class QTimer;

namespace tidepool {

class StatusItem;

// Shows the crab on `item`, which must outlive it. The crab steps through its mood's frames at
// the mood's pace while the user lets it animate and the screen is not locked, and otherwise
// rests on the mood's first frame.
class Crab : public QObject {
public:
    // Shows the relaxed crab's first frame at once and stays there until start().
    Crab(StatusItem& item, bool animates, QObject* parent = nullptr);
    ~Crab() override;

    // Starts the relaxed crab and follows `screenLock` from here.
    void start(std::unique_ptr<ScreenLock> screenLock);
    // Starts the frames of `mood` afresh when it differs from the current one.
    void setMood(CrabState mood);
    // [crab] animate.
    void setAnimates(bool animates);
    // For good: nothing starts the frames again.
    void stop();

    CrabState mood() const { return mood_; }

private:
    void startMood(CrabState mood);
    // Starts or stops the frames as the setting and the screen lock allow.
    void applyMotion();
    void stepFrame();
    void showFrame(const SpritePattern& pattern);

    StatusItem& item_;
    QTimer* timer_;
    std::unique_ptr<ScreenLock> screenLock_;
    CrabState mood_ = CrabState::relaxed;
    int64_t frameIdx_ = 0;
    bool animates_;
    bool started_ = false;
    bool stopped_ = false;
};

} // namespace tidepool
