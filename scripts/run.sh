#!/usr/bin/env bash
# Installs what Tidepool needs, builds it and starts it for the current user.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh

bash scripts/install-deps.sh
configure_release_for_running build/release
cmake --build build/release -j "$(nproc)"
bash scripts/install-dashboard.sh --snapshot build/release/tools/snapshot/tidepool-snapshot
exec build/release/src/shell/tidepool
