"""tidepool-snapshot as scripts see it: its output object, its exit codes and its silence."""
import datetime
import json
import os
import re
import select
import signal
import subprocess
import tempfile
import unittest

from transcript_text import assistant_line, stamp

SNAPSHOT = os.environ["TIDEPOOL_SNAPSHOT"]


def run(home, *args):
    # Claude Code's folder and the kept ledger's are the temporary home's, whatever the caller's
    # session says.
    env = {key: value for key, value in os.environ.items()
           if key not in ("CLAUDE_CONFIG_DIR", "XDG_CACHE_HOME")}
    env["HOME"] = home
    return subprocess.run([SNAPSHOT, *args], env=env, capture_output=True, timeout=120)


class SnapshotCli(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tidepool-snapshot-")
        self.projects = os.path.join(self.home, ".claude", "projects")
        os.makedirs(os.path.join(self.projects, "p"))
        self.now = datetime.datetime.now(datetime.timezone.utc)

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.home], check=True)

    def write(self, relative, text):
        path = os.path.join(self.home, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(text if isinstance(text, bytes) else text.encode())

    def snapshot(self):
        result = run(self.home)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        self.assertTrue(result.stdout.endswith(b"\n"))
        return json.loads(result.stdout), result.stdout.decode()

    def test_estimate_from_transcripts(self):
        hour = datetime.timedelta(hours=1)
        self.write(".claude/projects/p/a.jsonl", "\n".join([
            assistant_line(self.now - hour, "claude-opus-4-6", 5280000),
            assistant_line(self.now - hour, "mystery-model", 7),
            assistant_line(self.now - 30 * hour, "claude-sonnet-4-6", 104720000),
        ]) + "\n")
        data, text = self.snapshot()
        self.assertEqual(list(data), ["pct5h", "pct7d", "isAPISource", "updatedAt", "menuTitle",
                                      "w5h", "w7d", "resets5h", "resets7d", "projected5h",
                                      "projected7d", "budget5h", "budget7d", "budgetSource",
                                      "leftOut"])
        self.assertEqual(data["leftOut"], [])
        for key in ("resets5h", "resets7d", "projected5h", "projected7d"):
            self.assertIsNone(data[key], key)
        self.assertEqual((data["budget5h"], data["budget7d"], data["budgetSource"]),
                         (44000000, 220000000, "default"))
        self.assertEqual(data["pct5h"], 5280007 / 44000000.0)
        self.assertEqual(data["pct7d"], 110000007 / 220000000.0)
        self.assertIs(data["isAPISource"], False)
        self.assertEqual(data["menuTitle"], "12%\u00b750%")
        self.assertEqual(data["w5h"], {"tokens": 5280007, "messages": 2, "byModel": [
            {"name": "opus-4-6", "tokens": 5280000}, {"name": "mystery-model", "tokens": 7}]})
        self.assertEqual(data["w7d"]["tokens"], 110000007)
        self.assertEqual(data["w7d"]["byModel"][0], {"name": "sonnet-4-6", "tokens": 104720000})
        self.assertRegex(data["updatedAt"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        updated = datetime.datetime.fromisoformat(data["updatedAt"].replace("Z", "+00:00"))
        self.assertLess(abs((updated - self.now).total_seconds()), 60)
        # Every double carries a fraction or an exponent, so it stays a double when read back.
        for key in ("pct5h", "pct7d"):
            self.assertRegex(text, '"%s": -?[0-9.]+(e-?[0-9]+)?[,}]' % key)
            self.assertRegex(re.search('"%s": ([^,}]+)' % key, text).group(1), r"[.e]")

    def test_kept_ledgers_serve_the_next_runs_as_runs_from_nothing(self):
        hour = datetime.timedelta(hours=1)
        day = datetime.timedelta(days=1)
        transcript = ".claude/projects/p/a.jsonl"
        lines = [assistant_line(self.now - hour, "claude-opus-4-6", 5000),
                 assistant_line(self.now - 30 * hour, "claude-sonnet-4-6", 700),
                 assistant_line(self.now - 20 * day, "claude-haiku-4-5", 90)]
        self.write(transcript, "\n".join(lines) + "\n")
        folder = os.path.join(self.home, ".cache", "tidepool")

        def without_clock(data):
            if isinstance(data, dict):
                return {key: without_clock(value) for key, value in data.items()
                        if key not in ("updatedAt", "scannedAt", "start", "end")}
            if isinstance(data, list):
                return [without_clock(value) for value in data]
            return data

        def answers(*args):
            result = run(self.home, *args)
            self.assertEqual((result.returncode, result.stderr), (0, b""), args)
            return without_clock(json.loads(result.stdout))

        for args, kept in (((), "ledger-168h.bin"), (("--history",), "ledger-768h.bin")):
            with self.subTest(args=args):
                self.write(transcript, "\n".join(lines) + "\n")
                first = answers(*args)
                path = os.path.join(folder, kept)
                self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
                self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
                self.assertEqual(answers(*args), first)
                with open(os.path.join(self.home, transcript), "a") as out:
                    out.write(assistant_line(self.now - 2 * hour, "claude-opus-4-6", 40) + "\n")
                grown = answers(*args)
                self.assertNotEqual(grown, first)
                os.remove(path)
                self.assertEqual(answers(*args), grown)

    def test_fresh_cache_is_the_source(self):
        self.write(".claude/projects/p/a.jsonl", assistant_line(self.now, "claude-opus-4-6", 99) + "\n")
        self.write(".claude/rate-limits-cache.json", json.dumps({
            "captured_at": stamp(self.now - datetime.timedelta(minutes=5)),
            "rate_limits": {"five_hour": {"used_percentage": 42}, "seven_day": {"used_percentage": 7.5}}}))
        data, _ = self.snapshot()
        self.assertIs(data["isAPISource"], True)
        self.assertEqual(data["pct5h"], 0.42)
        self.assertEqual(data["pct7d"], 0.075)
        self.assertEqual(data["menuTitle"], "42%\u00b77%")
        self.assertEqual(data["w5h"]["tokens"], 99)

    def test_resets_and_projections_from_a_fresh_cache(self):
        reset5h = int(self.now.timestamp()) + 4 * 3600
        reset7d = (self.now + datetime.timedelta(days=1)).replace(microsecond=123456)
        self.write(".claude/rate-limits-cache.json", json.dumps({
            "captured_at": stamp(self.now - datetime.timedelta(minutes=5)),
            "rate_limits": {
                "five_hour": {"used_percentage": 50, "resets_at": reset5h},
                "seven_day": {"used_percentage": 10, "resets_at": reset7d.isoformat()}}}))
        data, _ = self.snapshot()
        self.assertEqual(list(data)[7:11], ["resets5h", "resets7d", "projected5h", "projected7d"])
        self.assertEqual(data["resets5h"], stamp(
            datetime.datetime.fromtimestamp(reset5h, datetime.timezone.utc)))
        self.assertEqual(data["resets7d"], stamp(reset7d))
        # Half the five-hour budget in its first hour: out an hour after the snapshot, before
        # the reset. A tenth of the week's in six days lasts past its reset.
        start = datetime.datetime.fromtimestamp(reset5h - 5 * 3600, datetime.timezone.utc)
        updated = datetime.datetime.fromisoformat(data["updatedAt"].replace("Z", "+00:00"))
        projected = datetime.datetime.fromisoformat(data["projected5h"].replace("Z", "+00:00"))
        self.assertRegex(data["projected5h"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        expected = start + 2 * (updated - start)
        self.assertLess(abs((projected - expected).total_seconds()), 0.003)
        self.assertIsNone(data["projected7d"])

        # An unusable reset is null, and so is its projection.
        self.write(".claude/rate-limits-cache.json", json.dumps({
            "captured_at": stamp(self.now - datetime.timedelta(minutes=5)),
            "rate_limits": {"five_hour": {"used_percentage": 50, "resets_at": "soon"}}}))
        data, _ = self.snapshot()
        self.assertEqual([data[key] for key in ("resets5h", "resets7d", "projected5h",
                                                 "projected7d")], [None] * 4)

    def test_nothing_to_read_and_unreadable_things(self):
        data, _ = self.snapshot()
        self.assertEqual((data["pct5h"], data["pct7d"], data["menuTitle"]), (0.0, 0.0, "0%\u00b70%"))
        self.assertEqual(data["w7d"], {"tokens": 0, "messages": 0, "byModel": []})
        self.write(".claude/projects/p/garbage.jsonl", bytes(range(256)) * 100)
        self.write(".claude/projects/p/half.jsonl", '{"type":"assistant","timestamp":')
        self.write(".claude/rate-limits-cache.json", "{not json")
        os.mkfifo(os.path.join(self.projects, "p", "pipe.jsonl"))
        data, _ = self.snapshot()
        self.assertEqual(data["w7d"]["messages"], 0)
        self.assertIs(data["isAPISource"], False)

    def test_names_are_escaped(self):
        self.write(".claude/projects/p/a.jsonl",
                   assistant_line(self.now, 'we"ird\\\n\u0001model \u65e5\u672c', 3) + "\n")
        data, _ = self.snapshot()
        self.assertEqual(data["w5h"]["byModel"][0]["name"], 'we"ird\\\n\u0001model \u65e5\u672c')

    def test_arguments(self):
        result = run(self.home, "--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"Usage: tidepool-snapshot", result.stdout)
        for args in (["--bogus"], ["extra"], ["--help", "x"]):
            result = run(self.home, *args)
            self.assertEqual(result.returncode, 2, args)
            self.assertEqual(result.stdout, b"", args)
            self.assertIn(b"tidepool-snapshot:", result.stderr, args)


    def test_formats_for_bars(self):
        hour = datetime.timedelta(hours=1)
        self.write(".claude/projects/p/a.jsonl", "\n".join([
            assistant_line(self.now - hour, "claude-opus-4-6", 5280000),
            assistant_line(self.now - 30 * hour, "claude-sonnet-4-6", 104720000)]) + "\n")
        fresh = stamp(self.now - datetime.timedelta(minutes=5))
        cases = [
            # (cache figures or None, title, class, percentage)
            (None, "12%\u00b750%", "busy", 50, "local"),
            ((29, 7.5), "29%\u00b77%", "relaxed", 29, "API"),
            ((42, 85), "42%\u00b785%", "exhausted", 85, "API"),
        ]
        for figures, title, mood, percentage, source in cases:
            with self.subTest(figures=figures):
                cache = os.path.join(self.home, ".claude", "rate-limits-cache.json")
                if figures is None:
                    if os.path.exists(cache):
                        os.remove(cache)
                else:
                    self.write(".claude/rate-limits-cache.json", json.dumps({
                        "captured_at": fresh, "rate_limits": {
                            "five_hour": {"used_percentage": figures[0]},
                            "seven_day": {"used_percentage": figures[1]}}}))
                outputs = {}
                for args in ([], ["--format", "json"], ["--format", "waybar"],
                             ["--format", "text"]):
                    result = run(self.home, *args)
                    self.assertEqual((result.returncode, result.stderr), (0, b""), args)
                    self.assertTrue(result.stdout.endswith(b"\n"), args)
                    outputs[" ".join(args)] = result.stdout.decode("utf-8")

                default = json.loads(outputs[""])
                explicit = json.loads(outputs["--format json"])
                self.assertEqual(list(explicit), list(default))
                self.assertEqual(explicit["menuTitle"], title)

                waybar = json.loads(outputs["--format waybar"])
                self.assertEqual(outputs["--format waybar"].count("\n"), 1)
                self.assertEqual(list(waybar), ["text", "tooltip", "class", "percentage"])
                self.assertEqual((waybar["text"], waybar["class"], waybar["percentage"]),
                                 (title, mood, percentage))
                self.assertIs(type(waybar["percentage"]), int)
                lines = waybar["tooltip"].split("\n")
                self.assertEqual(len(lines), 4, lines)
                self.assertEqual(lines[0], title)
                self.assertRegex(lines[1], r"^\d\d:\d\d:\d\d  \u00b7  %s$" % source)
                self.assertEqual(lines[2:], ["5h 5.3M tokens", "7d 110.0M tokens"])

                self.assertEqual(outputs["--format text"], title + "\n")

    def test_format_errors_exit_2_with_the_usage(self):
        for args in (["--format"], ["--format", ""], ["--format", "xml"], ["--format", "JSON"],
                     ["--format=text"], ["--format", "text", "--format", "text"],
                     ["--format", "json", "--format", "waybar"], ["--format", "text", "extra"],
                     ["--format", "waybar", "--history"], ["--history", "--format", "waybar"],
                     ["--history", "--days", "3", "--format", "json"],
                     ["--follow", "--history"], ["--history", "--follow"],
                     ["--history", "--days", "3", "--follow"], ["--follow", "--follow"]):
            with self.subTest(args=args):
                result = run(self.home, *args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(b"tidepool-snapshot: "), result.stderr)
                self.assertIn(b"Usage: tidepool-snapshot [--format json|waybar|text]",
                              result.stderr)

    def start_following(self, *args):
        env = {key: value for key, value in os.environ.items()
               if key not in ("CLAUDE_CONFIG_DIR", "XDG_CACHE_HOME")}
        env["HOME"] = self.home
        follower = subprocess.Popen([SNAPSHOT, "--follow", *args], env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: follower.poll() is None and follower.kill())
        self.addCleanup(follower.stderr.close)
        return follower

    def next_line(self, follower, wait):
        """The next line printed within `wait` seconds, or None."""
        ready, _, _ = select.select([follower.stdout], [], [], wait)
        return follower.stdout.readline().decode() if ready else None

    def append(self, relative, line):
        with open(os.path.join(self.home, relative), "a") as out:
            out.write(line + "\n")

    def test_follow_prints_a_line_per_change_and_ends_cleanly(self):
        # Ended by SIGTERM, by SIGINT, and by its output closed.
        for args, stop in ((["--format", "json"], signal.SIGTERM),
                           (["--format", "text"], signal.SIGINT), (["--format", "text"], None)):
            with self.subTest(args=args, stop=stop):
                self.write(".claude/projects/p/a.jsonl",
                           assistant_line(self.now, "claude-opus-4-6", 4400000) + "\n")
                follower = self.start_following(*args)
                first = self.next_line(follower, 60)
                self.assertIsNotNone(first, "no first line")
                if args[1] == "json":
                    self.assertEqual(json.loads(first)["w5h"]["messages"], 1)
                    self.assertNotIn("\n", first[:-1])
                else:
                    self.assertEqual(first, "10%\u00b72%\n")

                self.append(".claude/projects/p/a.jsonl",
                            assistant_line(datetime.datetime.now(datetime.timezone.utc),
                                      "claude-opus-4-6", 4400000))
                line = self.next_line(follower, 5)
                self.assertIsNotNone(line, "no line within 5 s of the change")
                if args[1] == "json":
                    data = json.loads(line)
                    self.assertEqual(data["w5h"]["messages"], 2)
                    self.assertEqual(data["menuTitle"], "20%\u00b74%")
                else:
                    self.assertEqual(line, "20%\u00b74%\n")

                if stop == signal.SIGTERM:
                    # A user line changes nothing that is printed, and nothing else changes.
                    self.append(".claude/projects/p/a.jsonl", json.dumps({"type": "user"}))
                    self.assertIsNone(self.next_line(follower, 2), "a line while nothing changed")

                if stop is not None:
                    follower.send_signal(stop)
                else:
                    follower.stdout.close()
                self.assertEqual(follower.wait(timeout=60), 0)
                self.assertEqual(follower.stderr.read(), b"")
                if stop is not None:
                    follower.stdout.close()
    def test_follow_sees_projects_made_after_it_started(self):
        # Claude Code's folder holds only its cache, as on a new machine.
        os.rmdir(os.path.join(self.projects, "p"))
        os.rmdir(self.projects)
        self.write(".claude/rate-limits-cache.json", "{}")
        follower = self.start_following("--format", "text")
        self.assertEqual(self.next_line(follower, 60), "0%\u00b70%\n")
        self.write(".claude/projects/p/a.jsonl",
                   assistant_line(self.now, "claude-opus-4-6", 4400000) + "\n")
        self.assertEqual(self.next_line(follower, 5), "10%\u00b72%\n")
        self.append(".claude/projects/p/a.jsonl",
                    assistant_line(self.now, "claude-opus-4-6", 4400000))
        self.assertEqual(self.next_line(follower, 5), "20%\u00b74%\n")
        follower.terminate()
        self.assertEqual(follower.wait(timeout=60), 0)
        follower.stdout.close()

    def test_follow_lets_a_line_leave_the_window_with_no_file_changed(self):
        # Within the five hours for 20 s more; the minute's re-tally must drop it.
        start = datetime.datetime.now(datetime.timezone.utc)
        self.write(".claude/projects/p/a.jsonl",
                   assistant_line(start - datetime.timedelta(hours=5, seconds=-20),
                                  "claude-opus-4-6", 4400000) + "\n")
        follower = self.start_following("--format", "text")
        self.assertEqual(self.next_line(follower, 60), "10%\u00b72%\n")
        self.assertEqual(self.next_line(follower, 75), "0%\u00b72%\n")
        follower.terminate()
        self.assertEqual(follower.wait(timeout=60), 0)
        follower.stdout.close()

if __name__ == "__main__":
    unittest.main()
