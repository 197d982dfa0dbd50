#!/usr/bin/env bash
# Installs the usage dashboard for the current user: dashboard/reefcount.py and its package go to
# ~/shoalkit, and the tidepool-snapshot given with --snapshot to ~/.local/bin. An installed
# dashboard file whose content differs (changed by the user) is first kept beside itself as
# <name>.bak-<date>-<time>.
set -euo pipefail

usage="usage: install-dashboard.sh [--snapshot PATH-TO-tidepool-snapshot]"
snapshot=""
while [ $# -gt 0 ]; do
    case "$1" in
        --snapshot) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; snapshot=$2; shift 2 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done

source_dir="$(cd "$(dirname "$0")/.." && pwd)/dashboard"
target_dir="${HOME:?HOME is not set}/shoalkit"
stamp=$(date +%Y%m%d-%H%M%S)

# Copies $1 to $2 with mode $3 unless $2 already holds the same bytes.
install_kept() {
    local from=$1 to=$2 mode=$3
    if [ -e "$to" ] || [ -L "$to" ]; then
        cmp -s "$from" "$to" && return 0
        local backup="$to.bak-$stamp" n=1
        while [ -e "$backup" ] || [ -L "$backup" ]; do
            backup="$to.bak-$stamp-$n"
            n=$((n + 1))
        done
        cp -P -p "$to" "$backup"
        echo "install-dashboard: kept the changed $to as $backup" >&2
    fi
    install -D -m "$mode" "$from" "$to"
}

install_kept "$source_dir/reefcount.py" "$target_dir/reefcount.py" 755
for module in "$source_dir"/tidepool_dashboard/*.py; do
    install_kept "$module" "$target_dir/tidepool_dashboard/$(basename "$module")" 644
done

if [ -n "$snapshot" ]; then
    install -D -m 755 "$snapshot" "$HOME/.local/bin/tidepool-snapshot"
fi
