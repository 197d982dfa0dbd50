#!/usr/bin/env bash
# Builds the Debian package from this checkout into build/package and installs it with apt-get,
# through sudo when not run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh
[ $# -eq 0 ] || { echo "usage: install-package.sh" >&2; exit 2; }

bash scripts/install-deps.sh --package
configure_release_for_running build/release
cmake --build build/release -j "$(nproc)"
rm -f build/package/*.deb
cpack -G DEB --config build/release/CPackConfig.cmake -B build/package
package=$(ls build/package/*.deb)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "./$package"
echo "install-package: installed $package; Tidepool starts with the next graphical login, or now with tidepool &"
