// Ends the application while a refresh is loading; exits 0 only if teardown waited for the load
// and nothing it left behind touched a destroyed object.
#include "model/stats_model.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Set once the event loop has ended, before anything is torn down.
struct LoopEnded {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
};

tidepool::StatsModel::Loader loaderStillRunningAtExit(LoopEnded& loop, const std::string& marker) {
    return [&loop, marker](const tidepool::UsageSources&, const tidepool::CancelToken&) {
        // The application quits once the load runs: a load the model cancels before it starts
        // never runs at all.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
        // Stands for a long scan: it ends only after the application has left its event loop.
        std::unique_lock lock(loop.mutex);
        if (loop.changed.wait_for(lock, std::chrono::seconds(60), [&] { return loop.ended; })) {
            std::ofstream(marker) << "loaded\n";
        }
        return tidepool::UsageData{};
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const std::string marker = argv[1];
    const std::string owner = argv[2]; // "application": the model is the application's child
    std::filesystem::remove(marker);
    LoopEnded loop;
    {
        QCoreApplication app(argc, argv);
        std::unique_ptr<tidepool::StatsModel> ownModel;
        if (owner == "application") {
            new tidepool::StatsModel(loaderStillRunningAtExit(loop, marker), &app);
        } else {
            ownModel =
                std::make_unique<tidepool::StatsModel>(loaderStillRunningAtExit(loop, marker));
        }
        app.exec();
        {
            const std::lock_guard lock(loop.mutex);
            loop.ended = true;
        }
        loop.changed.notify_all();
    }
    return std::filesystem::exists(marker) ? 0 : 1;
}
