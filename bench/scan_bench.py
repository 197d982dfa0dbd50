#!/usr/bin/env python3
"""Times one tidepool-snapshot run against cat of the same transcript bytes.

With HOME=<home>, one snapshot run reads every file modified within the 7-day window once, for
both windows (the 5-hour files are among them). This script lists those files the way the
scanner selects them, warms the page cache, and then alternates, --runs times: cat of the 7-day
list to /dev/null, and one snapshot run. It reports the medians of the wall times, MB/s (10^6
bytes per second) of the snapshot, the ratio of the snapshot's time to cat's (target: at most
0.8), and the peak resident set size of the snapshot (getrusage of the child), set against the
memory target: the largest transcript read plus 64 MiB per scanning thread. --verify recounts
both windows in Python and compares them with the snapshot's output.

--cores N pins this script and its children (cat and the snapshot) to the first N CPUs, as
taskset -c 0,...,N-1 does; the scanner sizes its thread pool from that affinity mask. When run
as root, --cores also re-runs this script in a private mount namespace (unshare) where
/sys/devices/system/cpu/online reads "0-(N-1)", so that whatever counts the online CPUs instead
(std::thread::hardware_concurrency, the C library's sizing of malloc arenas) sees what a
machine with N cores shows; --keep-online skips that and measures the plain taskset case.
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
import threading
import time

HOUR = 3600.0
WINDOWS = (5, 168)
MIB = 1 << 20
SHORT_NAMES = {
    "claude-opus-4-6": "opus-4-6",
    "claude-sonnet-4-6": "sonnet-4-6",
    "claude-haiku-4-5-20251001": "haiku-4-5",
}


def transcript_files(projects):
    """(path, size, mtime) of every file the scanner would consider, as it selects them."""
    found = []
    for folder, subfolders, names in os.walk(projects, followlinks=False):
        subfolders[:] = [name for name in subfolders if not name.startswith(".")]
        for name in names:
            if name.startswith(".") or name.rpartition(".")[2] != "jsonl" or "." not in name:
                continue
            path = os.path.join(folder, name)
            try:
                status = os.stat(path)
            except OSError:
                continue
            if os.path.isfile(path):
                found.append((path, status.st_size, status.st_mtime))
    return found


def in_window(files, hours, now):
    cutoff = now - hours * HOUR
    return [entry for entry in files if entry[2] >= cutoff]


ONLINE_FILE = "/sys/devices/system/cpu/online"
NAMESPACE_MARK = "SCAN_BENCH_ONLINE_CPUS"


def show_only_cores(cores):
    """Re-runs this script where the online-CPU file lists `cores` CPUs; returns only if it
    cannot (not root, or unshare fails to start)."""
    if os.environ.get(NAMESPACE_MARK) or os.geteuid() != 0:
        return
    online = tempfile.NamedTemporaryFile("w", prefix="scan-bench-online-", delete=False)
    online.write(f"0-{cores - 1}\n" if cores > 1 else "0\n")
    online.close()
    inner = (f"mount --bind {shlex.quote(online.name)} {ONLINE_FILE} && "
             f"exec {shlex.join([sys.executable, *sys.argv])}")
    env = dict(os.environ, **{NAMESPACE_MARK: online.name})
    try:
        status = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                 inner], env=env).returncode
    except OSError:
        os.unlink(online.name)
        return
    os.unlink(online.name)
    sys.exit(status)


def machine_cpus():
    with open("/proc/cpuinfo") as info:
        return sum(1 for line in info if line.startswith("processor"))


def run_cat(lists):
    """Wall seconds for cat of each list in turn, output to /dev/null."""
    started = time.perf_counter()
    for paths in lists:
        # cat with no file names would read standard input.
        if paths:
            subprocess.run(["cat", "--", *paths], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - started


class ThreadCounter:
    """Samples a running process's thread count; used only in the untimed warm-up run."""

    def __init__(self, pid):
        self.pid = pid
        self.peak = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._sample, daemon=True)
        self.thread.start()

    def _sample(self):
        while not self.done.is_set():
            try:
                self.peak = max(self.peak, len(os.listdir(f"/proc/{self.pid}/task")))
            except OSError:
                pass
            time.sleep(0.002)

    def stop(self):
        self.done.set()
        self.thread.join()
        return self.peak


