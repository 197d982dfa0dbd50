// Records a StatsModel's announcements by name, in the order they come.
#pragma once

#include "model/stats_model.h"

#include <QObject>

#include <string>
#include <vector>

namespace tidepool::test {

class ModelSignalLog : public QObject {
public:
    explicit ModelSignalLog(StatsModel& model);

    // "loading" for loadingStarted, "published" for snapshotPublished.
    std::vector<std::string> names;
    // Whether isLoading already held what the announcement says when it came.
    std::vector<bool> loadingAsAnnounced;
};

} // namespace tidepool::test
