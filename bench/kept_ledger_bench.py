#!/usr/bin/env python3
"""Times the one-shot programs that start from a kept ledger against cat of the same files.

The runs use a private copy of <home>'s .claude folder made of hard links (the same inodes, so
the same page cache; nothing is written to <home>), with the newest transcript copied for real
so that lines can be appended to it, and a private XDG_CACHE_HOME. Pinned to the first --cores
CPUs (as taskset -c 0,...,N-1) or to those --cpus lists, each case alternates --runs times with
cat of the files modified within 7 days (what a run from nothing reads), each run timed from its
start to its exit:

- cold: tidepool-snapshot with no kept ledger (removed before each run), and, with --before, the
  same for another build (today's, which keeps none): the cost of a first run; the same for
  --history --days 7;
- repeated: tidepool-snapshot again, the kept ledger of the run before in place, nothing changed;
- appended: the same after one assistant line appended to the newest transcript;
- history N: tidepool-snapshot --history --days N repeated (7, and 30 for the dashboard's);
- status line: with --statusline, its first redraw in a new terminal (no rate limits in the input,
  no kept estimate, the kept ledger in place).

With --before-repeated, each repeated case also runs with the --before build (and the status
line with --before-statusline) right after this build's, so that the two builds are timed in
one series at the same load.

It prints the medians (wall and CPU time, the ratio of each run to the cat beside it), the kept
files' sizes and /bin/true for the cost of starting a process from this script.
"""

import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HOUR = 3600.0
API_KEY_USER = json.dumps({"session_id": "bench", "model": {"id": "claude-opus-4-6"}}).encode()


def week_files(projects, now):
    found = []
    for folder, subfolders, names in os.walk(projects):
        subfolders[:] = [name for name in subfolders if not name.startswith(".")]
        for name in names:
            if name.startswith(".") or not name.endswith(".jsonl"):
                continue
            path = os.path.join(folder, name)
            status = os.stat(path)
            if status.st_mtime >= now - 168 * HOUR:
                found.append((status.st_mtime, path))
    return [path for _, path in sorted(found)]


def timed(argv, env, stdin=b"", keep_output=True):
    """(wall seconds, CPU seconds, output) of one run; the output goes to /dev/null unless kept."""
    with tempfile.TemporaryFile() as out:
        started = time.perf_counter()
        child = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE,
                                 stdout=out if keep_output else subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        child.stdin.write(stdin)
        child.stdin.close()
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - started
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{argv} exited with status {os.waitstatus_to_exitcode(status)}")
        out.seek(0)
        return elapsed, usage.ru_utime + usage.ru_stime, out.read()


