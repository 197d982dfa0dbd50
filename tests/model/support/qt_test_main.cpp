// Test entry for tests that need a QCoreApplication and its event loop.
#include "event_loop/background_task.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Some tests hold several background loads blocked at once, whatever the machine's core count.
    tidepool::backgroundTaskPool().setMaxThreadCount(16);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
