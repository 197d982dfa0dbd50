#!/usr/bin/env python3
"""Idle cost of the tray utility: CPU time and resident memory of a running `tidepool` over a
period with the panel closed, once with the relaxed crab and once with the busy one, each in a
private X session with trayer as the tray host (the session of the X-session test)."""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from session import Session  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# Fixture percentages: 25 % and 40 % leave the crab relaxed, 60 % makes it busy.
CASES = [("relaxed", 25, 40, 0.2), ("busy", 60, 10, 1.0)]
RSS_LIMIT_MB = 60


def cpu_seconds(pid):
    """utime + stime of `pid`, in seconds, from /proc/<pid>/stat."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # After the command name: state is field 3, utime field 14 and stime field 15.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise RuntimeError("no VmRSS for %d" % pid)


def measure(program, pct5h, pct7d, seconds, settle):
    workdir = tempfile.mkdtemp(prefix="tidepool-idle-")
    session = Session(workdir, workdir)
    try:
        session.start_display()
        session.start_bus()
        session.start_tray()
        tidepool = session.start_tidepool(program, pct5h, pct7d)
        session.wait_for_crab(tidepool.pid, 30)
        # The first load and the first deliveries are start-up work, not idling.
        time.sleep(settle)
        start_cpu = cpu_seconds(tidepool.pid)
        start = time.monotonic()
        peak_rss = 0.0
        while time.monotonic() - start < seconds:
            peak_rss = max(peak_rss, rss_mb(tidepool.pid))
            time.sleep(1)
        elapsed = time.monotonic() - start
        used = cpu_seconds(tidepool.pid) - start_cpu
        final_rss = rss_mb(tidepool.pid)
        if tidepool.poll() is not None:
            raise RuntimeError("tidepool ended during the measurement")
        return 100 * used / elapsed, used, elapsed, max(peak_rss, final_rss), final_rss
    finally:
        session.close()
        shutil.rmtree(workdir, True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("program", help="the tidepool executable")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=5)
    args = parser.parse_args()

    print("| crab | CPU % of one core | CPU s / wall s | peak RSS MB | RSS at end MB | target |")
    print("|---|---|---|---|---|---|")
    met = True
    for name, pct5h, pct7d, cpu_limit in CASES:
        cpu, used, elapsed, peak, final = measure(args.program, pct5h, pct7d, args.seconds,
                                                  args.settle)
        ok = cpu < cpu_limit and peak < RSS_LIMIT_MB
        met = met and ok
        print("| %s | %.3f | %.2f / %.1f | %.1f | %.1f | CPU < %s %%, RSS < %d MB: %s |" %
              (name, cpu, used, elapsed, peak, final, cpu_limit, RSS_LIMIT_MB,
               "met" if ok else "missed"))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
