// The test entry of every Qt test: GoogleTest inside a QCoreApplication, or a QApplication for
// the tests of widgets (built with TIDEPOOL_TEST_WIDGETS).
#include "event_loop/background_task.h"

#ifdef TIDEPOOL_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QThreadPool>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display, and CTest lists them outside the test environment.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
#ifdef TIDEPOOL_TEST_WIDGETS
    QApplication app(argc, argv);
    // A test that closes its last window has not ended the program.
    QApplication::setQuitOnLastWindowClosed(false);
#else
    QCoreApplication app(argc, argv);
#endif
    // Some tests hold several background loads blocked at once, whatever the machine's core count.
    tidepool::backgroundTaskPool().setMaxThreadCount(16);
    return RUN_ALL_TESTS();
}
