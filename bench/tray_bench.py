#!/usr/bin/env python3
"""The tray utility on a large history: its CPU while nothing changes and while a line is
appended every few seconds, the time from an appended line to the new title, and its peak RSS.

`tidepool` runs with HOME=<work>/home, a copy of the tree's .claude folder (made once and reused:
lines are appended to it, never to the tree itself), on a private session bus with
status-notifier-watcher and gtk-sni-tray-standalone as the tray host, and a private Xvfb. Its
title is the StatusNotifierItem's XAyatanaLabel; dbus-monitor records each XAyatanaNewLabel
signal with the bus's own time stamp, and the title is read back with gdbus once it changed.

Phases, one after the other in one run of the program:
  idle     nothing changes for --seconds; CPU is utime + stime from /proc/<pid>/stat.
  appends  an ordinary assistant line (a few thousand tokens) is appended every --interval
           seconds to a transcript of its own, for --seconds; with --three-files, to three
           transcripts in turn, the third in a folder made when its first line is written.
  latency  --samples lines, each with 1 % of the 5-hour estimate's budget in tokens, so that
           the title changes; the time from the line's write to the new title's signal. This
           phase runs only without --cache (with a fresh rate-limit cache the title shows the
           cache's figures, which an appended line does not change).
Peak RSS is VmHWM from /proc/<pid>/status at the end. --cache P5H P7D writes a fresh rate-limit
cache with those percentages, which sets the crab's mood (25 40: relaxed). --accounts runs two
accounts: tidepool.conf names the copy (account "work") and a second folder of hard links to the
same files as they were copied (account "personal"); the lines are appended to the first.
"""

import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import uuid

# A private session bus: no service activation, everyone may own names, call and monitor.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
LIMIT_5H = 44_000_000


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {key} for {pid}")


def stamp(at):
    moment = datetime.datetime.fromtimestamp(at, datetime.timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"


def assistant_line(at, tokens):
    return json.dumps({
        "parentUuid": None, "isSidechain": False, "type": "assistant",
        "message": {"model": "claude-sonnet-4-6", "role": "assistant",
                    "usage": {"input_tokens": tokens, "output_tokens": 0,
                              "cache_creation_input_tokens": 0}},
        "uuid": str(uuid.uuid4()), "timestamp": stamp(at)}) + "\n"


class Appender:
    """Writes each line to the next of the working home's bench transcripts: one, or three in
    turn with the third in a folder made at its first line."""

    def __init__(self, claude, three_files):
        projects = os.path.join(claude, "projects")
        for old in os.listdir(projects):
            if old.startswith("-bench-"):
                shutil.rmtree(os.path.join(projects, old))
        folders = [os.path.join(projects, "-bench-appends")]
        if three_files:
            folders += [os.path.join(projects, "-bench-appends-2"),
                        os.path.join(projects, "-bench-made-" + str(uuid.uuid4()))]
        for folder in folders[:2]:
            os.makedirs(folder)
        self.paths = [os.path.join(folder, str(uuid.uuid4()) + ".jsonl") for folder in folders]
        self.written = 0

    def __call__(self, line):
        path = self.paths[self.written % len(self.paths)]
        self.written += 1
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a") as out:
            out.write(line)


def copied_home(tree, work):
    """<work>/home with a copy of the tree's .claude folder, made once and reused."""
    home = os.path.join(work, "home")
    if not os.path.isdir(os.path.join(home, ".claude")):
        os.makedirs(home, exist_ok=True)
        subprocess.run(["cp", "-a", os.path.join(tree, ".claude"), home], check=True)
    return home


def second_account(home):
    """<home>/.claude-personal: hard links to the copy's transcripts, made again at each run so that
    it holds none of the lines appended; and tidepool.conf naming both accounts."""
    second = os.path.join(home, ".claude-personal")
    if os.path.isdir(second):
        shutil.rmtree(second)
    subprocess.run(["cp", "-al", os.path.join(home, ".claude"), second], check=True)
    cache = os.path.join(second, "rate-limits-cache.json")
    if os.path.exists(cache):
        os.remove(cache)
    config = os.path.join(home, ".config", "tidepool")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "tidepool.conf"), "w") as out:
        out.write("[account work]\nfolder=~/.claude\n\n[account personal]\nfolder=~/.claude-personal\n")


def wait_for(what, probe, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.05)
    raise RuntimeError(f"timed out waiting for {what}")


