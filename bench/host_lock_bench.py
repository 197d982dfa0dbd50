#!/usr/bin/env python3
"""What a busy crab costs the tray host while the screen is locked: the host's CPU (as
host_cpu_bench.py reads it) without tidepool, with tidepool and a busy crab, and with the same
tidepool while a stand-in screen saver on the session bus reports the screen saver active, in
rounds, in one private X session per run. The stand-in (tests/shell/screen_saver_stand_in) owns
org.freedesktop.ScreenSaver from before the first reading; it answers GetActive true before each
tidepool starts and sends ActiveChanged(true) once it has, and it counts the item's NewIcon
signals, which are the frames the crab sent during each reading."""

import argparse
import importlib
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

# host_cpu_bench puts tests/support on the path.
from host_cpu_bench import HOSTS, host_cpu
from idle_bench import cpu_seconds
from session import item_name, wait_for, write_fixture_home

SERVICE, SAVER_PATH = "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"
CASES = ("no tidepool", "unlocked busy", "locked busy")


class Saver:
    """The stand-in screen saver of one session, driven and read over the session bus."""

    def __init__(self, session, program):
        self.session = session
        if SERVICE in session.names():
            raise RuntimeError("%s is already owned on this host's bus" % SERVICE)
        session.start("screen-saver", [program, SERVICE, SAVER_PATH])
        wait_for("the stand-in screen saver", lambda: SERVICE in session.names())

    def set_active(self, active):
        if self.session.call(SERVICE, "/Control", "test.ScreenSaver.Control.SetActive",
                             "true" if active else "false") is None:
            raise RuntimeError("the stand-in screen saver did not answer SetActive")

    def frames(self, item):
        """The frames `item` had sent when it answered a call made now."""
        if self.session.get(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                            "XAyatanaLabel") is None:
            raise RuntimeError("the item %s did not answer" % item)
        out = self.session.call(SERVICE, "/Control", "test.ScreenSaver.Control.Frames") or ""
        found = re.search(r"uint32 (\d+)", out)
        if not found:
            raise RuntimeError("the stand-in screen saver did not answer Frames")
        return int(found.group(1))


def reading(host_pids, seconds, saver, item, tidepool):
    """The host's CPU over `seconds`, tidepool's own and the frames it sent meanwhile."""
    frames = saver.frames(item)
    own = cpu_seconds(tidepool.pid)
    cpu = host_cpu(host_pids, seconds)
    own = 100 * (cpu_seconds(tidepool.pid) - own) / seconds
    if tidepool.poll() is not None:
        raise RuntimeError("tidepool ended with status %d" % tidepool.returncode)
    return cpu, own, saver.frames(item) - frames


def measure(host, program, saver_program, rounds, seconds, settle):
    module, class_name, start_method = HOSTS[host]
    session_class = getattr(importlib.import_module(module), class_name)
    workdir = tempfile.mkdtemp(prefix="tidepool-host-lock-")
    session = session_class(workdir, workdir)
    rows = []
    try:
        host = getattr(session, start_method)()
        time.sleep(settle)
        host_pids = session.tray_pids() if hasattr(session, "tray_pids") else [host.pid]
        saver = Saver(session, saver_program)
        for number in range(rounds):
            rows.append((number, CASES[0], host_cpu(host_pids, seconds), None, None))
            # A fresh cache each round, so that the crab stays busy however long the run.
            home = os.path.join(workdir, "home-%d" % number)
            write_fixture_home(home, 60, 10)
            saver.set_active(True)
            tidepool = session.start("tidepool-%d" % number, [program],
                                     env=dict(session.env, HOME=home, QT_QPA_PLATFORM="xcb"))
            item = item_name(tidepool.pid, 1)
            wait_for("tidepool's item", lambda: item in session.names(), 60)
            saver.set_active(True)
            time.sleep(settle)
            rows.append((number, CASES[2]) + reading(host_pids, seconds, saver, item, tidepool))
            saver.set_active(False)
            time.sleep(settle)
            rows.append((number, CASES[1]) + reading(host_pids, seconds, saver, item, tidepool))
            tidepool.terminate()
            tidepool.wait(timeout=30)
            time.sleep(2)
    finally:
        session.close()
        shutil.rmtree(workdir, True)
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("program", help="the tidepool executable")
    parser.add_argument("saver", help="the stand-in screen saver (screen_saver_stand_in)")
    parser.add_argument("--host", choices=sorted(HOSTS), default="gnome")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--settle", type=float, default=8)
    args = parser.parse_args()

    rows = measure(args.host, args.program, args.saver, args.rounds, args.seconds, args.settle)
    print("| %s, round | case | host CPU %% of one core | tidepool's own CPU %% | frames sent |"
          % args.host)
    print("|---|---|---|---|---|")
    for number, case, cpu, own, frames in rows:
        print("| %d | %s | %.2f | %s | %s |" % (number + 1, case, cpu,
                                               "" if own is None else "%.2f" % own,
                                               "" if frames is None else frames))
    print()
    print("| %s | median host CPU %% | min–max | frames per reading |" % args.host)
    print("|---|---|---|---|")
    for case in CASES:
        cpus = [row[2] for row in rows if row[1] == case]
        frames = [row[4] for row in rows if row[1] == case and row[4] is not None]
        print("| %s | %.2f | %.2f–%.2f | %s |" % (
            case, statistics.median(cpus), min(cpus), max(cpus),
            "%d–%d" % (min(frames), max(frames)) if frames else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
