// The watch on a QSocketNotifier: the inotify descriptor read as the main loop finds it ready.
#include "model/change_watcher.h"

namespace tidepool {

ChangeWatcher::ChangeWatcher(const std::string& projects, const std::string& rateCache,
                             QObject* parent)
    : QObject(parent) {
    watch_.watchTree(projects, "jsonl");
    watch_.watchFile(rateCache);
    if (watch_.descriptor() < 0) {
        return;
    }
    notifier_ = new QSocketNotifier(watch_.descriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (watch_.changed()) {
            emit changed();
        }
    });
}

} // namespace tidepool
