#!/usr/bin/env python3
"""Peak memory and time of tidepool-snapshot on transcripts made of one very long line.

Writes, under --dir, one home folder per case, each holding a single transcript
(<case>/.claude/projects/p/s.jsonl, modified now so both windows read it):

  nul             --size-gb of NUL bytes and no line feed, as a crash can leave a file
  user            one user line of --size-gb, its "type" member first
  assistant       one assistant line of --assistant-mb, counted (1 message, 60 tokens)
  late-type-user  one user line of --assistant-mb whose "type" member comes last, so that only
                  its end tells that it does not count

Then runs each given tidepool-snapshot --runs times per case with HOME=<case> (the snapshot
loads usage as the tray does: both windows, each a scan of the file) and prints, per case and
program, the medians of wall time, MB/s (10^6 bytes of the two passes per second) and peak RSS
(`/usr/bin/time -f %M`, from Debian's package time), and the messages the 7-day window counted. A `cat` of
the file to /dev/null is timed alongside for scale.

--sparse makes the NUL file with truncate (a hole) instead of writing its bytes; reading a hole
costs no disk and no page-cache copy from disk, so the default writes real bytes.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
CHUNK = 64 * MIB
# GNU time: a child forked from this script would start its ru_maxrss at this script's size, so
# the peak is taken by a small process that forks the program itself.
TIME = "/usr/bin/time"
STAMP_FORMAT = "%Y-%m-%dT%H:%M:%S.000Z"


def write_repeated(out, byte, count):
    block = byte * CHUNK
    while count > 0:
        part = min(count, CHUNK)
        out.write(block[:part])
        count -= part


def now_stamp():
    return time.strftime(STAMP_FORMAT, time.gmtime())


def make_case(folder, name, size_bytes, assistant_bytes, sparse):
    path = os.path.join(folder, name, ".claude", "projects", "p", "s.jsonl")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        if name == "nul":
            if sparse:
                out.truncate(size_bytes)
            else:
                write_repeated(out, b"\0", size_bytes)
        elif name == "user":
            out.write(b'{"type":"user","message":{"content":"')
            write_repeated(out, b"x", size_bytes)
            out.write(b'"}}\n')
        elif name == "assistant":
            out.write(b'{"type":"assistant","timestamp":"' + now_stamp().encode() +
                      b'","message":{"model":"claude-opus-4-6","usage":{"input_tokens":10,'
                      b'"output_tokens":20,"cache_creation_input_tokens":30},"content":"')
            write_repeated(out, b"a", assistant_bytes)
            out.write(b'"}}\n')
        elif name == "late-type-user":
            out.write(b'{"message":{"content":"')
            write_repeated(out, b"u", assistant_bytes)
            out.write(b'"},"timestamp":"' + now_stamp().encode() + b'","type":"user"}\n')
    return path


def run_timed(command, env, keep_output=True):
    """Wall time, peak RSS in bytes and standard output of one run."""
    with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        child = subprocess.run([TIME, "-f", "%M", "-o", report.name] + command, env=env,
                               stderr=sink, stdout=subprocess.PIPE if keep_output else sink)
        wall = time.perf_counter() - start
        if child.returncode != 0:
            sys.exit(f"{command[0]} exited with status {child.returncode}")
        peak_kib = int(report.read().split()[-1])
    return wall, peak_kib * 1024, child.stdout if keep_output else b""


def messages_counted(output):
    return json.loads(output)["w7d"]["messages"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("snapshots", nargs="+", help="tidepool-snapshot programs to compare")
    parser.add_argument("--dir", required=True, help="where the case folders are written")
    parser.add_argument("--size-gb", type=float, default=2.0, help="NUL file and user line, GiB")
    parser.add_argument("--assistant-mb", type=int, default=512,
                        help="the assistant and late-type lines, MiB")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sparse", action="store_true")
    parser.add_argument("--cases", default="nul,user,assistant,late-type-user")
    args = parser.parse_args()
    if not os.access(TIME, os.X_OK):
        sys.exit(f"{TIME} is missing: install Debian's package time")

    size_bytes = int(args.size_gb * 1024 * MIB)
    assistant_bytes = args.assistant_mb * MIB
    print(f"load average {os.getloadavg()[0]:.1f}")
    print("| case | file MB | program | wall s | MB/s | peak RSS MiB | 7-day messages |")
    print("|---|---|---|---|---|---|---|")
    for name in args.cases.split(","):
        path = make_case(args.dir, name, size_bytes, assistant_bytes, args.sparse)
        size = os.path.getsize(path)
        env = {k: v for k, v in os.environ.items() if k != "CLAUDE_CONFIG_DIR"}
        env["HOME"] = os.path.join(args.dir, name)
        env["XDG_CACHE_HOME"] = os.path.join(args.dir, name, "cache")
        cat_walls = [run_timed(["cat", path], env, False)[0] for _ in range(args.runs)]
        print(f"| {name} | {size / 1e6:.0f} | cat (one pass) | {statistics.median(cat_walls):.3f} "
              f"| {size / 1e6 / statistics.median(cat_walls):.0f} | | |")
        for snapshot in args.snapshots:
            walls, peaks, counted = [], [], None
            for _ in range(args.runs):
                # Each run scans the file: no ledger kept by the run before.
                shutil.rmtree(os.path.join(env["XDG_CACHE_HOME"], "tidepool"), ignore_errors=True)
                wall, peak, output = run_timed([snapshot], env)
                walls.append(wall)
                peaks.append(peak)
                counted = messages_counted(output)
            wall = statistics.median(walls)
            print(f"| {name} | {size / 1e6:.0f} | {snapshot} | {wall:.3f} | "
                  f"{2 * size / 1e6 / wall:.0f} | {statistics.median(peaks) / MIB:.1f} "
                  f"(max {max(peaks) / MIB:.1f}) | {counted} |", flush=True)
        os.remove(path)


if __name__ == "__main__":
    main()
