// Ends the application while a refresh is loading; exits 0 only if teardown waited for the load
// and nothing it left behind touched a destroyed object.
#include "model/stats_model.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

tidepool::StatsModel::Loader slowLoaderMarking(const std::string& marker) {
    return [marker] {
        // Stands for a long scan that is still running when the application ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream(marker) << "loaded\n";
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
    {
        QCoreApplication app(argc, argv);
        std::unique_ptr<tidepool::StatsModel> ownModel;
        if (owner == "application") {
            new tidepool::StatsModel(slowLoaderMarking(marker), &app);
        } else {
            ownModel = std::make_unique<tidepool::StatsModel>(slowLoaderMarking(marker));
        }
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
    }
    return std::filesystem::exists(marker) ? 0 : 1;
}
