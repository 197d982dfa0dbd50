#!/usr/bin/env python3
"""Times `tidepool-snapshot --history --days N` against another command over the same tree.

Both run with HOME=<home>, pinned to the first --cores CPUs (as taskset -c 0,...,N-1), after one
warm-up run of each that also warms the page cache. Then they alternate, --runs times, each run
timed from its start to its exit, its CPU time (user + system of all its threads and children)
and peak resident set size taken from os.wait4. The output goes to a temporary file, and the
history's JSON is parsed to check that the run succeeded.

--against gives the other command as one string, split as a shell splits words, for instance a
command-line peer installed in a temporary folder; {since} in it becomes the date N days before
today (YYYYMMDD, local time). Without it only the snapshot is timed.
"""

import argparse
import datetime
import json
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv, home):
    """(wall seconds, CPU seconds, peak RSS in KiB, output bytes) of one run."""
    # An empty cache folder for each run: a history from nothing, not from a kept ledger.
    cache = tempfile.TemporaryDirectory(prefix="history-bench-cache-")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=cache.name)
    with cache, tempfile.TemporaryFile() as out:
        started = time.perf_counter()
        child = subprocess.Popen(argv, env=env, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - started
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{shlex.join(argv)} exited with status {os.waitstatus_to_exitcode(status)}")
        out.seek(0)
        return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, out.read()


def main():
    default_binary = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build",
                                  "release", "tools", "snapshot", "tidepool-snapshot")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("home", help="the generated tree (holds .claude/projects)")
    parser.add_argument("--binary", default=os.path.normpath(default_binary))
    parser.add_argument("--days", type=int, default=7)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--cores", type=int, default=2, help="run on the first N CPUs only")
    parser.add_argument("--against", help="the command to compare with; {since} is replaced")
    args = parser.parse_args()
    if args.cores:
        os.sched_setaffinity(0, range(args.cores))

    since = (datetime.date.today() - datetime.timedelta(days=args.days)).strftime("%Y%m%d")
    commands = {"tidepool-snapshot": [args.binary, "--history", "--days", str(args.days)]}
    if args.against:
        commands["against"] = shlex.split(args.against.replace("{since}", since))

    print(f"load average before the runs: {os.getloadavg()[0]:.1f}; "
          f"CPUs: {sorted(os.sched_getaffinity(0))}")
    for name, argv in commands.items():
        print(f"{name}: {shlex.join(argv)}")
        output = run(argv, args.home)[3]
        if name == "tidepool-snapshot":
            history = json.loads(output)
            print(f"  history: {history['files']} files, {history['bytes'] / 1e6:.1f} MB read, "
                  f"{sum(day['messages'] for day in history['daily'])} messages in "
                  f"{len(history['daily'])} days")

    results = {name: [] for name in commands}
    for _ in range(args.runs):
        for name, argv in commands.items():
            results[name].append(run(argv, args.home)[:3])

    print(f"medians of {args.runs} runs, alternated:")
    print("| command | wall s | CPU s | peak RSS MiB | wall s of each run |")
    print("|---|---|---|---|---|")
    for name, runs in results.items():
        walls = [wall for wall, _, _ in runs]
        print(f"| {name} | {statistics.median(walls):.3f} | "
              f"{statistics.median(cpu for _, cpu, _ in runs):.3f} | "
              f"{statistics.median(rss for _, _, rss in runs) / 1024:.1f} | "
              + ", ".join(f"{wall:.3f}" for wall in walls) + " |")
    if args.against:
        ratios = [other[0] / ours[0] for ours, other in zip(results["tidepool-snapshot"],
                                                            results["against"])]
        print(f"wall time of the other command / tidepool-snapshot's, median of the pairs: "
              f"{statistics.median(ratios):.1f}")


if __name__ == "__main__":
    main()
