"""Finds tidepool-snapshot and runs its --history output, with a progress line while it reads."""

import json
import os
import shutil
import subprocess
import time

TOOL_NAME = "tidepool-snapshot"
# After this long, a progress line tells the user that the scan is still running.
PROGRESS_AFTER_SECONDS = 1.0


class ToolError(Exception):
    """tidepool-snapshot could not be run, failed, or printed something unreadable."""


# Where this package lies; installed by the Debian package it is <prefix>/share/tidepool.
PACKAGE_FOLDER = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def packaged_tool(package_folder=PACKAGE_FOLDER):
    """<prefix>/bin/tidepool-snapshot for a dashboard installed as <prefix>/share/tidepool."""
    share, name = os.path.split(package_folder)
    prefix, share_name = os.path.split(share)
    if (share_name, name) != ("share", "tidepool"):
        return None
    return os.path.join(prefix, "bin", TOOL_NAME)


def find_tool(environ=None, package_folder=PACKAGE_FOLDER):
    """The tool's path: $TIDEPOOL_SNAPSHOT, else the one on PATH, else ~/.local/bin's, else the
    one installed beside a packaged dashboard; or None."""
    environ = os.environ if environ is None else environ
    override = environ.get("TIDEPOOL_SNAPSHOT")
    if override:
        return override if os.access(override, os.X_OK) and os.path.isfile(override) else None
    on_path = shutil.which(TOOL_NAME, path=environ.get("PATH", os.defpath))
    if on_path:
        return on_path
    home = environ.get("HOME") or os.path.expanduser("~")
    for candidate in (os.path.join(home, ".local", "bin", TOOL_NAME),
                      packaged_tool(package_folder)):
        if candidate and os.access(candidate, os.X_OK) and os.path.isfile(candidate):
            return candidate
    return None


class Progress:
    """Reports on `stream` that the scan is running, once it has taken more than a second.

    On a terminal the line is rewritten every second; elsewhere one line starts and one ends it.
    """

    def __init__(self, stream, started, after=PROGRESS_AFTER_SECONDS):
        self.stream = stream
        self.started = started
        self.after = after
        self.shown = False
        self.last_second = -1
        self.live = hasattr(stream, "isatty") and stream.isatty()

    def tick(self, now):
        elapsed = now - self.started
        if elapsed < self.after:
            return
        second = int(elapsed)
        if self.live and second != self.last_second:
            self.stream.write(f"\rreefcount: reading transcripts… {second} s")
        elif not self.shown:
            self.stream.write("reefcount: reading transcripts…\n")
        self.shown = True
        self.last_second = second
        self.stream.flush()

    def finish(self, now, summary):
        if not self.shown:
            return
        end = "\r" if self.live else ""
        self.stream.write(f"{end}reefcount: {summary} in {now - self.started:.1f} s\n")
        self.stream.flush()


def run_history(tool, days, progress_stream, clock=time.monotonic):
    """The parsed JSON of `tool --history --days days --sessions 10`."""
    command = [tool, "--history", "--days", str(days), "--sessions", "10"]
    started = clock()
    try:
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
    except OSError as error:
        raise ToolError(f"cannot start {tool}: {error.strerror}") from error
    progress = Progress(progress_stream, started)
    with child:
        while True:
            try:
                out, err = child.communicate(timeout=0.2)
                break
            except subprocess.TimeoutExpired:
                progress.tick(clock())
    if child.returncode != 0:
        detail = err.decode("utf-8", "replace").strip().splitlines()
        raise ToolError(f"{tool} exited with status {child.returncode}"
                        + (f": {detail[0]}" if detail else ""))
    try:
        history = json.loads(out.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        raise ToolError(f"{tool} printed no readable history ({error})") from error
    if not isinstance(history, dict) or "daily" not in history:
        raise ToolError(f"{tool} printed no history; it may be too old for --history")
    progress.finish(clock(), f"read {history.get('files', 0)} transcript files")
    return history
