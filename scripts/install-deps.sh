#!/usr/bin/env bash
# Installs the Debian 12 or 13 packages that building and running Tidepool need; with --package,
# also what building its Debian package needs; with --tests, also what its tests, fuzzing runs
# and benchmarks need; with --desktops, the Wayland desktops that tests/desktops/wayland_hosts.py
# runs Tidepool on. With --left-out, installs nothing and names the packages of the test hosts
# that this release's archive lacks, one a line.
set -euo pipefail

run_packages=(
    build-essential cmake pkg-config
    qt6-base-dev libsimdjson-dev libxcb-screensaver0-dev
    python3
    fonts-ipafont-gothic fonts-dejavu-core
)
# CPack's Debian generator reads the programs' libraries with dpkg-shlibdeps and file.
package_packages=(dpkg-dev file)
test_packages=(
    git
    libgtest-dev libgmock-dev libbenchmark-dev
    clang clang-format
    chromium
    xvfb dbus-daemon trayer xdotool x11-utils imagemagick xcompmgr libxcb1-dev
    dbus-bin libglib2.0-bin x11-apps haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
    tesseract-ocr tesseract-ocr-eng dunst
    desktop-file-utils systemd dpkg-dev file locales lintian
    gnome-shell gnome-shell-extension-appindicator xfce4-panel xfwm4 xfconf
)
# Tray hosts of the tests that a release may lack, each "its name:its packages": where the archive
# does not offer all of a host's packages, the host is left out and its test does not run.
optional_hosts=("vala-panel's SNTray applet:vala-panel vala-sntray-plugin")
# sway with waybar, KWin with Plasma's shell, GNOME Shell, each with its XWayland, and Qt's
# Wayland plugins (Qt 6 for Tidepool, Qt 5 for Plasma); KWin's X11 build for the Plasma session
# of the tray host benchmarks.
desktop_packages=(
    xvfb dbus-daemon dbus-bin libglib2.0-bin xdotool x11-utils imagemagick
    xwayland qt6-wayland qtwayland5 sway waybar
    gnome-shell gnome-shell-extension-appindicator
    kwin-wayland kwin-x11 plasma-workspace plasma-desktop kded5 kactivitymanagerd
)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
lists_updated=false
update_lists() {
    if ! $lists_updated; then
        "${as_root[@]}" apt-get update -q
        lists_updated=true
    fi
}

# grep reads all its input: with -q it would stop early, and pipefail take the writer's SIGPIPE.
installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep 'install ok installed' >/dev/null
}

# Whether the package lists name the archive's packages at all: a fresh root has none yet.
lists_known() {
    [ -n "$(apt-cache madison dpkg 2>/dev/null)" ]
}

offered() {
    apt-cache policy "$1" 2>/dev/null | grep '^  Candidate: [^(]' >/dev/null
}

# The sanitizers' runtime of the clang that is installed, or else of the one the archive offers:
# its package carries clang's major version in its name.
clang_runtime() {
    local version
    if installed clang; then
        version=$(clang -dumpversion)
    else
        version=$(apt-cache show --no-all-versions clang 2>/dev/null |
            sed -n 's/^Depends: clang-\([0-9][0-9]*\).*/\1/p')
    fi
    [ -n "$version" ] || { echo "install-deps: the archive offers no clang" >&2; return 1; }
    echo "libclang-rt-${version%%.*}-dev"
}

# The optional hosts' packages to install, into host_packages; the lacking ones into lacking.
choose_hosts() {
    host_packages=()
    lacking=()
    local host package
    for host in "${optional_hosts[@]}"; do
        local name=${host%%:*} absent=()
        for package in ${host#*:}; do
            installed "$package" || offered "$package" || absent+=("$package")
        done
        if [ ${#absent[@]} -eq 0 ]; then
            # shellcheck disable=SC2206 # the packages are words
            host_packages+=(${host#*:})
        else
            lacking+=("${absent[@]}")
            [ "$mode" = --left-out ] ||
                echo "install-deps: $name (${absent[*]}) is not in this release's archive;" \
                    "left out, and its test does not run"
        fi
    done
}

mode=${1-}
case "$mode" in
    "") packages=("${run_packages[@]}") ;;
    --package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
    --tests) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    --left-out) packages=() ;;
    --desktops) packages=("${run_packages[@]}" "${desktop_packages[@]}") ;;
    *) echo "usage: $0 [--package | --tests | --desktops | --left-out]" >&2; exit 2 ;;
esac

if [ "$mode" = --left-out ]; then
    # Without package lists nothing is known to be lacking.
    lists_known || exit 0
    choose_hosts
    [ ${#lacking[@]} -eq 0 ] || printf '%s\n' "${lacking[@]}"
    exit 0
fi

if [ "$mode" = --tests ]; then
    lists_known || update_lists
    runtime=$(clang_runtime)
    packages+=("$runtime")
    choose_hosts
    packages+=("${host_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

update_lists
# Through env, as sudo would drop the variable from the environment.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=900 "${missing[@]}"
