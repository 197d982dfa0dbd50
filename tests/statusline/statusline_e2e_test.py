"""tidepool-statusline run for real against a temporary home, its cache read back by tidepool-snapshot."""
import datetime
import json
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

STATUSLINE = os.environ["TIDEPOOL_STATUSLINE"]
SNAPSHOT = os.environ["TIDEPOOL_SNAPSHOT"]
INPUT_LIMIT = 1024 * 1024
NOBODY = 65534

SUBSCRIBER = (
    '{"hook_event_name": "Status", "session_id": "0b1c", "cwd": "/work/p",\n'
    ' "model": {"id": "claude-opus-4-6", "display_name": "Opus"},\n'
    ' "rate_limits": {"five_hour": {"used_percentage": 42, "resets_at": 1767225600},\n'
    '                 "seven_day": {"used_percentage": 7.50, "resets_at": 1767830400}}}\n')
SUBSCRIBER_LIMITS = (
    '{"five_hour": {"used_percentage": 42, "resets_at": 1767225600},\n'
    '                 "seven_day": {"used_percentage": 7.50, "resets_at": 1767830400}}')
API_KEY_USER = '{"session_id": "0b1c", "model": {"id": "claude-opus-4-6"}, "cost": {}}'
CAPTURED_FORM = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)")

# 4.4 million tokens an hour ago: 10 % of the 5-hour budget and 2 % of the 7-day one.
ESTIMATE_LINE = "5h 10% \u00b7 7d 2% (est.)\n"


def stamp(moment):
    return moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"


