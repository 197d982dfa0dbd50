"""A random run of file operations on a temporary home's Claude folders, each followed by comparing
what `tidepool-snapshot --follow` printed last (and, with --tray, the tray's title) with a one-shot
snapshot of the same files; a difference that outlasts 2 s is a fault.

    live_random_run.py --seed N --steps N [--seconds S] [--tray] [--verbose]

The one-shot reference starts from an empty cache folder each time, so that it reads every file
whole; a second one-shot keeps its ledger between runs as a user's does, and is compared too. As
root, the run happens as the unprivileged user nobody (permissions bind only then), from copies
of the programs in the temporary folder. Two kinds of step are known to go unseen by the live
figures until a later event or walk: writes through a hard link whose other name is in a hidden
folder or to a symbolic link's target outside the tree, and a rewrite deep inside a large file
that also grew (a token count changed deep inside a moment after the file grew is one, since a
refresh may find both changes at once). Such a step is allowed its difference, and the step
after it (a change of the same file that the watch sees and that has it read again) must bring
the figures right again.
What only the clock changes (a cache's hour of currency ending, a window's reset passing) may
show as late as the next re-tally. Exit status: 0 when no fault was found, 1 when one was, 2
for bad arguments.
"""
import argparse
import datetime
import json
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

from session import Session, item_name, wait_for
from transcript_text import stamp

OUTLAST = 2.0  # seconds a difference may last
# Steps after a file grew within which a change deep inside it is followed by a healing step.
HEAL_AFTER_GROWTH = 5
NOBODY = 65534
MODELS = ("claude-opus-4-6", "claude-sonnet-4-5-20250929", "claude-haiku-4-5-20251001")
# Figures that depend on the instant of the snapshot, not on the files.
CLOCK_KEYS = ("updatedAt", "projected5h", "projected7d")
HASHED = 4096  # what the ledger's evidence at each end of a file covers
MINUTE = 60.0
HOUR = 3600.0
DAY = 24 * HOUR


def now_utc():
    return datetime.datetime.now(datetime.timezone.utc)


def seconds_ago(seconds):
    return now_utc() - datetime.timedelta(seconds=seconds)


def unlock_all(path):
    """`path` and every folder below it made readable and writable, so that it can be removed."""
    os.chmod(path, 0o700)
    for folder, names, _ in os.walk(path):
        for name in names:
            try:
                if not os.path.islink(os.path.join(folder, name)):
                    os.chmod(os.path.join(folder, name), 0o700)
            except OSError:
                pass


def force_remove(path):
    """Removes `path` whatever it holds, making unreadable folders readable on the way."""
    if os.path.islink(path) or not os.path.isdir(path):
        os.remove(path)
        return
    unlock_all(path)
    shutil.rmtree(path)


class Lines:
    """Transcript lines: assistant messages of several models, some user lines, some of other
    types; stamped inside the 5-hour window, inside the 7-day one only, or outside both, far
    enough from the windows' edges that none crosses one during a run of two hours."""

    def __init__(self, rng):
        self.rng = rng

    def moment(self):
        pick = self.rng.random()
        if pick < 0.6:
            return seconds_ago(self.rng.uniform(MINUTE, 3 * HOUR))
        if pick < 0.85:
            return seconds_ago(self.rng.uniform(6 * HOUR, 6 * DAY))
        if pick < 0.97:
            return seconds_ago(self.rng.uniform(8 * DAY, 20 * DAY))
        return seconds_ago(-self.rng.uniform(MINUTE, HOUR))

    def tokens(self):
        if self.rng.random() < 0.3:
            return self.rng.randint(1000000, 9000000)
        return self.rng.randint(1, 9999)

    def line(self):
        pick = self.rng.random()
        at = stamp(self.moment())
        if pick < 0.75:
            usage = {"input_tokens": self.tokens(), "output_tokens": self.rng.randint(0, 5000)}
            if self.rng.random() < 0.5:
                usage["cache_read_input_tokens"] = self.tokens()
            return json.dumps({"type": "assistant", "timestamp": at,
                               "message": {"model": self.rng.choice(MODELS), "role": "assistant",
                                           "usage": usage}})
        if pick < 0.93:
            return json.dumps({"type": "user", "timestamp": at,
                               "message": {"role": "user", "content": "x" * self.rng.randint(
                                   10, 300)}})
        return json.dumps({"type": "summary", "summary": "reef", "leafUuid": str(pick)})

    def text(self, count):
        return "".join(self.line() + "\n" for _ in range(count))

    def large(self):
        """Text of more than three times the ledger's evidence at each end, assistant lines
        throughout."""
        lines = []
        size = 0
        while size < 4 * HASHED:
            usage = {"input_tokens": self.rng.randint(1000, 9999),
                     "output_tokens": self.rng.randint(0, 999)}
            line = json.dumps({"type": "assistant",
                               "timestamp": stamp(seconds_ago(self.rng.uniform(MINUTE, 3 * HOUR))),
                               "message": {"model": self.rng.choice(MODELS), "role": "assistant",
                                           "usage": usage, "content": "y" * 200}}) + "\n"
            lines.append(line)
            size += len(line)
        return "".join(lines)


