#!/usr/bin/env bash
# Installs the Debian 12 packages that building and running Tidepool need; with --package, also
# what building its Debian package needs; with --tests, also what its tests, fuzzing runs and
# benchmarks need; with --desktops, the Wayland desktops that tests/desktops/wayland_hosts.py
# runs Tidepool on.
set -euo pipefail

run_packages=(
    build-essential cmake pkg-config
    qt6-base-dev libsimdjson-dev
    python3
    fonts-ipafont-gothic fonts-dejavu-core
)
# CPack's Debian generator reads the programs' libraries with dpkg-shlibdeps and file.
package_packages=(dpkg-dev file)
test_packages=(
    git
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    chromium
    xvfb dbus-daemon trayer xdotool x11-utils imagemagick xcompmgr libxcb1-dev
    dbus-bin libglib2.0-bin x11-apps haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
    vala-panel vala-sntray-plugin tesseract-ocr tesseract-ocr-eng dunst
    desktop-file-utils systemd dpkg-dev file locales lintian
    gnome-shell gnome-shell-extension-appindicator xfce4-panel xfwm4 xfconf
)
# sway with waybar, KWin with Plasma's shell, GNOME Shell, each with its XWayland, and Qt's
# Wayland plugins (Qt 6 for Tidepool, Qt 5 for Plasma); KWin's X11 build for the Plasma session
# of the tray host benchmarks.
desktop_packages=(
    xvfb dbus-daemon dbus-bin libglib2.0-bin xdotool x11-utils imagemagick
    xwayland qt6-wayland qtwayland5 sway waybar
    gnome-shell gnome-shell-extension-appindicator
    kwin-wayland kwin-x11 plasma-workspace plasma-desktop kded5 kactivitymanagerd
)

case "${1-}" in
    "") packages=("${run_packages[@]}") ;;
    --package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
    --tests) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    --desktops) packages=("${run_packages[@]}" "${desktop_packages[@]}") ;;
    *) echo "usage: $0 [--package | --tests | --desktops]" >&2; exit 2 ;;
esac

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
# Through env, as sudo would drop the variable from the environment.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=900 "${missing[@]}"
