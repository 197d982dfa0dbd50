// A stand-in for the usage loader that counts its calls and can hold them until released.
#pragma once

#include "model/stats_model.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tidepool::test {

class CountingLoader {
public:
    CountingLoader();
    // Opens the gate so that no call is left waiting.
    ~CountingLoader();

    StatsModel::Loader loader() const;

    // What every call returns from now on.
    void setSnapshot(UsageData snapshot);
    // While closed, calls wait; opening lets the waiting ones and all later ones return.
    void setOpen(bool open);
    int calls() const;

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable opened;
        UsageData snapshot;
        bool open = true;
        int calls = 0;
    };
    std::shared_ptr<State> state_;
};

} // namespace tidepool::test
