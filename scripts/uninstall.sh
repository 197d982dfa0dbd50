#!/usr/bin/env bash
# Takes out what the run command put into the home: the status-line setting that
# ~/.local/bin/tidepool-statusline --install made, the dashboard in ~/shoalkit, the three
# programs in ~/.local/bin and their manual pages, its autostart entry and Tidepool's files under
# ~/.cache/tidepool.
# Claude Code's folder keeps everything else, and the Debian package is left alone.
set -euo pipefail
[ $# -eq 0 ] || { echo "usage: uninstall.sh" >&2; exit 2; }

home=${HOME:?HOME is not set}
bin="$home/.local/bin"
absolute_or() { case "$1" in /*) printf '%s' "$1" ;; *) printf '%s' "$2" ;; esac; }
claude=$(absolute_or "${CLAUDE_CONFIG_DIR:-}" "$home/.claude")
config=$(absolute_or "${XDG_CONFIG_HOME:-}" "$home/.config")
cache=$(absolute_or "${XDG_CACHE_HOME:-}" "$home/.cache")

# A status line that runs the home's copy goes first, while that copy is still there to take
# itself out; one that runs another copy (the package's) is not the run command's.
settings="$claude/settings.json"
if [ -x "$bin/tidepool-statusline" ] && grep -qsF "$bin/tidepool-statusline" "$settings"; then
    if ! "$bin/tidepool-statusline" --uninstall; then
        echo "uninstall: $settings still runs $bin/tidepool-statusline, so it stays; nothing was removed" >&2
        exit 1
    fi
elif grep -qsF "$bin/tidepool-statusline" "$settings"; then
    echo "uninstall: $settings names $bin/tidepool-statusline, which is gone; it runs your own status line (or nothing) without it, and another copy's --uninstall (/usr/bin/tidepool-statusline --uninstall with the package) or an edit by hand takes it out" >&2
fi

removed=()
remove() {
    local path
    for path in "$@"; do
        if [ -e "$path" ] || [ -L "$path" ]; then
            rm -rf -- "$path"
            removed+=("$path")
        fi
    done
}

dashboard="$home/shoalkit"
remove "$dashboard/reefcount.py" "$dashboard/tidepool_dashboard"/*.py
remove "$bin/tidepool" "$bin/tidepool-snapshot" "$bin/tidepool-statusline"
man="$home/.local/share/man"
remove "$man/man1/tidepool.1" "$man/man1/tidepool-snapshot.1" "$man/man1/tidepool-statusline.1"
entry="$config/autostart/com.reefcount.menubar.kelp.desktop"
if grep -qs '^X-Tidepool-Home-Install=true' "$entry"; then
    remove "$entry"
fi
remove "$cache/tidepool"
rmdir "$dashboard/tidepool_dashboard" "$dashboard" 2>/dev/null || true
rmdir "$man/man1" "$man" 2>/dev/null || true

if [ ${#removed[@]} -eq 0 ]; then
    echo "uninstall: nothing of the run command's was installed"
else
    printf 'uninstall: removed %s\n' "${removed[@]}"
fi
if [ -d "$dashboard" ]; then
    echo "uninstall: $dashboard stays: it holds files of yours (kept copies of a changed dashboard)"
fi
if dpkg-query -W -f='${Status}' tidepool 2>/dev/null | grep -q 'install ok installed'; then
    echo "uninstall: the tidepool package stays installed; apt remove tidepool takes it out"
fi
