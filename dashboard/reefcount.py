#!/usr/bin/env python3
"""reefcount: Tidepool's usage dashboard.

Reads a usage history from tidepool-snapshot (the utility's own scanner, so the counts are the
utility's), writes it as one self-contained HTML page to $XDG_CACHE_HOME/tidepool/dashboard.html
(~/.cache/tidepool/dashboard.html by default) and opens that page in the default browser.

tidepool-snapshot is taken from $TIDEPOOL_SNAPSHOT when set, else from PATH, else from
~/.local/bin, where Tidepool's install step puts it, else, for the dashboard that the Debian
package installs under <prefix>/share/tidepool, from <prefix>/bin.
"""

import sys

# The script's own folder holds its package; compiled copies of it are not wanted there.
sys.dont_write_bytecode = True

import argparse  # noqa: E402
import os  # noqa: E402
import pathlib  # noqa: E402
import webbrowser  # noqa: E402

from tidepool_dashboard import cache_folder, page, snapshot_tool  # noqa: E402


def day_count(text):
    try:
        days = int(text)
    except ValueError:
        days = 0
    if not 1 <= days <= 3660:
        raise argparse.ArgumentTypeError(f"not a number of days from 1 to 3660: {text!r}")
    return days


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="reefcount.py", description=__doc__.splitlines()[0])
    parser.add_argument("--days", type=day_count, default=30, metavar="N",
                        help="days of history to show (default 30)")
    parser.add_argument("--no-open", action="store_true",
                        help="write the page and print its path instead of opening it")
    return parser.parse_args(argv)


def searched_places(environ):
    override = environ.get("TIDEPOOL_SNAPSHOT")
    if override:
        return [f"$TIDEPOOL_SNAPSHOT ({override})"]
    home = environ.get("HOME") or os.path.expanduser("~")
    return [f"{snapshot_tool.TOOL_NAME} on PATH",
            os.path.join(home, ".local", "bin", snapshot_tool.TOOL_NAME)]


def projects_folder(environ):
    """Where tidepool-snapshot reads the transcripts: $CLAUDE_CONFIG_DIR/projects when that
    variable is an absolute path, as for Claude Code itself, else ~/.claude/projects."""
    configured = environ.get("CLAUDE_CONFIG_DIR", "")
    if configured.startswith("/"):
        return os.path.join(configured.rstrip("/") or "/", "projects")
    return "~/.claude/projects"


def make_page(days, environ, stderr):
    """The page's HTML and the exit status: 0 with a history, 1 when the tool let us down."""
    tool = snapshot_tool.find_tool(environ)
    if tool is None:
        places = searched_places(environ)
        stderr.write(f"reefcount: {snapshot_tool.TOOL_NAME} not found (looked for "
                     f"{' and '.join(places)}); install Tidepool with scripts/run.sh or set "
                     "TIDEPOOL_SNAPSHOT to its path\n")
        return page.missing_tool_page(places), 1
    try:
        history = snapshot_tool.run_history(tool, days, stderr)
    except snapshot_tool.ToolError as error:
        stderr.write(f"reefcount: {error}\n")
        return page.tool_error_page(str(error)), 1
    return page.history_page(history, projects_folder(environ)), 0


def main(argv=None, environ=None, stdout=sys.stdout, stderr=sys.stderr):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    environ = os.environ if environ is None else environ
    html_text, status = make_page(args.days, environ, stderr)
    folder = cache_folder.cache_folder(environ)
    try:
        path = cache_folder.write_page(folder, html_text)
    except OSError as error:
        stderr.write(f"reefcount: cannot write the page in {folder}: {error.strerror}\n")
        return 1
    url = pathlib.Path(path).as_uri()
    if args.no_open:
        stdout.write(path + "\n")
    elif not webbrowser.open(url):
        stderr.write(f"reefcount: no browser could be started; open {url}\n")
    return status


if __name__ == "__main__":
    sys.exit(main())
