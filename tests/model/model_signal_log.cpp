// ModelSignalLog: one connection per notification.
#include "model_signal_log.h"

namespace tidepool::test {

ModelSignalLog::ModelSignalLog(StatsModel& model) {
    connect(&model, &StatsModel::objectWillChange, this, [this] { names.push_back("will"); });
    connect(&model, &StatsModel::fraction5hChanged, this, [this, &model](double value) {
        names.push_back("pct5h");
        storedBeforeNotify.push_back(model.fraction5h() == value);
    });
    connect(&model, &StatsModel::fraction7dChanged, this, [this, &model](double value) {
        names.push_back("pct7d");
        storedBeforeNotify.push_back(model.fraction7d() == value);
    });
    connect(&model, &StatsModel::w5hChanged, this, [this] { names.push_back("w5h"); });
    connect(&model, &StatsModel::w7dChanged, this, [this] { names.push_back("w7d"); });
    connect(&model, &StatsModel::isAPISourceChanged, this, [this, &model](bool value) {
        names.push_back("isAPISource");
        storedBeforeNotify.push_back(model.isAPISource() == value);
    });
    connect(&model, &StatsModel::updatedAtChanged, this, [this] { names.push_back("updatedAt"); });
    connect(&model, &StatsModel::isLoadingChanged, this, [this, &model](bool value) {
        names.push_back("isLoading");
        storedBeforeNotify.push_back(model.isLoading() == value);
    });
    connect(&model, &StatsModel::snapshotPublished, this, [this] { names.push_back("published"); });
}

std::vector<std::string> ModelSignalLog::fieldNames() const {
    std::vector<std::string> fields;
    for (const std::string& name : names) {
        if (name != "will") {
            fields.push_back(name);
        }
    }
    return fields;
}

} // namespace tidepool::test
