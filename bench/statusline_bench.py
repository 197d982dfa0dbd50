#!/usr/bin/env python3
"""Times tidepool-statusline on its three paths against one transcript tree.

HOME=<home> must hold .claude/projects (bench/generate_transcripts.py writes one). Each path is
run --runs times, alternating with the others, and the wall time of every run is taken from
fork to exit of the child:

- service: the input carries both rate-limit figures; the cache is written (temporary file,
  fsync, rename) and no transcript is read;
- fresh cache: the input has no rate limits and a fresh cache exists; the cache is read, no
  transcript is read;
- estimate: the input has no rate limits and there is no cache; both windows are scanned.

A run of /bin/true gives the cost of starting a process from this script. The script prints
the median, the 90th percentile and the largest time of each path. The cache that the runs
write is removed at the end; the tree is left as it was.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

SUBSCRIBER = json.dumps({
    "session_id": "bench", "model": {"id": "claude-opus-4-6", "display_name": "Opus"},
    "rate_limits": {"five_hour": {"used_percentage": 42, "resets_at": 1767225600},
                    "seven_day": {"used_percentage": 7.5, "resets_at": 1767830400}}}).encode()
API_KEY_USER = json.dumps({"session_id": "bench", "model": {"id": "claude-opus-4-6"}}).encode()


def timed(command, stdin, env):
    start = time.perf_counter_ns()
    result = subprocess.run(command, input=stdin, env=env, capture_output=True, check=True)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    return elapsed, result.stdout.decode().strip()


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
    env = dict(os.environ, HOME=home)
    size, files = tree_size(os.path.join(home, ".claude", "projects"))
    print(f"tree: {files} files, {size / 1e6:.0f} MB; {os.cpu_count()} CPUs; {args.runs} runs each")

    times = {"process start (/bin/true)": [], "service": [], "fresh cache": [], "estimate": []}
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
                elapsed, lines[name] = timed(command, stdin, env)
                if timing:
                    times[name].append(elapsed)
            os.remove(cache)
            elapsed, lines["estimate"] = timed([args.statusline], API_KEY_USER, env)
            if timing:
                times["estimate"].append(elapsed)
    finally:
        if os.path.lexists(cache):
            os.remove(cache)

    print(f"{'path':<28}{'median ms':>10}{'p90 ms':>10}{'max ms':>10}  line")
    for name, samples in times.items():
        samples.sort()
        p90 = samples[min(len(samples) - 1, int(0.9 * len(samples)))]
        print(f"{name:<28}{statistics.median(samples):>10.2f}{p90:>10.2f}{samples[-1]:>10.2f}"
              f"  {lines.get(name, '')}")


if __name__ == "__main__":
    main()
