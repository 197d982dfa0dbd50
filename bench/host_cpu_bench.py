#!/usr/bin/env python3
"""What the crab costs the tray host: CPU time of the host's process (utime + stime from
/proc/<pid>/stat) over a period, without tidepool and with tidepool in each crab mood, in a
private X session on Xvfb. Hosts: GNOME Shell in X11 mode with the AppIndicator extension
(the session of the GNOME Shell test), XFCE's panel with its status tray, and KDE Plasma on X11
(plasmashell's CPU)."""

import argparse
import importlib
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from idle_bench import cpu_seconds  # noqa: E402
from session import write_fixture_home  # noqa: E402

# Fixture percentages for each mood: below 50 % relaxed, from 50 % busy, from 80 % exhausted.
MOODS = [("relaxed", 25, 40), ("busy", 60, 10), ("exhausted", 90, 10)]
# Each host's session module, its class and the method that starts the host and returns the
# process that draws the items.
HOSTS = {"gnome": ("gnome_session", "GnomeSession", "start_gnome_shell"),
         "xfce": ("xfce_session", "XfceSession", "start_xfce_panel"),
         "plasma": ("plasma_session", "PlasmaSession", "start_plasma")}


def host_cpu(pids, seconds):
    """CPU % of one core of the processes `pids` together over `seconds`."""
    start_cpu = sum(cpu_seconds(pid) for pid in pids)
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    return 100 * (sum(cpu_seconds(pid) for pid in pids) - start_cpu) / elapsed


def measure(host, program, seconds, settle):
    module, class_name, start_method = HOSTS[host]
    session_class = getattr(importlib.import_module(module), class_name)
    workdir = tempfile.mkdtemp(prefix="tidepool-host-cpu-")
    session = session_class(workdir, workdir)
    rows = []
    try:
        host = getattr(session, start_method)()
        time.sleep(settle)
        # XFCE's panel runs its tray plugin in a wrapper process of its own.
        host_pids = session.tray_pids() if hasattr(session, "tray_pids") else [host.pid]
        rows.append(("no tidepool", host_cpu(host_pids, seconds), None))
        for mood, pct5h, pct7d in MOODS:
            home = os.path.join(workdir, "home-" + mood)
            write_fixture_home(home, pct5h, pct7d)
            env = dict(session.env, HOME=home, QT_QPA_PLATFORM="xcb")
            tidepool = session.start("tidepool-" + mood, [program], env=env)
            time.sleep(settle)
            if tidepool.poll() is not None:
                raise RuntimeError("tidepool ended with status %d" % tidepool.returncode)
            own_start = cpu_seconds(tidepool.pid)
            cpu = host_cpu(host_pids, seconds)
            own = 100 * (cpu_seconds(tidepool.pid) - own_start) / seconds
            if tidepool.poll() is not None:
                raise RuntimeError("tidepool ended with status %d" % tidepool.returncode)
            rows.append((mood, cpu, own))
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
    parser.add_argument("--host", choices=sorted(HOSTS), default="gnome")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--settle", type=float, default=8)
    args = parser.parse_args()

    rows = measure(args.host, args.program, args.seconds, args.settle)
    baseline = rows[0][1]
    print("| %s | host CPU %% of one core | host's extra over no tidepool | tidepool's own CPU %% |"
          % args.host)
    print("|---|---|---|---|")
    for name, cpu, own in rows:
        extra = "" if own is None else "%+.2f" % (cpu - baseline)
        print("| %s | %.2f | %s | %s |" % (name, cpu, extra, "" if own is None else "%.2f" % own))
    return 0


if __name__ == "__main__":
    sys.exit(main())
