#!/usr/bin/env bash
# Installs a build of Tidepool for the current user, as the run command does: the dashboard
# into ~/shoalkit, tidepool, tidepool-snapshot and tidepool-statusline into ~/.local/bin, their
# manual pages into ~/.local/share/man/man1 and, with --autostart, an autostart entry that starts
# ~/.local/bin/tidepool at each login.
# scripts/uninstall.sh takes all of it out again.
set -euo pipefail

usage="usage: install-home.sh BUILD-DIR [--autostart]"
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
build=$1
shift
autostart=false
while [ $# -gt 0 ]; do
    case "$1" in
        --autostart) autostart=true; shift ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done

home=${HOME:?HOME is not set}
bin="$home/.local/bin"
scripts="$(cd "$(dirname "$0")" && pwd)"

bash "$scripts/install-dashboard.sh" --snapshot "$build/tools/snapshot/tidepool-snapshot"
install -D -m 755 "$build/src/shell/tidepool" "$bin/tidepool"
install -D -m 755 "$build/tools/statusline/tidepool-statusline" "$bin/tidepool-statusline"
# The debugging symbols stay in the build; the copies that run every day need none.
strip "$bin/tidepool" "$bin/tidepool-snapshot" "$bin/tidepool-statusline"
# man finds pages under ~/.local/share/man through ~/.local/bin on PATH.
for page in tidepool tidepool-snapshot tidepool-statusline; do
    install -D -m 644 "$scripts/../packaging/man/$page.1" "$home/.local/share/man/man1/$page.1"
done

if $autostart; then
    # The same name as the package's entry, so that with both installed one Tidepool starts.
    # The X-Tidepool-Home-Install key tells the uninstall command that this entry is its own.
    entry="${XDG_CONFIG_HOME:-}"
    case "$entry" in /*) ;; *) entry="$home/.config" ;; esac
    entry="$entry/autostart/com.reefcount.menubar.kelp.desktop"
    mkdir -p "$(dirname "$entry")"
    cat > "$entry" <<ENTRY
[Desktop Entry]
Type=Application
Name=Tidepool
Comment=Start the Tidepool usage indicator with the session
Exec="$bin/tidepool"
Icon=com.reefcount.menubar.kelp
Terminal=false
NoDisplay=true
X-GNOME-Autostart-enabled=true
X-GNOME-Autostart-Delay=2
X-Tidepool-Home-Install=true
ENTRY
    echo "install-home: Tidepool starts at each login ($entry)"
fi
