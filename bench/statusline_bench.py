#!/usr/bin/env python3
"""Times tidepool-statusline on its paths against one transcript tree.

HOME=<home> must hold .claude/projects (bench/generate_transcripts.py writes one). Each path is
run --runs times, alternating with the others; of every run the wall time is taken from fork to
exit of the child, and its CPU time (user + system) from getrusage(RUSAGE_CHILDREN):

- service: the input carries both rate-limit figures; the cache is written (temporary file,
  fsync, rename) and no transcript is read;
- fresh cache: the input has no rate limits and a fresh cache exists; the cache is read, no
  transcript is read;
- estimate, first redraw: the input has no rate limits, there is no cache, no kept estimate and
  no kept ledger; both windows are scanned and the estimate and the ledger are kept;
- estimate, following redraw: the same right after it; the kept estimate is read, no transcript;
- estimate, first redraw, kept ledger: the first redraw in a new terminal after an earlier one:
  no kept estimate, but the kept ledger of the redraw before; the tree is walked and nothing read.

The kept estimate goes to a temporary XDG_CACHE_HOME, removed at the end.

A run of /bin/true gives the cost of starting a process from this script. The script prints
the median, the 90th percentile and the largest wall time of each path, and its median CPU
time. The cache that the runs write is removed at the end; the tree is left as it was.
"""

import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# Resets ahead of the runs: a cache whose window has ended is not read as the service's figure.
SUBSCRIBER = json.dumps({
    "session_id": "bench", "model": {"id": "claude-opus-4-6", "display_name": "Opus"},
    "rate_limits": {"five_hour": {"used_percentage": 42, "resets_at": int(time.time()) + 4 * 3600},
                    "seven_day": {"used_percentage": 7.5,
                                  "resets_at": int(time.time()) + 5 * 86400}}}).encode()
API_KEY_USER = json.dumps({"session_id": "bench", "model": {"id": "claude-opus-4-6"}}).encode()


def children_cpu_ms():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (usage.ru_utime + usage.ru_stime) * 1e3


def timed(command, stdin, env):
    """Wall and CPU milliseconds of one run, and the line it printed."""
    cpu_before = children_cpu_ms()
    start = time.perf_counter_ns()
    result = subprocess.run(command, input=stdin, env=env, capture_output=True, check=True)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    return elapsed, children_cpu_ms() - cpu_before, result.stdout.decode().strip()


def tree_size(projects):
    total = 0
    files = 0
    for folder, _, names in os.walk(projects):
        for name in names:
            total += os.path.getsize(os.path.join(folder, name))
            files += 1
    return total, files


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("statusline", help="path of the tidepool-statusline binary")
    parser.add_argument("home", help="HOME with .claude/projects")
    parser.add_argument("--runs", type=int, default=30)
    args = parser.parse_args()

    # A relative HOME is not taken as the home directory; the binary would fall back to the
    # password database's.
    home = os.path.abspath(args.home)
    cache = os.path.join(home, ".claude", "rate-limits-cache.json")
    if os.path.lexists(cache):
        sys.exit(f"{cache} exists; point the benchmark at a home of its own")
    xdg_cache = tempfile.mkdtemp(prefix="statusline-bench-cache-")
    estimate = os.path.join(xdg_cache, "tidepool", "statusline-estimate.json")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=xdg_cache)
    env.pop("CLAUDE_CONFIG_DIR", None)
    size, files = tree_size(os.path.join(home, ".claude", "projects"))
    print(f"tree: {files} files, {size / 1e6:.0f} MB; {os.cpu_count()} CPUs; {args.runs} runs each")

    ledger = os.path.join(xdg_cache, "tidepool", "ledger-168h.bin")
    names = ["process start (/bin/true)", "service", "fresh cache", "estimate, first redraw",
             "estimate, following redraw", "estimate, first redraw, kept ledger"]
    times = {name: [] for name in names}
    cpu = {name: [] for name in names}
    lines = {}
    try:
        # One untimed round warms the page cache for every path.
        for timing in (False,) + (True,) * args.runs:
            rounds = [
                ("process start (/bin/true)", ["/bin/true"], b""),
                ("service", [args.statusline], SUBSCRIBER),
                ("fresh cache", [args.statusline], API_KEY_USER),
            ]
            for name, command, stdin in rounds:
                elapsed, used, lines[name] = timed(command, stdin, env)
                if timing:
                    times[name].append(elapsed)
                    cpu[name].append(used)
            os.remove(cache)
            for path in (estimate, ledger):
                if os.path.lexists(path):
                    os.remove(path)
            for name in ("estimate, first redraw", "estimate, following redraw",
                         "estimate, first redraw, kept ledger"):
                if name.endswith("kept ledger"):
                    os.remove(estimate)
                elapsed, used, lines[name] = timed([args.statusline], API_KEY_USER, env)
                if timing:
                    times[name].append(elapsed)
                    cpu[name].append(used)
    finally:
        if os.path.lexists(cache):
            os.remove(cache)
        shutil.rmtree(xdg_cache, ignore_errors=True)

    print(f"{'path':<28}{'median ms':>10}{'p90 ms':>10}{'max ms':>10}{'CPU ms':>10}  line")
    for name, samples in times.items():
        samples.sort()
        p90 = samples[min(len(samples) - 1, int(0.9 * len(samples)))]
        print(f"{name:<28}{statistics.median(samples):>10.2f}{p90:>10.2f}{samples[-1]:>10.2f}"
              f"{statistics.median(cpu[name]):>10.2f}  {lines.get(name, '')}")


if __name__ == "__main__":
    main()
