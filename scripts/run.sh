#!/usr/bin/env bash
# Installs what Tidepool needs, builds it, installs it for the current user and starts it in the
# foreground of this terminal. --autostart also sets up the autostart entry; without either
# flag the question is asked when standard input is a terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh

usage="usage: run.sh [--autostart | --no-autostart]"
autostart=ask
case "${1-}" in
    "") ;;
    --autostart) autostart=yes ;;
    --no-autostart) autostart=no ;;
    *) echo "$usage" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "$usage" >&2; exit 2; }

bin="$HOME/.local/bin"
entry="${XDG_CONFIG_HOME:-}"
case "$entry" in /*) ;; *) entry="$HOME/.config" ;; esac
entry="$entry/autostart/com.reefcount.menubar.kelp.desktop"
# Asked before the build, which takes minutes, so that the question does not wait at its end.
if [ "$autostart" = ask ]; then
    autostart=no
    if [ -t 0 ] && ! grep -qs '^X-Tidepool-Home-Install=true' "$entry"; then
        read -r -p "Start Tidepool at each login (an autostart entry in $(dirname "$entry"))? [y/N] " answer || true
        case "${answer-}" in [yY]*) autostart=yes ;; esac
    fi
fi

bash scripts/install-deps.sh
configure_release_for_running build/release
cmake --build build/release -j "$(nproc)"
flags=()
[ "$autostart" = yes ] && flags=(--autostart)
bash scripts/install-home.sh build/release "${flags[@]}"

installed="the dashboard is in ~/shoalkit, and tidepool, tidepool-snapshot and tidepool-statusline are in $bin"
later="start it later from a terminal of your desktop session with $bin/tidepool &, or again with bash scripts/run.sh; bash scripts/run.sh --autostart starts it at each login"
if [ -z "${DISPLAY-}" ] && [ -z "${WAYLAND_DISPLAY-}" ]; then
    echo "run.sh: installed: $installed. There is no graphical session here (neither DISPLAY nor WAYLAND_DISPLAY is set), so Tidepool is not started: $later." >&2
    exit 0
fi
echo "run.sh: installed: $installed. Starting Tidepool in the foreground (it needs this terminal's desktop session; Ctrl+C or its 終了 ends it)"
status=0
"$bin/tidepool" || status=$?
if [ "$status" -ne 0 ]; then
    echo "run.sh: Tidepool ended with status $status. Still installed: $installed; $later." >&2
fi
exit "$status"