class Home:
    """A temporary home with helpers for the files below ~/.claude."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tidepool-statusline-")
        self.claude = os.path.join(self.root, ".claude")
        self.cache = os.path.join(self.claude, "rate-limits-cache.json")

    def remove(self):
        for folder, _, _ in os.walk(self.root):
            os.chmod(folder, 0o700)
        subprocess.run(["rm", "-rf", self.root], check=True)

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)

    def add_transcript(self):
        line = {"type": "assistant",
                "timestamp": stamp(datetime.datetime.now(datetime.timezone.utc)
                                   - datetime.timedelta(hours=1)),
                "message": {"model": "claude-opus-4-6", "usage": {"input_tokens": 4400000}}}
        self.write(".claude/projects/p/a.jsonl", json.dumps(line) + "\n")

    def add_cache(self, captured_at, five_hour, seven_day):
        self.write(".claude/rate-limits-cache.json", json.dumps(
            {"captured_at": captured_at,
             "rate_limits": {"five_hour": {"used_percentage": five_hour},
                             "seven_day": {"used_percentage": seven_day}}}))

    def reachable_copy(self, program):
        """`program` copied into the home: the checkout may sit in a folder only its owner enters."""
        folder = os.path.join(self.root, "bin")
        os.makedirs(folder, mode=0o755, exist_ok=True)
        os.chmod(folder, 0o755)
        copy = os.path.join(folder, os.path.basename(program))
        shutil.copy(program, copy)
        os.chmod(copy, 0o755)
        return copy

    def state(self):
        """Every entry below ~/.claude with its content (files) and modification time."""
        entries = {}
        for folder, _, names in os.walk(self.claude):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as handle:
                    entries[path] = (handle.read(), os.stat(path).st_mtime_ns)
        return entries

    def run(self, program, stdin=b"", args=(), as_nobody=False):
        env = dict(os.environ, HOME=self.root, TZ="UTC0")
        identity = {}
        if as_nobody:
            identity = {"user": NOBODY, "group": NOBODY, "extra_groups": []}
            program = self.reachable_copy(program)
        return subprocess.run([program, *args], input=stdin, env=env, capture_output=True,
                              umask=0o022, timeout=120, **identity)


class StatusLineCase(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.remove)

    def statusline(self, stdin, **options):
        result = self.home.run(STATUSLINE, stdin.encode() if isinstance(stdin, str) else stdin,
                               **options)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        return result.stdout.decode()

    def snapshot(self):
        result = self.home.run(SNAPSHOT)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)


class WritesTheCache(StatusLineCase):
    def test_service_figures_become_the_next_snapshot(self):
        # Heavy local use: had the snapshot estimated, it would show 10 % and 2 %.
        self.home.add_transcript()
        self.assertEqual(self.statusline(SUBSCRIBER), "5h 42% \u00b7 7d 7%\n")

        with open(self.home.cache, encoding="utf-8") as handle:
            text = handle.read()
        cache = json.loads(text)
        self.assertEqual(list(cache), ["captured_at", "rate_limits"])
        self.assertRegex(cache["captured_at"], CAPTURED_FORM)
        self.assertIn('"rate_limits": ' + SUBSCRIBER_LIMITS + "}", text)
        captured = datetime.datetime.fromisoformat(cache["captured_at"].replace("Z", "+00:00"))
        age = datetime.datetime.now(datetime.timezone.utc) - captured
        self.assertLess(abs(age.total_seconds()), 60)

        data = self.snapshot()
        self.assertIs(data["isAPISource"], True)
        self.assertEqual(data["pct5h"], 0.42)
        self.assertEqual(data["pct7d"], 0.075)
        self.assertEqual(data["menuTitle"], "42%\u00b77%")
        self.assertEqual(data["w5h"]["tokens"], 4400000)

    def test_missing_folder_is_created_private_and_the_cache_is_private(self):
        self.assertFalse(os.path.exists(self.home.claude))
        self.statusline(SUBSCRIBER)
        self.assertEqual(stat.S_IMODE(os.stat(self.home.claude).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(self.home.cache).st_mode), 0o600)
        self.assertEqual(os.listdir(self.home.claude), ["rate-limits-cache.json"])

    def test_one_figure_is_shown_alone_and_cached(self):
        cases = [
            ('{"rate_limits": {"five_hour": {"used_percentage": 42.9}}}', "5h 42%\n", 0.429, 0.0),
            ('{"rate_limits": {"five_hour": {"used_percentage": "42"},'
             ' "seven_day": {"used_percentage": 7}}}', "7d 7%\n", 0.0, 0.07),
            # Numbers beyond 64 bits and beyond a double are valid JSON and pass through.
            ('{"rate_limits": {"five_hour": {"used_percentage": 42,'
             ' "resets_at": 123456789012345678901234567890},'
             ' "seven_day": {"used_percentage": 1e400}}}', "5h 42%\n", 0.42, 0.0),
        ]
        for stdin, line, pct5h, pct7d in cases:
            with self.subTest(stdin=stdin):
                self.assertEqual(self.statusline(stdin), line)
                data = self.snapshot()
                self.assertIs(data["isAPISource"], True)
                self.assertEqual((data["pct5h"], data["pct7d"]), (pct5h, pct7d))

    def test_input_of_exactly_the_limit_is_accepted(self):
        stdin = SUBSCRIBER.encode()
        stdin += b" " * (INPUT_LIMIT - len(stdin))
        self.assertEqual(self.statusline(stdin), "5h 42% \u00b7 7d 7%\n")
        self.assertTrue(os.path.exists(self.home.cache))

    def test_a_newer_capture_replaces_the_older(self):
        self.statusline(SUBSCRIBER)
        self.statusline('{"rate_limits": {"five_hour": {"used_percentage": 50},'
                        ' "seven_day": {"used_percentage": 9}}}')
        data = self.snapshot()
        self.assertEqual((data["pct5h"], data["pct7d"]), (0.5, 0.09))
        self.assertEqual(os.listdir(self.home.claude), ["rate-limits-cache.json"])


class LeavesTheCacheAlone(StatusLineCase):
    UNUSABLE = [
        ("API-key user", API_KEY_USER),
        ("figures as strings", '{"rate_limits": {"five_hour": {"used_percentage": "42"}}}'),
        ("invalid JSON", '{"rate_limits": {"five_hour": {"used_percentage": 42}'),
        ("not UTF-8", b'{"cwd": "\xc3\x28", "rate_limits": {"five_hour": {"used_percentage": 4}}}'),
        ("empty", ""),
        ("oversized", SUBSCRIBER + " " * INPUT_LIMIT),
    ]

    def test_unusable_input_prints_the_estimate(self):
        self.home.add_transcript()
        # Stale: captured more than an hour ago, so the estimate applies.
        self.home.add_cache("2020-01-01T00:00:00.000Z", 99, 99)
        before = self.home.state()
        for name, stdin in self.UNUSABLE:
            with self.subTest(name):
                self.assertEqual(self.statusline(stdin), ESTIMATE_LINE)
                self.assertEqual(self.home.state(), before)

    def test_unusable_input_shows_a_fresh_cache_unmarked(self):
        self.home.add_transcript()
        self.home.add_cache(stamp(datetime.datetime.now(datetime.timezone.utc)), 30, 60.5)
        before = self.home.state()
        self.assertEqual(self.statusline(API_KEY_USER), "5h 30% \u00b7 7d 60%\n")
        self.assertEqual(self.home.state(), before)

    def test_no_files_at_all_gives_a_zero_estimate(self):
        self.assertEqual(self.statusline("not json"), "5h 0% \u00b7 7d 0% (est.)\n")
        self.assertFalse(os.path.exists(self.home.claude))


class SurvivesFailures(StatusLineCase):
    def test_read_only_folder(self):
        self.home.add_cache("2020-01-01T00:00:00.000Z", 1, 2)
        # Root writes anywhere, so as root the run happens as nobody, who owns the home.
        as_nobody = os.geteuid() == 0
        if as_nobody:
            for folder, _, names in os.walk(self.home.root):
                os.chown(folder, NOBODY, NOBODY)
                for name in names:
                    os.chown(os.path.join(folder, name), NOBODY, NOBODY)
        os.chmod(self.home.claude, 0o500)
        before = self.home.state()
        self.assertEqual(self.statusline(SUBSCRIBER, as_nobody=as_nobody),
                         "5h 42% \u00b7 7d 7%\n")
        self.assertEqual(self.home.state(), before)

    def test_claude_path_taken_by_a_file(self):
        self.home.write(".claude", "not a folder")
        self.assertEqual(self.statusline(SUBSCRIBER), "5h 42% \u00b7 7d 7%\n")
        with open(self.home.claude, encoding="utf-8") as handle:
            self.assertEqual(handle.read(), "not a folder")

    def test_cache_path_taken_by_a_folder(self):
        os.makedirs(os.path.join(self.home.cache, "inside"))
        self.assertEqual(self.statusline(SUBSCRIBER), "5h 42% \u00b7 7d 7%\n")
        self.assertEqual(os.listdir(self.home.claude), ["rate-limits-cache.json"])
        self.assertEqual(os.listdir(self.home.cache), ["inside"])


class Arguments(StatusLineCase):
    def test_help_prints_usage_and_the_settings_entry(self):
        result = self.home.run(STATUSLINE, args=["--help"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        text = result.stdout.decode()
        self.assertTrue(text.startswith("Usage: tidepool-statusline"))
        self.assertIn("~/.claude/settings.json", text)
        self.assertIn('{"statusLine": {"type": "command", "command": "tidepool-statusline"}}',
                      text)

    def test_other_arguments_are_refused(self):
        for args in (["--bogus"], ["-h"], ["--help", "extra"], ["status"], [""]):
            with self.subTest(args=args):
                result = self.home.run(STATUSLINE, SUBSCRIBER.encode(), args=args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"tidepool-statusline: unknown argument", result.stderr)
                self.assertFalse(os.path.exists(self.home.claude))


if __name__ == "__main__":
    unittest.main()
