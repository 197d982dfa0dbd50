#!/usr/bin/env bash
# Installs what the tests need, builds Tidepool three ways and runs every test:
# a release build, an AddressSanitizer + UndefinedBehaviorSanitizer build, and bounded
# libFuzzer runs. Each tier is configured in full whatever configured its folder before, and a
# tier that finds no test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh

bash scripts/install-deps.sh --tests
jobs=$(nproc)

configure_release_for_tests build/release
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"

configure_sanitize_for_tests build/sanitize
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure --no-tests=error -j "$jobs"

configure_fuzz_for_tests build/fuzz
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure --no-tests=error