class Tree:
    """The home's Claude folders as the run changes them: this machine's and two other machines'
    (listed in tidepool.conf), a folder outside them to move things out to and in from."""

    def __init__(self, home, rng):
        self.home = home
        self.rng = rng
        self.lines = Lines(rng)
        self.claudes = [os.path.join(home, ".claude"), os.path.join(home, "Sync", "desk-claude"),
                        os.path.join(home, "Sync", "lap-claude")]
        self.outside = os.path.join(home, "outside")
        self.counter = 0
        # Times (seconds since the epoch) at which a figure changes by the clock alone: a
        # cache's hour of currency ends, a window's reset passes.
        self.clock_edges = []
        # What the step after an allowed difference must do to bring it to light.
        self.heal = None
        # Whether the last step is the known exception though its kind is not (edit_same_size).
        self.excused = False
        # The number of the step being made, and for each file (by path) the step and the time
        # at which it last grew, and how many of its first bytes stayed as they were.
        self.step = 0
        self.grown = {}
        # The folders the last steps made, moved or changed: writers keep to a few places, and
        # a folder the watch missed shows only when something is written there.
        self.recent = []

    def name(self, prefix, suffix=""):
        self.counter += 1
        return "%s%d%s" % (prefix, self.counter, suffix)

    def projects(self, claude):
        return os.path.join(claude, "projects")

    def populate(self):
        os.makedirs(self.outside)
        write_conf = os.path.join(self.home, ".config", "tidepool", "tidepool.conf")
        os.makedirs(os.path.dirname(write_conf))
        with open(write_conf, "w") as conf:
            conf.write("[machines]\nfolders=~/Sync/desk-claude, ~/Sync/lap-claude\n")
        for claude in self.claudes[:2]:
            folder = os.path.join(self.projects(claude), self.name("p"))
            os.makedirs(folder)
            for _ in range(2):
                with open(os.path.join(folder, self.name("s", ".jsonl")), "w") as out:
                    out.write(self.lines.text(self.rng.randint(1, 4)))

    # What is there now, as a walk that cannot enter unreadable folders finds it.
    def folders(self, hidden=False):
        """Every folder in an existing projects/ tree that can be reached, projects/ included."""
        found = []
        for claude in self.claudes:
            top = self.projects(claude)
            if not os.path.isdir(top):
                continue
            for folder, names, _ in os.walk(top):
                found.append(folder)
                names[:] = [n for n in names if hidden or not n.startswith(".")]
        return found

    def subfolders(self):
        tops = {self.projects(claude) for claude in self.claudes}
        found = []
        for folder in self.folders():
            try:
                names = [e.name for e in os.scandir(folder)
                         if e.is_dir(follow_symlinks=False) and not e.name.startswith(".")]
            except OSError:
                continue
            found += [os.path.join(folder, n) for n in names]
        return [f for f in found if f not in tops]

    def files(self, writable=False):
        found = []
        for folder in self.folders():
            try:
                entries = list(os.scandir(folder))
            except OSError:
                continue
            for entry in entries:
                if entry.name.endswith(".jsonl") and entry.is_file(follow_symlinks=False):
                    if not writable or os.access(entry.path, os.R_OK | os.W_OK):
                        found.append(entry.path)
        return found

    def pick(self, choices):
        return self.rng.choice(choices) if choices else None

    def touched(self, folder):
        self.recent = (self.recent + [folder])[-6:]

    # The steps. Each returns a description, or None when it found nothing to act on; a step
    # the files refuse (an unreadable folder on the way) raises OSError.
    def append(self):
        files = self.files(writable=True)
        near = [f for f in files if any(f.startswith(r + "/") for r in self.recent)]
        path = self.pick(near if near and self.rng.random() < 0.5 else files)
        if not path:
            return None
        text = self.lines.text(self.rng.randint(1, 3))
        if self.rng.random() < 0.15:
            # The last line unfinished, as a writer caught halfway leaves it.
            text = text[:-1][:self.rng.randint(1, len(text) - 1)]
        self.grown[path] = (self.step, time.monotonic(), os.path.getsize(path))
        with open(path, "a") as out:
            out.write(text)
        return "append %d bytes to %s" % (len(text), path)

    def append_invalid(self):
        path = self.pick(self.files(writable=True))
        if not path:
            return None
        self.grown[path] = (self.step, time.monotonic(), os.path.getsize(path))
        with open(path, "ab") as out:
            out.write(b'{"type": "user", "text": "\xff\xfe"}\n')
        return "append a line that is not UTF-8 to %s" % path

    def create(self):
        folder = self.pick(self.folders())
        if not folder:
            return None
        path = os.path.join(folder, self.name("s", ".jsonl"))
        text = self.lines.large() if self.rng.random() < 0.2 else self.lines.text(
            self.rng.randint(0, 5))
        with open(path, "w") as out:
            out.write(text)
        return "create %s (%d bytes)" % (path, len(text))

    def make_folder(self):
        folder = self.pick(self.folders())
        if not folder:
            return None
        path = os.path.join(folder, self.name("d"))
        os.makedirs(path)
        self.touched(path)
        if self.rng.random() < 0.7:
            deeper = os.path.join(path, self.name("d")) if self.rng.random() < 0.4 else path
            os.makedirs(deeper, exist_ok=True)
            with open(os.path.join(deeper, self.name("s", ".jsonl")), "w") as out:
                out.write(self.lines.text(self.rng.randint(1, 3)))
        if self.rng.random() < 0.2:
            # Closed at once, before the watch can have looked into it.
            os.chmod(path, 0o300)
            return "make folder %s and chmod it 300" % path
        return "make folder %s" % path

    def remove(self):
        path = self.pick(self.files())
        if not path:
            return None
        os.remove(path)
        return "remove %s" % path

    def remove_folder(self):
        path = self.pick(self.subfolders())
        if not path:
            return None
        force_remove(path)
        return "remove folder %s" % path

    def locked_folders(self):
        """The folders in the trees that are not open to all, which the watch may have missed."""
        tops = [self.projects(c) for c in self.claudes]
        locked = []
        for folder in self.folders() + [os.path.dirname(t) for t in tops]:
            try:
                for entry in os.scandir(folder):
                    if entry.is_dir(follow_symlinks=False) and not entry.name.startswith(".") \
                            and (entry.path in tops or folder not in map(os.path.dirname, tops)):
                        mode = stat.S_IMODE(entry.stat(follow_symlinks=False).st_mode)
                        if mode != 0o755:
                            locked.append(entry.path)
            except OSError:
                pass
        return locked

    def movable(self):
        """Files and folders to move; often a locked folder, so that folders move in and out
        while they cannot be read."""
        locked = [f for f in self.locked_folders() if f not in (self.projects(c)
                                                               for c in self.claudes)]
        if locked and self.rng.random() < 0.4:
            return locked
        return self.files() + self.subfolders()

    def rename(self):
        path = self.pick(self.movable())
        target = self.pick(self.folders())
        if not path or not target or target == path or target.startswith(path + "/"):
            return None
        suffix = ".jsonl" if path.endswith(".jsonl") else ""
        moved = os.path.join(target, self.name("m", suffix))
        os.rename(path, moved)
        self.touched(moved if not suffix else target)
        return "move %s to %s" % (path, moved)

    def move_out(self):
        path = self.pick(self.movable())
        if not path:
            return None
        moved = os.path.join(self.outside, self.name("o", ".jsonl" if path.endswith(".jsonl")
                                                      else ""))
        os.rename(path, moved)
        return "move %s out to %s" % (path, moved)

    def move_in(self):
        staged = [os.path.join(self.outside, n) for n in os.listdir(self.outside)
                  if not n.startswith("target")]
        if self.rng.random() < 0.3 or not staged:
            # A folder made outside with its files, moved in whole.
            made = os.path.join(self.outside, self.name("o"))
            os.makedirs(os.path.join(made, "inner"))
            for where in (made, os.path.join(made, "inner")):
                with open(os.path.join(where, self.name("s", ".jsonl")), "w") as out:
                    out.write(self.lines.text(self.rng.randint(1, 3)))
            staged = [made]
        path = self.pick(staged)
        target = self.pick(self.folders())
        if not target:
            return None
        closed = os.path.isdir(path) and self.rng.random() < 0.3
        if closed:
            # Moved in while it cannot be read (a folder moved to another needs its own write
            # permission).
            os.chmod(path, 0o300)
        moved = os.path.join(target, self.name("i", ".jsonl" if path.endswith(".jsonl") else ""))
        os.rename(path, moved)
        self.touched(moved if os.path.isdir(moved) else target)
        return "move %s in to %s%s" % (path, moved, " unreadable" if closed else "")

    def replace(self):
        path = self.pick(self.files())
        if not path:
            return None
        with open(path + ".new", "w") as out:
            out.write(self.lines.text(self.rng.randint(0, 4)))
        os.replace(path + ".new", path)
        return "replace %s by a new file" % path

    def rewrite(self):
        path = self.pick(self.files(writable=True))
        if not path:
            return None
        with open(path, "rb") as handle:
            old = handle.read()
        text = self.lines.text(self.rng.randint(0, 6)).encode()
        kept = 0
        if self.rng.random() < 0.5:
            # More than it held, beginning as it did: only its first bytes or its last ones show
            # the change.
            kept = self.rng.randint(0, len(old))
            text = old[:kept] + text
        with open(path, "wb") as out:
            out.write(text)
        if kept == len(old):
            self.grown[path] = (self.step, time.monotonic(), kept)
        else:
            # Changed within what was read before: the evidence at its end tells.
            self.grown.pop(path, None)
        return "rewrite %s in place (%d to %d bytes)" % (path, len(old), len(text))

    def edit_same_size(self):
        """A digit of a token count changed in place, the file's size and modification time as
        they were: only its change time tells. When the file also grew a moment before, a
        refresh may find both changes at once, and a change deep inside a file that grew is the
        known exception: allowed its difference until the next step shrinks the file."""
        path = self.pick(self.files(writable=True))
        if not path:
            return None
        with open(path, "rb") as handle:
            data = handle.read()
        digits = [m.start(1) for m in re.finditer(rb'"input_tokens": (\d)', data)]
        if not digits:
            return None
        at = self.pick(digits)
        grew_step, grew_at, kept = self.grown.get(path, (-HEAL_AFTER_GROWTH, -OUTLAST, 0))
        # Past the evidence at both ends of what a refresh before the growth read. The healing
        # step is chosen by the steps alone, so that a seed makes the same steps on any machine.
        read = data.rfind(b"\n", 0, kept) + 1
        if HASHED + 64 < at < read - HASHED - 64 and self.step - grew_step <= HEAL_AFTER_GROWTH:
            self.heal = ("shrink", path)
            self.excused = time.monotonic() - grew_at < OUTLAST
        before = os.stat(path)
        new = b"%d" % ((data[at] - ord("0") + self.rng.randint(1, 8)) % 9 + 1)
        with open(path, "r+b") as out:
            out.seek(at)
            out.write(new)
        os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
        return "change a digit at %d of %s, keeping its size and modification time" % (at, path)

    def deep_spot(self, data):
        """The start of a token count's digits more than the ledger's evidence away from both
        ends of `data`, or None."""
        end = data.rfind(b"\n") + 1
        spots = [m.start(1) for m in re.finditer(rb'"input_tokens": (\d{4})', data)
                 if HASHED + 64 < m.start(1) < end - HASHED - 64]
        return self.pick(spots)

    def deep_rewrite(self):
        """A large file's token count changed deep inside, and a line appended, in one write:
        the live figures are allowed to miss the change until the next step shrinks the file."""
        candidates = [p for p in self.files(writable=True) if os.path.getsize(p) > 3 * HASHED]
        path = self.pick(candidates)
        if not path:
            return None
        with open(path, "rb") as handle:
            data = handle.read()
        at = self.deep_spot(data)
        if at is None or not data.endswith(b"\n"):
            return None
        old = data[at:at + 4]
        new = b"%d" % (int(old) % 9000 + 1000)
        appended = self.lines.text(1).encode()
        changed = data[:at] + new + data[at + 4:] + appended
        fd = os.open(path, os.O_WRONLY)
        try:
            os.pwrite(fd, changed[at:], at)
        finally:
            os.close(fd)
        self.heal = ("shrink", path)
        return "rewrite %s deep inside (%s to %s at %d) and append" % (path, old.decode(),
                                                                       new.decode(), at)

    def hidden_link_write(self):
        """A line written through a hard link in a hidden folder: no watched folder hears of it
        until the next step appends through the visible name."""
        path = self.pick(self.files(writable=True))
        if not path:
            return None
        hidden = os.path.join(os.path.dirname(path), ".stash")
        os.makedirs(hidden, exist_ok=True)
        link = os.path.join(hidden, self.name("h", ".jsonl"))
        os.link(path, link)
        with open(path, "rb") as handle:
            ends_whole = handle.read().endswith(b"\n") or os.path.getsize(path) == 0
        self.grown[path] = (self.step, time.monotonic(), os.path.getsize(path))
        with open(link, "a") as out:
            out.write(("" if ends_whole else "\n") + self.lines.text(1))
        self.heal = ("append", path)
        return "append through hard link %s of %s" % (link, path)

    def outside_target_write(self):
        """A line written to a symbolic link's target outside the tree; the next step renames
        the link, which the watch sees."""
        folder = self.pick(self.folders())
        if not folder:
            return None
        target = os.path.join(self.outside, self.name("target", ".jsonl"))
        with open(target, "w") as out:
            out.write(self.lines.text(1))
        link = os.path.join(folder, self.name("l", ".jsonl"))
        os.symlink(target, link)
        return ("link", link, target)

    def write_cache(self):
        claude = self.pick([c for c in self.claudes if os.path.isdir(c)])
        if not claude:
            return None
        path = os.path.join(claude, "rate-limits-cache.json")
        pick = self.rng.random()
        if pick < 0.1:
            if os.path.exists(path):
                os.remove(path)
            return "remove cache %s" % path
        if pick < 0.2:
            text = self.rng.choice(['{"captured_at": ', "[]",
                                    json.dumps({"captured_at": stamp(now_utc()), "rate_limits": {
                                        "five_hour": {"used_percentage": 1e308},
                                        "seven_day": {"used_percentage": -50}}})])
        else:
            fresh = pick < 0.65
            age = self.rng.uniform(0, 5 * MINUTE) if fresh else self.rng.uniform(2 * HOUR, 3 * DAY)
            captured = now_utc().timestamp() - age
            windows = {}
            for key, length in (("five_hour", 5 * HOUR), ("seven_day", 7 * DAY)):
                window = {"used_percentage": round(self.rng.uniform(0, 120), 1)}
                if self.rng.random() < 0.7:
                    # Resets an hour or more after the capture (when current, hours from now).
                    resets = captured + self.rng.uniform(HOUR, length - HOUR) if not fresh \
                        else captured + self.rng.uniform(2 * HOUR, max(3 * HOUR, length - HOUR))
                    window["resets_at"] = int(resets)
                    self.clock_edges += [resets, resets - length + 7 * DAY]
                windows[key] = window
            self.clock_edges += [captured + HOUR, captured + 7 * DAY]
            text = json.dumps({"captured_at": stamp(datetime.datetime.fromtimestamp(
                captured, datetime.timezone.utc)), "rate_limits": windows})
        if self.rng.random() < 0.6:
            with open(path + ".new", "w") as out:
                out.write(text)
            os.replace(path + ".new", path)
        else:
            with open(path, "w") as out:
                out.write(text)
        return "write cache %s: %s" % (path, text[:120])

    def truncate(self):
        path = self.pick(self.files(writable=True))
        if not path:
            return None
        size = os.path.getsize(path)
        if size == 0:
            return None
        with open(path, "rb") as handle:
            data = handle.read()
        ends = [i + 1 for i, byte in enumerate(data) if byte == 0x0A]
        cut = self.pick(ends[:-1] or [0]) if self.rng.random() < 0.6 else self.rng.randint(0, size)
        os.truncate(path, cut)
        return "truncate %s from %d to %d bytes" % (path, size, cut)

    def chmod_file(self):
        path = self.pick(self.files())
        if not path:
            return None
        mode = self.rng.choice((0o000, 0o200, 0o644, 0o644))
        os.chmod(path, mode)
        return "chmod %o %s" % (mode, path)

    def chmod_folder(self):
        locked = self.locked_folders()
        if locked and self.rng.random() < 0.6:
            path, mode = self.pick(locked), 0o755
        else:
            path = self.pick(self.subfolders() + [self.projects(c) for c in self.claudes
                                                  if os.path.isdir(self.projects(c))])
            mode = self.rng.choice((0o000, 0o300, 0o500, 0o755))
        if not path:
            return None
        os.chmod(path, mode)
        self.touched(path)
        return "chmod %o %s" % (mode, path)

    def utime(self):
        path = self.pick(self.files())
        if not path:
            return None
        if self.rng.random() < 0.5:
            moment = time.time() - 10 * DAY
            os.utime(path, (moment, moment))
            return "set %s's modification time 10 days back" % path
        os.utime(path)
        return "touch %s" % path

    def root(self):
        """A machine's projects/ (or its whole Claude folder) removed, or made again: empty,
        moved in whole with files, or as a link to another machine's (a copy that is the same
        folder counts once)."""
        claude = self.pick(self.claudes)
        top = self.projects(claude)
        if os.path.lexists(top):
            if self.rng.random() < 0.3:
                force_remove(claude)
                return "remove Claude folder %s" % claude
            force_remove(top)
            return "remove %s" % top
        os.makedirs(claude, exist_ok=True)
        others = [self.projects(c) for c in self.claudes
                  if c != claude and os.path.isdir(self.projects(c))]
        if others and self.rng.random() < 0.15:
            target = self.pick(others)
            os.symlink(target, top)
            return "link %s to %s" % (top, target)
        if self.rng.random() < 0.5:
            os.mkdir(top)
            self.touched(top)
            return "make %s" % top
        made = os.path.join(self.outside, self.name("o"))
        os.makedirs(os.path.join(made, "p"))
        with open(os.path.join(made, "p", self.name("s", ".jsonl")), "w") as out:
            out.write(self.lines.text(self.rng.randint(1, 3)))
        os.rename(made, top)
        return "move %s in as %s" % (made, top)

    # The step that must bring an allowed difference to light.
    def healing(self):
        heal, self.heal = self.heal, None
        if heal[0] == "shrink":
            # A file that shrank is read again from its start, whatever was counted of it.
            path = heal[1]
            with open(path, "rb") as handle:
                last = handle.read()[-1:]
            os.truncate(path, os.path.getsize(path) - 1)
            with open(path, "ab") as out:
                out.write(last)
            return "truncate %s by its last byte and write it again" % path
        if heal[0] == "append":
            self.grown[heal[1]] = (self.step, time.monotonic(), os.path.getsize(heal[1]))
            with open(heal[1], "a") as out:
                out.write(self.lines.text(1))
            return "append to %s through its own name" % heal[1]
        _, link, _ = heal
        moved = os.path.join(os.path.dirname(link), self.name("l", ".jsonl"))
        os.rename(link, moved)
        return "rename link %s to %s" % (link, moved)


