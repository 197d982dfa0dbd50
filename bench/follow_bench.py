#!/usr/bin/env python3
"""tidepool-snapshot --follow on a large history: its CPU while nothing changes and while a line
is appended every few seconds, as bench/tray_bench.py measures the tray.

It runs with HOME=<work>/home, the same copy of the tree's .claude folder as tray_bench.py makes
(lines are appended to it, never to the tree itself), prints --format text, and is measured
from its first line on, after --settle seconds: utime + stime from /proc/<pid>/stat over
--seconds with nothing changing, then over --seconds with a line appended every --interval
seconds (to three transcripts in turn, the third in a folder made at its first line, with
--three-files). The lines it printed meanwhile are counted.
"""

import argparse
import os
import select
import subprocess
import sys
import time

from tray_bench import Appender, copied_home, cpu_phase


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the tidepool-snapshot executable")
    parser.add_argument("home", help="the generated tree (holds .claude)")
    parser.add_argument("--work", default="/tmp/tidepool-tray-bench",
                        help="where the copy of the tree's .claude folder is kept")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--interval", type=float, default=1)
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--cores", type=int, default=0, help="run on the first N CPUs only")
    parser.add_argument("--three-files", action="store_true",
                        help="append to three transcripts in turn, one in a folder made meanwhile")
    args = parser.parse_args()
    if args.cores:
        os.sched_setaffinity(0, range(args.cores))

    home = copied_home(args.home, args.work)
    append = Appender(os.path.join(home, ".claude"), args.three_files)
    env = {key: value for key, value in os.environ.items()
           if key not in ("CLAUDE_CONFIG_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME")}
    env["HOME"] = home
    follower = subprocess.Popen([args.program, "--follow", "--format", "text"], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    lines = []
    try:
        ready, _, _ = select.select([follower.stdout], [], [], 120)
        if not ready:
            raise RuntimeError("no first line within 120 s")
        first = follower.stdout.readline().decode().strip()
        os.set_blocking(follower.stdout.fileno(), False)

        def drain():
            data = follower.stdout.read()
            if data:
                lines.extend(data.decode().splitlines())

        time.sleep(args.settle)
        drain()
        print(f"load average: {os.getloadavg()[0]:.1f}; first line: {first}")
        print("| phase | CPU % of one core | CPU s / wall s | lines printed |")
        print("|---|---|---|---|")
        for phase, writer in (("idle", None), (f"a line every {args.interval:g} s", append)):
            before = len(lines)
            cpu, used, elapsed = cpu_phase(follower.pid, args.seconds, args.interval, writer)
            time.sleep(1.5)
            drain()
            print(f"| {phase} | {cpu:.3f} | {used:.2f} / {elapsed:.1f} | {len(lines) - before} |")
        if follower.poll() is not None:
            raise RuntimeError("tidepool-snapshot ended during the measurement")
    finally:
        follower.terminate()
        follower.wait(timeout=30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