def run_snapshot(binary, home, count_threads=False):
    """(wall seconds, CPU seconds, peak RSS in bytes, parsed output, peak thread count or None)."""
    # An empty cache folder for each run: what is timed is the scan, not the kept ledger
    # (bench/kept_ledger_bench.py times that).
    cache = tempfile.TemporaryDirectory(prefix="scan-bench-cache-")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=cache.name)
    with cache, tempfile.TemporaryFile() as out:
        started = time.perf_counter()
        child = subprocess.Popen([binary], env=env, stdout=out)
        counter = ThreadCounter(child.pid) if count_threads else None
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - started
        child.returncode = os.waitstatus_to_exitcode(status)
        threads = counter.stop() if counter else None
        if child.returncode != 0:
            sys.exit(f"{binary} exited with status {child.returncode}")
        out.seek(0)
        snapshot = json.loads(out.read())
    # ru_maxrss is in KiB on Linux.
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024, snapshot, threads


def token_figure(value):
    return value if isinstance(value, int) and not isinstance(value, bool) and abs(value) < 2**63 else 0


def assistant_lines(paths):
    """(instant, model or None, tokens) of each assistant line with a string timestamp."""
    found = []
    for path in paths:
        with open(path, "rb") as handle:
            for raw in handle.read().split(b"\n"):
                if b'"assistant"' not in raw:
                    continue
                try:
                    line = json.loads(raw)
                except ValueError:
                    continue
                if not isinstance(line, dict) or line.get("type") != "assistant":
                    continue
                stamp = line.get("timestamp")
                if not isinstance(stamp, str):
                    continue
                try:
                    instant = datetime.datetime.fromisoformat(stamp).timestamp()
                except ValueError:
                    continue
                message = line.get("message")
                usage = message.get("usage") if isinstance(message, dict) else None
                model = message.get("model") if isinstance(message, dict) else None
                if not isinstance(usage, dict) or not isinstance(model, str):
                    found.append((instant, None, 0))
                    continue
                tokens = sum(token_figure(usage.get(key)) for key in
                             ("input_tokens", "output_tokens", "cache_creation_input_tokens"))
                found.append((instant, model, tokens))
    return found


def reference_window(lines, cutoff):
    tokens = 0
    messages = 0
    by_model = {}
    for instant, model, line_tokens in lines:
        if instant < cutoff:
            continue
        messages += 1
        if model is not None:
            tokens += line_tokens
            by_model[model] = by_model.get(model, 0) + line_tokens
    rows = {SHORT_NAMES.get(model, model): total for model, total in by_model.items()}
    return tokens, messages, rows


def verify(files, snapshot, started, finished):
    """Compares the snapshot's windows with a recount; lines stamped within the run's own
    duration of a cutoff may fall either way and are reported rather than compared."""
    problems = []
    for hours, key in zip(WINDOWS, ("w5h", "w7d")):
        lines = assistant_lines([path for path, _, _ in in_window(files, hours, started)])
        early = reference_window(lines, started - hours * HOUR)
        late = reference_window(lines, finished - hours * HOUR)
        window = snapshot[key]
        got = (window["tokens"], window["messages"],
               {row["name"]: row["tokens"] for row in window["byModel"]})
        if got not in (early, late):
            problems.append(f"{key}: snapshot {got}, recount {early}")
        else:
            print(f"verify {key}: {got[1]} messages, {got[0]} tokens, {len(got[2])} models: match")
        tokens = [row["tokens"] for row in window["byModel"]]
        if tokens != sorted(tokens, reverse=True):
            problems.append(f"{key}: rows not sorted by tokens")
    return problems


def median(values):
    return statistics.median(values)