# Step kinds, their weights, and whether their difference is allowed (see the module's text).
STEPS = (
    ("append", Tree.append, 20, False),
    ("append-invalid", Tree.append_invalid, 1, False),
    ("create", Tree.create, 8, False),
    ("make-folder", Tree.make_folder, 4, False),
    ("remove", Tree.remove, 4, False),
    ("remove-folder", Tree.remove_folder, 2, False),
    ("move", Tree.rename, 6, False),
    ("move-out", Tree.move_out, 3, False),
    ("move-in", Tree.move_in, 3, False),
    ("replace", Tree.replace, 3, False),
    ("rewrite", Tree.rewrite, 3, False),
    ("edit-same-size", Tree.edit_same_size, 3, False),
    ("truncate", Tree.truncate, 3, False),
    ("chmod-file", Tree.chmod_file, 4, False),
    ("chmod-folder", Tree.chmod_folder, 6, False),
    ("utime", Tree.utime, 2, False),
    ("root", Tree.root, 2, False),
    ("cache", Tree.write_cache, 5, False),
    ("deep-rewrite", Tree.deep_rewrite, 2, True),
    ("hidden-link-write", Tree.hidden_link_write, 2, True),
    ("outside-target", Tree.outside_target_write, 1, False),
)


def comparable(snapshot):
    return {key: value for key, value in snapshot.items() if key not in CLOCK_KEYS}


