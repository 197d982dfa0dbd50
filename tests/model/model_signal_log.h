// Records every notification of a StatsModel by name, in the order they fire.
#pragma once

#include "model/stats_model.h"

#include <QObject>

#include <string>
#include <vector>

namespace tidepool::test {

class ModelSignalLog : public QObject {
public:
    explicit ModelSignalLog(StatsModel& model);

    // "will" for objectWillChange, "published" for snapshotPublished, otherwise the field's name.
    std::vector<std::string> names;
    // Whether the field already held the new value when its own notification fired.
    std::vector<bool> storedBeforeNotify;

    // The field notifications and "published", without "will".
    std::vector<std::string> fieldNames() const;
};

} // namespace tidepool::test
