// GatedLoader: a condition variable per test, keyed by the order calls start in.
#include "gated_loader.h"

#include "event_wait.h"

#include <utility>

namespace tidepool::test {

// Hands out a loader whose calls sleep on one condition variable until a snapshot carrying their
// number is stored or the gate closes. The calls and this object share one State, guarded by its
// mutex; a loader holds its own reference, so a call can still wake and finish after the gate is
// destroyed. Snapshots are looked up by call number, so releases may come in any order.
GatedLoader::GatedLoader() : state_(std::make_shared<State>()) {}

GatedLoader::~GatedLoader() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    state_->released.notify_all();
}

StatsModel::Loader GatedLoader::loader() const {
    return [state = state_](const UsageSources&, const CancelToken& cancel) {
        std::unique_lock lock(state->mutex);
        // The number is taken under the lock, so no two calls share one, and threads[n] is the
        // thread of call n.
        const int call = state->started++;
        state->threads.push_back(std::this_thread::get_id());
        // The predicate is tested before sleeping, so a snapshot released before its call started
        // is not missed.
        state->released.wait(lock, [&] { return state->closing || state->snapshots.count(call); });
        UsageData snapshot;
        if (const auto found = state->snapshots.find(call); found != state->snapshots.end()) {
            snapshot = std::move(found->second);
        }
        state->cancelledAtReturn.push_back(cancel.isCancelled());
        ++state->finished;
        return snapshot;
    };
}

void GatedLoader::release(int call, UsageData snapshot) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->snapshots.insert_or_assign(call, std::move(snapshot));
    }
    // Waiting calls share this condition, so all are woken and those with other numbers go back to
    // sleep.
    state_->released.notify_all();
}

int GatedLoader::callsStarted() const {
    const std::lock_guard lock(state_->mutex);
    return state_->started;
}

int GatedLoader::callsFinished() const {
    const std::lock_guard lock(state_->mutex);
    return state_->finished;
}

bool GatedLoader::waitForCallsStarted(int count) const {
    return waitUntil([&] { return callsStarted() >= count; });
}

std::vector<bool> GatedLoader::cancelledAtReturn() const {
    const std::lock_guard lock(state_->mutex);
    return state_->cancelledAtReturn;
}

std::vector<std::thread::id> GatedLoader::callThreads() const {
    const std::lock_guard lock(state_->mutex);
    return state_->threads;
}

} // namespace tidepool::test