def main():
    default_binary = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build",
                                  "bench", "tools", "snapshot", "tidepool-snapshot")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("home", help="the generated tree (holds .claude/projects)")
    parser.add_argument("--binary", default=os.path.normpath(default_binary))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--cores", type=int, default=0, help="run on the first N CPUs only")
    parser.add_argument("--keep-online", action="store_true",
                        help="with --cores: leave the online-CPU count as it is")
    parser.add_argument("--verify", action="store_true", help="recount the windows in Python")
    parser.add_argument("--high-priority", action="store_true",
                        help="run at nice -20 (needs root), so that other work on a shared "
                             "machine disturbs the timings less")
    args = parser.parse_args()
    if args.high_priority:
        os.setpriority(os.PRIO_PROCESS, 0, -20)
    if args.cores:
        if not args.keep_online:
            show_only_cores(args.cores)
        os.sched_setaffinity(0, range(args.cores))

    projects = os.path.join(args.home, ".claude", "projects")
    listed_at = time.time()
    files = transcript_files(projects)
    week = in_window(files, 168, listed_at)
    five = in_window(files, 5, listed_at)
    lists = [[path for path, _, _ in week]]
    week_bytes = sum(size for _, size, _ in week)
    five_bytes = sum(size for _, size, _ in five)
    read_bytes = week_bytes
    if not week:
        sys.exit(f"no transcript under {projects} was modified within 7 days")
    largest = max(size for _, size, _ in week)
    online = os.cpu_count()
    usable = len(os.sched_getaffinity(0))
    # The scanner starts one thread per CPU of its affinity mask, at most 8, and no more than
    # there are files.
    scanner_threads = min(usable, 8, max(1, len(week)))

    print(f"binary: {args.binary}")
    print(f"load average before the runs: {os.getloadavg()[0]:.1f}; "
          f"nice {os.getpriority(os.PRIO_PROCESS, 0)}")
    print(f"tree: {projects}: {len(files)} files, {sum(s for _, s, _ in files) / 1e9:.3f} GB")
    print(f"7-day files: {len(week)}, {week_bytes / 1e6:.1f} MB; 5-hour files: {len(five)}, "
          f"{five_bytes / 1e6:.1f} MB (among the 7-day files); bytes read per run: "
          f"{read_bytes / 1e6:.1f} MB")
    print(f"largest transcript read: {largest / 1e6:.1f} MB")
    print(f"cores: {machine_cpus()} on the machine, {online} online as the scanner sees them, "
          f"{usable} in this run's affinity mask")

    run_cat(lists)
    _, _, _, _, seen_threads = run_snapshot(args.binary, args.home, count_threads=True)
    run_cat(lists)
    print(f"scanner threads: {scanner_threads} by the scanner's rule, "
          f"{seen_threads} seen at most in the warm-up run (the main thread scans too)")

    cat_times, snap_times, cpu_times, rss, ratios = [], [], [], [], []
    snapshot = None
    verify_span = None
    for _ in range(args.runs):
        cat_times.append(run_cat(lists))
        started = time.time()
        elapsed, cpu, peak, snapshot, _ = run_snapshot(args.binary, args.home)
        verify_span = (started, time.time())
        snap_times.append(elapsed)
        cpu_times.append(cpu)
        rss.append(peak)
        ratios.append(elapsed / cat_times[-1])

    snap = median(snap_times)
    cat = median(cat_times)
    print(f"runs: {args.runs} (medians; all runs: snapshot "
          + ", ".join(f"{t:.3f}" for t in snap_times) + " s; cat "
          + ", ".join(f"{t:.3f}" for t in cat_times) + " s)")
    print(f"snapshot wall time: {snap:.3f} s, {read_bytes / 1e6 / snap:.0f} MB/s")
    print(f"snapshot CPU time (user + system, all threads): {median(cpu_times):.3f} s")
    print(f"cat wall time: {cat:.3f} s, {read_bytes / 1e6 / cat:.0f} MB/s")
    print(f"ratio snapshot / cat: {snap / cat:.2f} (median of per-run ratios "
          f"{median(ratios):.2f}; target at most 0.8)")
    threads = scanner_threads
    limit = largest + threads * 64 * MIB
    print(f"peak RSS: {median(rss) / MIB:.1f} MiB (max {max(rss) / MIB:.1f}); limit for "
          f"{threads} scanning threads: {limit / MIB:.1f} MiB -> "
          + ("within" if max(rss) < limit else "over"))

    if args.verify:
        problems = verify(files, snapshot, *verify_span)
        for problem in problems:
            print("verify:", problem)
        if problems:
            sys.exit(1)


if __name__ == "__main__":
    main()