def assistant_line(at):
    stamp = datetime.datetime.fromtimestamp(at, datetime.timezone.utc).isoformat(
        timespec="milliseconds").replace("+00:00", "Z")
    return json.dumps({"type": "assistant", "timestamp": stamp, "message": {
        "model": "claude-opus-4-6", "usage": {"input_tokens": 10, "output_tokens": 20,
                                               "cache_creation_input_tokens": 30}}}) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("snapshot", help="the tidepool-snapshot binary")
    parser.add_argument("home", help="the generated tree (holds .claude/projects)")
    parser.add_argument("--before", help="another tidepool-snapshot to time cold runs against")
    parser.add_argument("--statusline", help="the tidepool-statusline binary")
    parser.add_argument("--before-repeated", action="store_true",
                        help="time the repeated cases of the --before build too")
    parser.add_argument("--before-statusline",
                        help="another tidepool-statusline, timed beside --statusline")
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--cores", type=int, default=2, help="run on the first N CPUs only")
    parser.add_argument("--cpus", help="run on these CPUs instead, e.g. 4,5")
    args = parser.parse_args()
    if args.cpus:
        os.sched_setaffinity(0, [int(cpu) for cpu in args.cpus.split(",")])
    elif args.cores:
        os.sched_setaffinity(0, range(args.cores))

    work = tempfile.mkdtemp(prefix="kept-ledger-bench-")
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        subprocess.run(["cp", "-al", os.path.join(args.home, ".claude"),
                        os.path.join(home, ".claude")], check=True)
        projects = os.path.join(home, ".claude", "projects")
        files = week_files(projects, time.time())
        if not files:
            sys.exit(f"no transcript under {projects} was modified within 7 days")
        grown = files[-1]
        shutil.copy2(grown, grown + ".copy")
        os.replace(grown + ".copy", grown)
        cache = os.path.join(work, "cache")
        kept = os.path.join(cache, "tidepool")
        env = {key: value for key, value in os.environ.items() if key != "CLAUDE_CONFIG_DIR"}
        env.update(HOME=home, XDG_CACHE_HOME=cache)
        week_bytes = sum(os.path.getsize(path) for path in files)
        print(f"load average {os.getloadavg()[0]:.1f}; CPUs {sorted(os.sched_getaffinity(0))}; "
              f"{len(files)} files, {week_bytes / 1e6:.1f} MB modified within 7 days")

        def cat():
            return timed(["cat", "--", *files], env, keep_output=False)[0]

        week_ledger = os.path.join(kept, "ledger-168h.bin")

        def forget():
            if os.path.exists(week_ledger):
                os.remove(week_ledger)

        def primed(binary):
            return lambda: timed([binary], env)


        def append():
            with open(grown, "a") as out:
                out.write(assistant_line(time.time()))

        def forget_estimate():
            path = os.path.join(kept, "statusline-estimate.json")
            if os.path.exists(path):
                os.remove(path)

        snapshot = [args.snapshot]
        cases = [("/bin/true", ["/bin/true"], None, b""),
                 ("cold", snapshot, forget, b"")]
        history7 = ["--history", "--days", "7"]
        if args.before:
            cases.append(("cold, --before build", [args.before], forget, b""))
        cases.append(("history 7, cold", snapshot + history7, forget, b""))
        if args.before:
            cases.append(("history 7, cold, --before build", [args.before] + history7, forget,
                          b""))
        builds = [("", args.snapshot)]
        if args.before and args.before_repeated:
            builds.append((", --before build", args.before))
        for suffix, binary in builds:
            cases.append(("repeated" + suffix, [binary], primed(binary), b""))
        for suffix, binary in builds:
            cases.append(("appended" + suffix, [binary], append, b""))
        for days in (7, 30):
            for suffix, binary in builds:
                cases.append((f"history {days}, repeated{suffix}",
                              [binary, "--history", "--days", str(days)], None, b""))
        status_lines = [("", args.statusline)]
        if args.before_statusline:
            status_lines.append((", --before build", args.before_statusline))
        for suffix, binary in status_lines:
            if binary:
                cases.append(("status line, first redraw, kept ledger" + suffix, [binary],
                              forget_estimate, API_KEY_USER))

        results = {name: [] for name, _, _, _ in cases}
        # One untimed round warms the page cache and writes the kept ledgers.
        for timing in (False,) + (True,) * args.runs:
            for name, argv, before, stdin in cases:
                if before:
                    before()
                cat_wall = cat()
                wall, cpu, _ = timed(argv, env, stdin)
                if timing:
                    results[name].append((wall, cpu, cat_wall))

        print(f"medians of {args.runs} runs, each beside a cat of the 7-day files:")
        print("| case | wall ms | CPU ms | cat ms | ratio to cat |")
        print("|---|---|---|---|---|")
        for name, runs in results.items():
            print(f"| {name} | {statistics.median(w for w, _, _ in runs) * 1e3:.1f} | "
                  f"{statistics.median(c for _, c, _ in runs) * 1e3:.1f} | "
                  f"{statistics.median(c for _, _, c in runs) * 1e3:.1f} | "
                  f"{statistics.median(w / c for w, _, c in runs):.3f} |")
        for name in sorted(os.listdir(kept)):
            print(f"kept: {name}, {os.path.getsize(os.path.join(kept, name)) / 1e6:.2f} MB")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