def difference(expected, seen):
    """The keys whose values differ, as `key: seen != expected`."""
    if seen is None:
        return "nothing yet"
    keys = sorted(set(expected) | set(seen))
    return "; ".join("%s: %s != %s" % (k, json.dumps(seen.get(k)), json.dumps(expected.get(k)))
                     for k in keys if seen.get(k) != expected.get(k))


class FollowReader:
    """`tidepool-snapshot --follow`, its newest line kept as it comes."""

    def __init__(self, process):
        self.process = process
        self.lock = threading.Lock()
        self.newest = None
        self.count = 0
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        for line in self.process.stdout:
            with self.lock:
                self.newest = line
                self.count += 1

    def snapshot(self):
        with self.lock:
            line = self.newest
        if self.process.poll() is not None:
            raise AssertionError("--follow ended with status %d" % self.process.returncode)
        return comparable(json.loads(line)) if line else None


class Run:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.home = os.path.join(work, "home")
        self.rng = random.Random(args.seed)
        os.makedirs(self.home)
        self.tree = Tree(self.home, self.rng)
        self.tree.populate()
        self.programs = {}
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "TZ": "UTC0", "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1",
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
                    "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
                    "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(work, "no-system-bus")}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.session = None
        self.follow = None
        self.item = None
        self.history = []
        self.faults = []
        self.open_faults = {}
        self.allowed = {}
        self.counts = {}

    def program(self, name, path):
        """`path`, or as root a copy in the run's folder that nobody can reach and run."""
        if os.geteuid() != 0:
            return path
        copy = os.path.join(self.work, "bin", name)
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copy(path, copy)
        os.chmod(copy, 0o755)
        return copy

    def one_shot(self, cache):
        env = dict(self.env, XDG_CACHE_HOME=cache)
        result = subprocess.run([self.programs["snapshot"]], env=env, capture_output=True,
                                text=True, timeout=60)
        if result.returncode != 0 or result.stderr:
            raise AssertionError("tidepool-snapshot: status %d, %s" % (result.returncode,
                                                                       result.stderr))
        return comparable(json.loads(result.stdout))

    def reference(self):
        fresh = os.path.join(self.work, "fresh-cache")
        if os.path.exists(fresh):
            shutil.rmtree(fresh)
        return self.one_shot(fresh)

    def tray_title(self):
        label = self.session.item_label(self.item)
        found = re.fullmatch(r"\(<'(.*)'>,\)\n", label or "")
        return found.group(1) if found else label

    def start(self):
        self.follow = FollowReader(subprocess.Popen(
            [self.programs["snapshot"], "--follow"], env=self.env, stdout=subprocess.PIPE,
            stderr=open(os.path.join(self.work, "follow.log"), "w"), text=True))
        if self.args.tray:
            self.session = Session(self.work, env=dict(self.env))
            self.session.start_bus(self.programs["bus-config"])
            self.session.start_display("-noreset")
            watcher = open(os.path.join(self.work, "watcher-readings"), "w")
            self.session.start("watcher", [self.programs["watcher"]], stdout=watcher)
            wait_for("the stand-in watcher",
                     lambda: "org.kde.StatusNotifierWatcher" in self.session.names())
            tray = self.session.start("tidepool", [self.programs["tidepool"]],
                                      env=dict(self.session.env, QT_QPA_PLATFORM="xcb"))
            self.item = item_name(tray.pid, 1)
            wait_for("the tray's item", lambda: self.tray_title() is not None
                     and self.item in self.session.names(), 30)
        reference = self.reference()
        wait_for("--follow's first line", lambda: self.follow.snapshot() == reference, 30)
        if self.args.tray:
            wait_for("the tray's first title",
                     lambda: self.tray_title() == reference["menuTitle"], 30)

    def close(self):
        if self.follow:
            self.follow.process.terminate()
            try:
                self.follow.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.follow.process.kill()
        if self.session:
            self.session.close()

    def differences(self, reference, kept):
        found = {}
        seen = self.follow.snapshot()
        if seen != reference:
            found["follow"] = difference(reference, seen)
        if self.args.tray:
            title = self.tray_title()
            if title != reference["menuTitle"]:
                found["tray"] = "title %r != %r" % (title, reference["menuTitle"])
        if kept != reference:
            found["kept one-shot"] = difference(reference, kept)
        return found

    def near_clock_edge(self, who, began):
        # What the clock alone changes shows at the next re-tally: within a minute in --follow,
        # five in the tray.
        late = {"follow": 75, "tray": 315}.get(who, 15)
        return any(began - late <= edge <= time.time() + OUTLAST for edge in self.tree.clock_edges)

    def compare(self, number, kind, allowed):
        began_wall = time.time()
        deadline = time.monotonic() + OUTLAST
        reference = self.reference()
        kept = self.one_shot(os.path.join(self.work, "kept-cache"))
        while True:
            found = self.differences(reference, kept)
            if not found or time.monotonic() >= deadline:
                break
            time.sleep(0.05)
        if found:
            # The files have not changed since the step, but the clock has: compare once more
            # with a snapshot of now.
            reference = self.reference()
            found = self.differences(reference, kept)
            if "kept one-shot" in found:
                kept = self.one_shot(os.path.join(self.work, "kept-cache"))
                found = self.differences(reference, kept)
        for name in ("follow", "tray", "kept one-shot"):
            if name not in found:
                if name in self.open_faults:
                    fault = self.open_faults.pop(name)
                    fault["ended"] = number
                continue
            if allowed and name != "kept one-shot" or kind == "deep-rewrite":
                self.allowed[kind] = self.allowed.get(kind, 0) + 1
                continue
            if self.near_clock_edge(name, began_wall):
                self.counts["clock edge"] = self.counts.get("clock edge", 0) + 1
                continue
            if name in self.open_faults:
                continue
            fault = {"step": number, "kind": kind, "who": name, "what": found[name],
                     "steps": list(self.history[-8:]), "ended": None}
            self.open_faults[name] = fault
            self.faults.append(fault)
            print("FAULT at step %d (%s) in %s: %s\n  after:\n    %s" % (
                number, kind, name, found[name], "\n    ".join(fault["steps"])), flush=True)

    def step(self, number):
        self.tree.step = number
        if self.tree.heal:
            kind, allowed = "heal", False
            description = self.tree.healing()
        else:
            names = [s[0] for s in STEPS]
            weights = [s[2] for s in STEPS]
            kind = self.rng.choices(names, weights)[0]
            _, action, _, allowed = STEPS[names.index(kind)]
            self.tree.excused = False
            try:
                description = action(self.tree)
            except OSError as error:
                description = "%s refused: %s" % (kind, error)
            if self.tree.excused:
                kind, allowed = "deep-edit-after-growth", True
            if isinstance(description, tuple):
                # A link to a file outside made; the write to its target comes next.
                _, link, target = description
                self.history.append(("%d make link %s to %s" % (number, link, target)).replace(
                    self.home + "/", "~/"))
                self.compare(number, kind, False)
                with open(target, "a") as out:
                    out.write(self.tree.lines.text(1))
                self.tree.heal = ("link", link, target)
                kind, allowed = "outside-target-write", True
                description = "append to %s, the target of %s" % (target, link)
        if description is None:
            return False
        self.history.append("%d %s" % (number, description.replace(self.home + "/", "~/")))
        self.counts[kind] = self.counts.get(kind, 0) + 1
        if self.args.verbose:
            print(self.history[-1], flush=True)
        self.compare(number, kind, allowed)
        return True

    def run(self):
        self.start()
        number = 0
        started = time.monotonic()
        while number < self.args.steps:
            if self.args.seconds and time.monotonic() - started > self.args.seconds:
                break
            if self.step(number + 1):
                number += 1
        elapsed = time.monotonic() - started
        print("seed %d: %d steps in %.0f s, %d --follow lines%s" % (
            self.args.seed, number, elapsed, self.follow.count,
            ", the tray's title compared" if self.args.tray else ""))
        print("steps: " + ", ".join("%s %d" % kv for kv in sorted(self.counts.items())))
        print("allowed differences: " + (", ".join(
            "%s %d" % kv for kv in sorted(self.allowed.items())) or "none"))
        for fault in self.faults:
            print("\nfault at step %d (%s), %s, %s:\n  %s\n  steps before it:\n    %s" % (
                fault["step"], fault["kind"], fault["who"],
                "gone by step %d" % fault["ended"] if fault["ended"] else "never gone",
                fault["what"], "\n    ".join(fault["steps"])))
        return 1 if self.faults else 0


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--steps", type=int, required=True)
    parser.add_argument("--tray", action="store_true", help="compare the tray's title too")
    parser.add_argument("--seconds", type=float, default=0,
                        help="end the run after this long, when the steps are not done yet")
    parser.add_argument("--verbose", action="store_true", help="print each step")
    args = parser.parse_args(argv)
    if args.steps < 1:
        parser.error("--steps must be at least 1")
    return args


