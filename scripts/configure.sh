#!/usr/bin/env bash
# The CMake configure step of each build the run and test commands make, sourced by both. Every
# option is given explicitly, so a build folder configured by one command is reconfigured in
# full by the other instead of keeping the cached choices of the first.

tidepool_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The program and its two tools, without tests or benchmarks.
configure_release_for_running() {
    cmake -S "$tidepool_source" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEPOOL_WITH_QT=ON \
        -DTIDEPOOL_TESTS=OFF -DTIDEPOOL_BENCH=OFF -DTIDEPOOL_SANITIZE=OFF -DTIDEPOOL_FUZZ=OFF
}

configure_release_for_tests() {
    cmake -S "$tidepool_source" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEPOOL_WITH_QT=ON \
        -DTIDEPOOL_TESTS=ON -DTIDEPOOL_BENCH=ON -DTIDEPOOL_SANITIZE=OFF -DTIDEPOOL_FUZZ=OFF
}

# The sanitizers' reports need line numbers only: line tables (-g1) instead of full debug
# information take an eighth less compile time.
configure_sanitize_for_tests() {
    cmake -S "$tidepool_source" -B "$1" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
        -DTIDEPOOL_WITH_QT=ON -DTIDEPOOL_TESTS=ON -DTIDEPOOL_BENCH=OFF -DTIDEPOOL_SANITIZE=ON \
        -DTIDEPOOL_FUZZ=OFF
}

# The Qt-free core and its two tools under the sanitizers, for a release where the whole
# sanitizer build does not fit the time the test command has.
configure_core_sanitize_for_tests() {
    cmake -S "$tidepool_source" -B "$1" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
        -DTIDEPOOL_WITH_QT=OFF -DTIDEPOOL_TESTS=ON -DTIDEPOOL_BENCH=OFF -DTIDEPOOL_SANITIZE=ON \
        -DTIDEPOOL_FUZZ=OFF
}

# The libFuzzer targets need clang; the compiler is taken when the folder is first configured.
configure_fuzz_for_tests() {
    CC=clang CXX=clang++ cmake -S "$tidepool_source" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTIDEPOOL_WITH_QT=OFF -DTIDEPOOL_TESTS=OFF -DTIDEPOOL_BENCH=OFF -DTIDEPOOL_SANITIZE=OFF \
        -DTIDEPOOL_FUZZ=ON
}
