// A stand-in for the usage loader that counts its calls.
#include "counting_loader.h"

namespace tidepool::test {

// Lends out callables that share one mutex-guarded state with this object, so a test can count
// calls, swap the result and hold calls waiting on other threads. The shared ownership keeps the
// state alive for a callable that outlasts this object.
CountingLoader::CountingLoader() : state_(std::make_shared<State>()) {}

CountingLoader::~CountingLoader() {
    setOpen(true);
}

StatsModel::Loader CountingLoader::loader() const {
    return [state = state_](const UsageSources&, const CancelToken&) {
        std::unique_lock lock(state->mutex);
        ++state->calls;
        // The call is counted before it waits, so calls() includes held ones; a snapshot set
        // during the wait is returned.
        state->opened.wait(lock, [&] { return state->open; });
        return state->snapshot;
    };
}

void CountingLoader::setSnapshot(UsageData snapshot) {
    std::lock_guard lock(state_->mutex);
    state_->snapshot = std::move(snapshot);
}

void CountingLoader::setOpen(bool open) {
    {
        std::lock_guard lock(state_->mutex);
        state_->open = open;
    }
    state_->opened.notify_all();
}

int CountingLoader::calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

} // namespace tidepool::test
