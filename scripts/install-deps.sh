#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tidepool need.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    qt6-base-dev libsimdjson-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    python3
    chromium
    fonts-ipafont-gothic
    fonts-dejavu-core
    xvfb dbus-daemon trayer xdotool x11-utils imagemagick xcompmgr libxcb1-dev
    dbus-bin libglib2.0-bin x11-apps haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
    vala-panel vala-sntray-plugin tesseract-ocr tesseract-ocr-eng
    desktop-file-utils systemd dpkg-dev file
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