def main(argv):
    args = parse_args(argv)
    programs = {"snapshot": os.environ.get("TIDEPOOL_SNAPSHOT", "")}
    if args.tray:
        programs.update(tidepool=os.environ.get("TIDEPOOL", ""),
                        watcher=os.environ.get("WATCHER_STAND_IN", ""),
                        **{"bus-config": os.environ.get("SESSION_BUS_CONFIG", os.path.join(
                            os.path.dirname(os.path.abspath(__file__)), "..", "support",
                            "session-bus.conf"))})
    variables = {"snapshot": "TIDEPOOL_SNAPSHOT", "tidepool": "TIDEPOOL",
                 "watcher": "WATCHER_STAND_IN", "bus-config": "SESSION_BUS_CONFIG"}
    for name, path in programs.items():
        if not path or not os.path.exists(path):
            sys.stderr.write("%s names no file (%r)\n" % (variables[name], path))
            return 2
    # Stopped from outside (a test's timeout), the run still ends what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="tidepool-random-run-")
    as_nobody = os.geteuid() == 0
    run = None
    try:
        run = Run(args, work)
        run.programs = {name: run.program(name, path) for name, path in programs.items()}
        if as_nobody:
            for folder, names, files in os.walk(work):
                for entry in [folder] + [os.path.join(folder, n) for n in names + files]:
                    os.lchown(entry, NOBODY, NOBODY)
            os.chmod(work, 0o755)
            # From here on, permissions bind: the run and everything it starts are nobody's.
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
            os.environ["HOME"] = run.home
        os.umask(0o022)
        return run.run()
    finally:
        if run:
            run.close()
        unlock_all(work)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
