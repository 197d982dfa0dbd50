// The transcript tree and the rate-limit cache watched from the main loop: a signal when either
// may have changed.
#pragma once

#include "system/change_watch.h"

#include <QObject>
#include <QSocketNotifier>

#include <string>

namespace tidepool {

class ChangeWatcher : public QObject {
    Q_OBJECT
public:
    // Every folder below `projects` (new ones as they appear) and the file `rateCache`.
    ChangeWatcher(const std::string& projects, const std::string& rateCache,
                  QObject* parent = nullptr);

    // False when some folder could not be watched (the system's watch limit): changes there are
    // seen only by the periodic refresh.
    bool complete() const { return watch_.complete(); }

signals:
    void changed();

private:
    ChangeWatch watch_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tidepool
