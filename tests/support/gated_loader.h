// A stand-in for loadUsage whose calls each block until the test hands them their snapshot.
#pragma once

#include "model/stats_model.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tidepool::test {

class GatedLoader {
public:
    GatedLoader();
    // Lets every call still waiting return an empty snapshot.
    ~GatedLoader();

    StatsModel::Loader loader() const;

    // Call number `call` (from 0, in order of starting) returns `snapshot`. Loads queued at the
    // same time may start in either order, so a test that numbers them waits for each to start
    // (waitForCallsStarted) before queueing the next.
    void release(int call, UsageData snapshot);
    int callsStarted() const;
    // Runs the event loop until `count` calls have started; whether they did in time.
    bool waitForCallsStarted(int count) const;
    int callsFinished() const;
    // Whether each finished call's cancel token was raised when it returned, in finishing order.
    std::vector<bool> cancelledAtReturn() const;
    std::vector<std::thread::id> callThreads() const;

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable released;
        std::map<int, UsageData> snapshots;
        bool closing = false;
        int started = 0;
        int finished = 0;
        std::vector<std::thread::id> threads;
        std::vector<bool> cancelledAtReturn;
    };
    std::shared_ptr<State> state_;
};

} // namespace tidepool::test
