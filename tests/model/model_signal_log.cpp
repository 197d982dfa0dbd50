// ModelSignalLog: one connection per announcement.
#include "model_signal_log.h"

namespace tidepool::test {

// Connects both signals with this log as context, so the connections end with it; each handler
// reads the model during the announcement, so a flag changed too late is recorded as false.
ModelSignalLog::ModelSignalLog(StatsModel& model) {
    connect(&model, &StatsModel::loadingStarted, this, [this, &model] {
        names.push_back("loading");
        loadingAsAnnounced.push_back(model.isLoading());
    });
    connect(&model, &StatsModel::snapshotPublished, this, [this, &model] {
        names.push_back("published");
        loadingAsAnnounced.push_back(!model.isLoading());
    });
}

} // namespace tidepool::test
