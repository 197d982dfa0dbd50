#!/usr/bin/env bash
# Installs what Tidepool needs, builds it and starts it for the current user.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEPOOL_TESTS=OFF -DTIDEPOOL_BENCH=OFF
cmake --build build/release -j "$(nproc)"
bash scripts/install-dashboard.sh --snapshot build/release/tools/snapshot/tidepool-snapshot
exec build/release/src/shell/tidepool
