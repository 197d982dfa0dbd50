#!/usr/bin/env bash
# Runs the test command's tiers on Debian 13 ("trixie"), in a root of its own: made once with
# debootstrap from the Debian mirror that this machine's apt sources name, and kept in
# $TIDEPOOL_TRIXIE_CACHE (/var/cache/tidepool by default) for the next run, with its compiler
# cache. Each run clones the checkout's HEAD into the root afresh, so changes that are not
# committed are not tested. The arguments are the tiers to run there (by default all of them);
# --prepare alone makes the root and installs what the tests need there, and runs no tier, so that
# the test command can do that beside its other tiers. Needs root: debootstrap, the mounts and
# chroot.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$(pwd)

if [ "$(id -u)" -ne 0 ]; then
    echo "test-on-trixie: run it as root (debootstrap, mount, chroot)" >&2
    exit 1
fi
for tool in debootstrap unshare chroot flock git; do
    command -v "$tool" >/dev/null || { echo "test-on-trixie: needs $tool" >&2; exit 1; }
done

prepare=false
[ "${1-}" != --prepare ] || { prepare=true; shift; }

cache=${TIDEPOOL_TRIXIE_CACHE:-/var/cache/tidepool}
root=$cache/trixie
mkdir -p "$cache"
# One run at a time uses the root.
exec 9>"$cache/trixie.lock"
flock 9

# The URI of the Debian archive that this machine's apt sources name for its own release, in
# one-line (sources.list) or deb822 (.sources) form.
machine_mirror() {
    local release
    release=$(. /etc/os-release && echo "${VERSION_CODENAME-}")
    {
        cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            awk -v release="$release" '
                $1 == "deb" {
                    i = 2
                    if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                    if ($(i + 1) == release) print $i
                }'
        cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
            awk -v release="$release" '
                BEGIN { RS = ""; FS = "\n" }
                {
                    types = uris = suites = ""; enabled = "yes"
                    for (n = 1; n <= NF; n++) {
                        split($n, kv, ":[ \t]*")
                        key = tolower(kv[1]); value = substr($n, length(kv[1]) + 2)
                        sub(/^[ \t]+/, "", value)
                        if (key == "types") types = value
                        else if (key == "uris") uris = value
                        else if (key == "suites") suites = value
                        else if (key == "enabled") enabled = tolower(value)
                    }
                    if (enabled != "no" && (" " types " ") ~ / deb / &&
                        (" " suites " ") ~ (" " release " ")) {
                        split(uris, list, /[ \t]+/); print list[1]
                    }
                }'
    } | grep -m1 -E '^https?://'
}

# Runs a command with its own mount and process namespaces, so that its mounts and every process
# it leaves behind end with it, whichever way it ends.
isolated() {
    unshare --mount --propagation private --pid --fork --kill-child "$@"
}

if [ ! -e "$root/.tidepool-root" ]; then
    mirror=$(machine_mirror) || {
        echo "test-on-trixie: no Debian mirror in /etc/apt/sources.list or sources.list.d" >&2
        exit 1
    }
    echo "test-on-trixie: making the root in $root from $mirror"
    rm -rf "$root"
    isolated debootstrap --variant=minbase trixie "$root" "$mirror"
    touch "$root/.tidepool-root"
fi

cp /etc/resolv.conf "$root/etc/resolv.conf"
rm -rf "$root/srv/tidepool"
revision=$(git -c safe.directory="$checkout" rev-parse HEAD)
git -c safe.directory="$checkout" clone --quiet --no-checkout "$checkout" "$root/srv/tidepool"
git -C "$root/srv/tidepool" checkout --quiet --detach "$revision"
if $prepare; then
    echo "test-on-trixie: installing the tests' packages in the root"
    mode=prepare
else
    echo "test-on-trixie: testing $revision on Debian 13"
    mode=run
fi

# Inside the root: ccache, whose cache the root keeps from run to run, and then the test command,
# or where only the root was asked for, the tests' packages.
inside='
    set -e
    if ! command -v ccache >/dev/null; then
        apt-get update -q
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ccache
    fi
    export CCACHE_DIR=/var/cache/ccache CMAKE_C_COMPILER_LAUNCHER=ccache \
        CMAKE_CXX_COMPILER_LAUNCHER=ccache
    cd /srv/tidepool
    [ "$1" = run ] || exec bash scripts/install-deps.sh --tests
    shift
    exec bash scripts/test.sh "$@"
'
# Xvfb, the D-Bus daemons and chromium need /proc, /sys, /dev with /dev/pts and a /dev/shm.
# shellcheck disable=SC2016 # expanded by the inner shell
isolated --mount-proc="$root/proc" bash -c '
    root=$1 inside=$2
    shift 2
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
    mount -t sysfs sysfs "$root/sys"
    exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "$inside" test.sh "$@"
' isolate "$root" "$inside" "$mode" "$@"