class Session:
    def __init__(self, home):
        self.processes = []
        config = os.path.join(home, "session-bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG)
        bus = subprocess.run(["dbus-daemon", "--config-file=" + config, "--fork",
                              "--print-address=1", "--print-pid=1"],
                             check=True, capture_output=True, text=True).stdout.split()
        self.bus_address, self.bus_pid = bus[0], int(bus[1])
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                    "-nolisten", "tcp"], env=os.environ, pass_fds=[write_end])
        os.close(write_end)
        with os.fdopen(read_end) as display:
            self.display = ":" + display.readline().strip()
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                        DISPLAY=self.display, HOME=home, XDG_RUNTIME_DIR=home,
                        NO_AT_BRIDGE="1", QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)
        for variable in ("CLAUDE_CONFIG_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            self.env.pop(variable, None)

    def start(self, argv, env=None, **kwargs):
        process = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL,
                                   stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def get(self, name, prop):
        result = subprocess.run(["gdbus", "call", "--session", "-d", name, "-o",
                                 "/StatusNotifierItem", "-m", "org.freedesktop.DBus.Properties.Get",
                                 "org.kde.StatusNotifierItem", prop],
                                env=self.env, capture_output=True, text=True, timeout=30)
        return result.stdout.strip() if result.returncode == 0 else None

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        try:
            os.kill(self.bus_pid, 15)
        except ProcessLookupError:
            pass


class LabelSignals:
    """Each XAyatanaNewLabel signal as (bus time in Unix seconds, label), from dbus-monitor."""

    def __init__(self, session):
        self.seen = []
        self.lock = threading.Lock()
        self.monitor = session.start(
            ["dbus-monitor", "--session",
             "type='signal',interface='org.kde.StatusNotifierItem',member='XAyatanaNewLabel'"],
            stdout=subprocess.PIPE)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = None
        for raw in self.monitor.stdout:
            line = raw.decode("utf-8", "replace")
            header = re.match(r"signal time=([0-9.]+) .*member=XAyatanaNewLabel", line)
            if header:
                pending = float(header.group(1))
                continue
            value = re.match(r'\s+string "(.*)"', line)
            if value and pending is not None:
                with self.lock:
                    self.seen.append((pending, value.group(1)))
                pending = None

    def after(self, instant):
        with self.lock:
            return [entry for entry in self.seen if entry[0] >= instant]


def cpu_phase(pid, seconds, interval, append):
    start_cpu = cpu_seconds(pid)
    start = time.monotonic()
    next_line = start + interval
    while time.monotonic() - start < seconds:
        if append and time.monotonic() >= next_line:
            append(assistant_line(time.time(), 3000))
            next_line += interval
        time.sleep(0.05)
    elapsed = time.monotonic() - start
    used = cpu_seconds(pid) - start_cpu
    return 100 * used / elapsed, used, elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the tidepool executable")
    parser.add_argument("home", help="the generated tree (holds .claude)")
    parser.add_argument("--work", default="/tmp/tidepool-tray-bench",
                        help="where the copy of the tree is kept")
    parser.add_argument("--seconds", type=float, default=300)
    parser.add_argument("--interval", type=float, default=5)
    parser.add_argument("--samples", type=int, default=10)
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--cache", type=float, nargs=2, metavar=("P5H", "P7D"))
    parser.add_argument("--cores", type=int, default=0, help="run on the first N CPUs only")
    parser.add_argument("--three-files", action="store_true",
                        help="append to three transcripts in turn, one in a folder made meanwhile")
    parser.add_argument("--accounts", action="store_true",
                        help="two accounts, the second a folder of hard links to the same files")
    args = parser.parse_args()
    if args.cores:
        os.sched_setaffinity(0, range(args.cores))

    home = copied_home(args.home, args.work)
    claude = os.path.join(home, ".claude")
    append = Appender(claude, args.three_files)
    config = os.path.join(home, ".config", "tidepool", "tidepool.conf")
    if os.path.exists(config):
        os.remove(config)
    if args.accounts:
        second_account(home)
    cache = os.path.join(claude, "rate-limits-cache.json")
    if os.path.exists(cache):
        os.remove(cache)
    if args.cache:
        with open(cache, "w") as out:
            json.dump({"captured_at": stamp(time.time()),
                       "rate_limits": {"five_hour": {"used_percentage": args.cache[0]},
                                       "seven_day": {"used_percentage": args.cache[1]}}}, out)
    session = Session(home)
    try:
        session.start(["status-notifier-watcher"])
        session.start(["gtk-sni-tray-standalone", "--top"])
        signals = LabelSignals(session)
        tidepool = session.start([args.program])
        name = f"org.kde.StatusNotifierItem-{tidepool.pid}-1"
        def loaded_title():
            # The title shows an ellipsis until the first load is done.
            label = session.get(name, "XAyatanaLabel")
            return label if label and "…" not in label else None

        first = wait_for("the first title", loaded_title, 120)
        time.sleep(args.settle)
        print(f"load average: {os.getloadavg()[0]:.1f}; title after the first load: {first}")
        print("| phase | CPU % of one core | CPU s / wall s |")
        print("|---|---|---|")
        for phase, writer in (("idle", None), (f"a line every {args.interval:g} s", append)):
            cpu, used, elapsed = cpu_phase(tidepool.pid, args.seconds, args.interval, writer)
            print(f"| {phase} | {cpu:.3f} | {used:.2f} / {elapsed:.1f} |")
        if not args.cache:
            latencies = []
            for _ in range(args.samples):
                before = session.get(name, "XAyatanaLabel")
                written = time.time()
                append(assistant_line(written, LIMIT_5H // 100))
                try:
                    wait_for("a new title", lambda: signals.after(written), 10)
                    latencies.append(signals.after(written)[0][0] - written)
                    now = session.get(name, "XAyatanaLabel")
                    print(f"title {before} -> {now}: {latencies[-1]:.3f} s")
                except RuntimeError:
                    print(f"title {before}: no new title within 10 s")
                time.sleep(args.interval)
            if latencies:
                latencies.sort()
                print(f"line to title: median {latencies[len(latencies) // 2]:.3f} s, "
                      f"max {latencies[-1]:.3f} s, {len(latencies)} of {args.samples} seen")
        if tidepool.poll() is not None:
            raise RuntimeError("tidepool ended during the measurement")
        print(f"peak RSS (VmHWM): {status_kib(tidepool.pid, 'VmHWM') / 1024:.1f} MiB; "
              f"RSS at the end {status_kib(tidepool.pid, 'VmRSS') / 1024:.1f} MiB")
    finally:
        session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
