#!/usr/bin/env python3
"""What the crab costs the tray host: CPU time of the host's process (utime + stime from
/proc/<pid>/stat) over a period, without tidepool and with tidepool in each crab mood, in a
private X session on Xvfb. Hosts: GNOME Shell in X11 mode with the AppIndicator extension
(the session of the GNOME Shell test), XFCE's panel with its status tray, and KDE Plasma on X11
(plasmashell's CPU).

Each frame path to compare (--frame-path, given as TIDEPOOL_FRAME_PATH to Tidepool: pixmap,
theme-icon or icon-file, each optionally with +properties-changed; "desktop" for the one the
desktop gets) runs in every round, after the round's reading without Tidepool, all in the one
session; the table gives each path's median over the rounds, with the range. Several programs
(builds to compare) each run every path in every round, in the order given."""

import argparse
import importlib
import os
import shutil
import statistics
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


def measure(host, programs, paths, moods, rounds, seconds, settle):
    """{(program, path): {mood: [host CPU above the round's reading without Tidepool]}}, the
    readings without Tidepool, and Tidepool's own CPU per program, path and mood."""
    module, class_name, start_method = HOSTS[host]
    session_class = getattr(importlib.import_module(module), class_name)
    workdir = tempfile.mkdtemp(prefix="tidepool-host-cpu-")
    session = session_class(workdir, workdir)
    runs = [(program, path) for program in programs for path in paths]
    extras = {run: {mood: [] for mood in moods} for run in runs}
    own = {run: {mood: [] for mood in moods} for run in runs}
    baselines = []
    try:
        host = getattr(session, start_method)()
        time.sleep(settle)
        # XFCE's panel runs its tray plugin in a wrapper process of its own.
        host_pids = session.tray_pids() if hasattr(session, "tray_pids") else [host.pid]
        for mood, pct5h, pct7d in MOODS:
            home = os.path.join(workdir, "home-" + mood)
            write_fixture_home(home, pct5h, pct7d)
            # Nobody types in this session: without this the crab would rest after five
            # minutes, and every later reading would see a still crab.
            os.makedirs(os.path.join(home, ".config", "tidepool"))
            with open(os.path.join(home, ".config", "tidepool", "tidepool.conf"), "w") as conf:
                conf.write("[crab]\nrest_after = 0\n")
        for _ in range(rounds):
            baseline = host_cpu(host_pids, seconds)
            baselines.append(baseline)
            for number, (program, path) in enumerate(runs):
                for mood in moods:
                    home = os.path.join(workdir, "home-" + mood)
                    env = dict(session.env, HOME=home, QT_QPA_PLATFORM="xcb",
                               XDG_CONFIG_HOME=os.path.join(home, ".config"))
                    if path != "desktop":
                        env["TIDEPOOL_FRAME_PATH"] = path
                    tidepool = session.start("tidepool-%d-%s-%s" % (number, path, mood),
                                             [program], env=env)
                    time.sleep(settle)
                    if tidepool.poll() is not None:
                        raise RuntimeError("tidepool ended with status %d" % tidepool.returncode)
                    own_start = cpu_seconds(tidepool.pid)
                    cpu = host_cpu(host_pids, seconds)
                    own[(program, path)][mood].append(
                        100 * (cpu_seconds(tidepool.pid) - own_start) / seconds)
                    if tidepool.poll() is not None:
                        raise RuntimeError("tidepool ended with status %d" % tidepool.returncode)
                    extras[(program, path)][mood].append(cpu - baseline)
                    tidepool.terminate()
                    tidepool.wait(timeout=30)
                    time.sleep(2)
    finally:
        session.close()
        shutil.rmtree(workdir, True)
    return extras, baselines, own


def spread(values, sign="%+.2f"):
    """The median of `values` and their range."""
    return (sign + " (" + sign + " to " + sign + ")") % (
        statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("programs", nargs="+", metavar="program",
                        help="a tidepool executable (several: builds to compare)")
    parser.add_argument("--host", choices=sorted(HOSTS), default="gnome")
    parser.add_argument("--frame-path", action="append", dest="paths",
                        help="a frame path to measure (repeatable; default: desktop)")
    parser.add_argument("--mood", action="append", dest="moods",
                        choices=[mood for mood, _, _ in MOODS],
                        help="a mood to measure (repeatable; default: all three)")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--settle", type=float, default=8)
    args = parser.parse_args()

    paths = args.paths or ["desktop"]
    moods = [mood for mood, _, _ in MOODS if not args.moods or mood in args.moods]
    extras, baselines, own = measure(args.host, args.programs, paths, moods, args.rounds,
                                     args.seconds, args.settle)
    print("%s, %d round(s) of %g s: the host's CPU %% of one core above the same round's "
          "reading without Tidepool, median (range)" % (args.host, args.rounds, args.seconds))
    own_mood = "busy" if "busy" in moods else moods[-1]
    print("| frame path | " + " | ".join(moods) + " | Tidepool's own CPU %% (%s) |" % own_mood)
    print("|---|" + "---|" * (len(moods) + 1))
    for run in extras:
        program, path = run
        name = path if len(args.programs) == 1 else "%s %s" % (program, path)
        print("| %s | %s | %s |" % (name, " | ".join(spread(extras[run][mood]) for mood in moods),
                                     spread(own[run][own_mood], "%.2f")))
    print("host without Tidepool: %s" % spread(baselines, "%.2f"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
