"""tidepool-statusline run for real against a temporary home, its cache read back by tidepool-snapshot."""
import datetime
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from transcript_text import assistant_line, stamp

STATUSLINE = os.environ["TIDEPOOL_STATUSLINE"]
SNAPSHOT = os.environ["TIDEPOOL_SNAPSHOT"]
INPUT_LIMIT = 1024 * 1024
NOBODY = 65534

# Resets ahead of the run: a cache whose window has ended is not the service's current figure.
RESET_5H = int(time.time()) + 4 * 3600
RESET_7D = int(time.time()) + 5 * 86400
SUBSCRIBER_LIMITS = (
    f'{{"five_hour": {{"used_percentage": 42, "resets_at": {RESET_5H}}},\n'
    f'                 "seven_day": {{"used_percentage": 7.50, "resets_at": {RESET_7D}}}}}')
SUBSCRIBER = (
    '{"hook_event_name": "Status", "session_id": "0b1c", "cwd": "/work/p",\n'
    ' "model": {"id": "claude-opus-4-6", "display_name": "Opus"},\n'
    ' "rate_limits": ' + SUBSCRIBER_LIMITS + '}\n')
API_KEY_USER = '{"session_id": "0b1c", "model": {"id": "claude-opus-4-6"}, "cost": {}}'
CAPTURED_FORM = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)")

# 4.4 million tokens an hour ago: 10 % of the 5-hour budget and 2 % of the 7-day one.
ESTIMATE_LINE = "5h 10% \u00b7 7d 2% (est.)\n"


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

    def add_transcript(self, tokens=4400000, name="a"):
        line = assistant_line(datetime.datetime.now(datetime.timezone.utc)
                              - datetime.timedelta(hours=1), "claude-opus-4-6", tokens)
        self.write(f".claude/projects/p/{name}.jsonl", line + "\n")

    def add_cache(self, captured_at, five_hour, seven_day, resets_5h=None, padding=0):
        five = {"used_percentage": five_hour}
        if resets_5h is not None:
            five["resets_at"] = resets_5h
        self.write(".claude/rate-limits-cache.json", json.dumps(
            {"captured_at": captured_at,
             "rate_limits": {"five_hour": five,
                             "seven_day": {"used_percentage": seven_day}}}) + " " * padding)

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

    def run(self, program, stdin=b"", args=(), as_nobody=False, env_extra=None):
        env = dict(os.environ, HOME=self.root, TZ="UTC0")
        # The kept estimate goes below the temporary home, never to the caller's cache folder.
        env.pop("XDG_CACHE_HOME", None)
        env.pop("CLAUDE_CONFIG_DIR", None)
        env.update(env_extra or {})
        identity = {}
        if as_nobody:
            identity = {"user": NOBODY, "group": NOBODY, "extra_groups": []}
            program = self.reachable_copy(program)
        return subprocess.run([program, *args], input=stdin, env=env, capture_output=True,
                              umask=0o022, timeout=120, **identity)


def wait_for_pid(path):
    """The number written to `path`, waiting up to ten seconds for the file."""
    for _ in range(1000):
        if os.path.exists(path):
            with open(path, encoding="utf-8") as handle:
                return int(handle.read())
        time.sleep(0.01)
    raise AssertionError(f"{path} never appeared")


def ended(pid):
    """Whether the process is gone, or a zombie: an orphan nobody reaps has ended all the same."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as handle:
            return handle.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def gone_soon(pid):
    """Whether the process ends within ten seconds."""
    for _ in range(1000):
        if ended(pid):
            return True
        time.sleep(0.01)
    return False


def kill_quietly(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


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
        self.assertEqual(cache["rate_limits"],
                         {"five_hour": {"used_percentage": 42, "resets_at": RESET_5H},
                          "seven_day": {"used_percentage": 7.5, "resets_at": RESET_7D}})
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
            # Numbers beyond 64 bits and beyond a double are valid JSON; the cache leaves them out.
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

    def test_a_killed_writers_old_temporary_file_is_removed(self):
        os.makedirs(self.home.claude)
        stale = os.path.join(self.home.claude,
                             ".rate-limits-cache.json.0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp")
        young = os.path.join(self.home.claude,
                             ".rate-limits-cache.json.1f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp")
        other = os.path.join(self.home.claude, ".rate-limits-cache.json.mine.tmp")
        hour_ago = datetime.datetime.now().timestamp() - 3600
        for path in (stale, young, other):
            with open(path, "w", encoding="utf-8") as out:
                out.write("{")
        for path in (stale, other):
            os.utime(path, (hour_ago, hour_ago))
        self.statusline(SUBSCRIBER)
        self.assertEqual(sorted(os.listdir(self.home.claude)),
                         sorted(["rate-limits-cache.json", os.path.basename(young),
                                 os.path.basename(other)]))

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

    def test_an_implausible_figure_keeps_the_cache_and_shows_what_it_kept(self):
        self.home.add_transcript()
        # After /clear the service has sent a reset time in place of the five-hour figure.
        implausible = [
            ("a reset time", '{"rate_limits": {"five_hour": {"used_percentage": 1798221795},'
                             ' "seven_day": {"used_percentage": 8}}}'),
            ("above 1000", '{"rate_limits": {"five_hour": {"used_percentage": 42},'
                           ' "seven_day": {"used_percentage": 1000.5}}}'),
            ("below 0", '{"rate_limits": {"seven_day": {"used_percentage": -1}}}'),
        ]
        for name, stdin in implausible:
            with self.subTest(name, cache="none"):
                self.assertEqual(self.statusline(stdin), ESTIMATE_LINE)
                self.assertFalse(os.path.exists(self.home.cache))
        self.assertEqual(self.statusline(SUBSCRIBER), "5h 42% \u00b7 7d 7%\n")
        before = self.home.state()
        for name, stdin in implausible:
            with self.subTest(name, cache="fresh"):
                self.assertEqual(self.statusline(stdin), "5h 42% \u00b7 7d 7%\n")
                self.assertEqual(self.home.state(), before)
        # Extra usage is real: up to 1000 it is a percentage like any other.
        self.assertEqual(self.statusline('{"rate_limits": {"five_hour": {"used_percentage": 105},'
                                         ' "seven_day": {"used_percentage": 1000}}}'),
                         "5h 105% \u00b7 7d 1000%\n")
        data = self.snapshot()
        self.assertEqual((data["pct5h"], data["pct7d"]), (1.05, 10.0))

    def test_a_cache_of_an_ended_window_or_too_large_gives_the_estimate(self):
        self.home.add_transcript()
        now = datetime.datetime.now(datetime.timezone.utc)
        cases = [
            ("five-hour window reset a minute ago", dict(resets_5h=int(now.timestamp()) - 60)),
            ("larger than 64 KiB", dict(padding=64 * 1024)),
        ]
        for name, spoil in cases:
            with self.subTest(name):
                self.home.add_cache(stamp(now), 97, 60, **spoil)
                before = self.home.state()
                self.assertEqual(self.statusline(API_KEY_USER), ESTIMATE_LINE)
                data = self.snapshot()
                self.assertIs(data["isAPISource"], False)
                self.assertEqual((data["pct5h"], data["pct7d"]), (0.1, 0.02))
                self.assertEqual(self.home.state(), before)
        # The same cache with its reset ahead, and just under the bound, is the service's figure.
        for name, keep in (("reset ahead", dict(resets_5h=int(now.timestamp()) + 600)),
                           ("just under the bound", dict(padding=60 * 1024))):
            with self.subTest(name):
                self.home.add_cache(stamp(now), 97, 60, **keep)
                self.assertEqual(self.statusline(API_KEY_USER), "5h 97% \u00b7 7d 60%\n")

    def test_no_files_at_all_gives_a_zero_estimate(self):
        self.assertEqual(self.statusline("not json"), "5h 0% \u00b7 7d 0% (est.)\n")
        self.assertFalse(os.path.exists(self.home.claude))


class KeepsTheEstimate(StatusLineCase):
    def setUp(self):
        super().setUp()
        self.estimate = os.path.join(self.home.root, ".cache", "tidepool",
                                     "statusline-estimate.json")

    def made_at(self, seconds_ago):
        """Moves the kept estimate's instant to `seconds_ago` before now."""
        with open(self.estimate, encoding="utf-8") as handle:
            entry = json.load(handle)
        entry["made_at_us"] = int((datetime.datetime.now().timestamp() - seconds_ago) * 1e6)
        with open(self.estimate, "w", encoding="utf-8") as out:
            json.dump(entry, out)

    def test_a_young_estimate_is_shown_again_without_a_scan(self):
        self.home.add_transcript()
        self.assertEqual(self.statusline(API_KEY_USER), ESTIMATE_LINE)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(self.estimate)).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(self.estimate).st_mode), 0o600)
        # Twice the tokens: a new scan would show 20 % and 4 %.
        self.home.add_transcript(name="b")
        self.assertEqual(self.statusline(API_KEY_USER), ESTIMATE_LINE)
        self.made_at(30)
        self.assertEqual(self.statusline(API_KEY_USER), ESTIMATE_LINE)

    def test_an_old_future_or_unreadable_estimate_gives_a_new_scan(self):
        doubled = "5h 20% \u00b7 7d 4% (est.)\n"
        cases = [
            ("older than a minute", lambda: self.made_at(61)),
            ("from the future", lambda: self.made_at(-30)),
            ("unreadable", lambda: self.home.write(".cache/tidepool/statusline-estimate.json",
                                                   "{\"made_at_us\": ")),
        ]
        for name, spoil in cases:
            with self.subTest(name):
                self.home.add_transcript()
                self.home.add_transcript(tokens=0, name="b")
                self.assertEqual(self.statusline(API_KEY_USER), ESTIMATE_LINE)
                self.home.add_transcript(name="b")
                spoil()
                self.assertEqual(self.statusline(API_KEY_USER), doubled)
                # The new scan was kept in turn.
                self.assertEqual(self.statusline(API_KEY_USER), doubled)
                os.remove(self.estimate)

    def test_a_fresh_rate_limit_cache_wins_over_a_kept_estimate(self):
        self.home.add_transcript()
        self.assertEqual(self.statusline(API_KEY_USER), ESTIMATE_LINE)
        self.home.add_cache(stamp(datetime.datetime.now(datetime.timezone.utc)), 30, 60)
        self.assertEqual(self.statusline(API_KEY_USER), "5h 30% \u00b7 7d 60%\n")

    def test_an_absolute_xdg_cache_home_holds_the_estimate(self):
        self.home.add_transcript()
        elsewhere = os.path.join(self.home.root, "xdg")
        for value, folder in ((elsewhere, elsewhere), ("relative", os.path.join(self.home.root, ".cache"))):
            with self.subTest(value):
                result = self.home.run(STATUSLINE, API_KEY_USER.encode(),
                                       env_extra={"XDG_CACHE_HOME": value})
                self.assertEqual(result.stdout.decode(), ESTIMATE_LINE)
                self.assertEqual(sorted(os.listdir(os.path.join(folder, "tidepool"))),
                                 ["ledger-168h.bin", "statusline-estimate.json"])
        self.assertFalse(os.path.exists(os.path.join(self.home.root, "relative")))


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


class Chains(StatusLineCase):
    """tidepool-statusline -- COMMAND: the figures stored, then COMMAND's output printed."""

    def chain(self, command, stdin=SUBSCRIBER, timeout=120):
        stdin = stdin.encode() if isinstance(stdin, str) else stdin
        env = dict(os.environ, HOME=self.home.root, TZ="UTC0")
        env.pop("XDG_CACHE_HOME", None)
        env.pop("CLAUDE_CONFIG_DIR", None)
        return subprocess.run([STATUSLINE, "--", *command], input=stdin, env=env,
                              capture_output=True, timeout=timeout)

    def test_the_command_gets_every_input_byte_and_its_output_is_printed(self):
        copy = os.path.join(self.home.root, "copy")
        # Far more than the 1 MiB that is parsed: too large to store figures from.
        big = SUBSCRIBER.encode() + bytes(range(256)) * 8192
        for name, stdin, stored in (("subscriber", SUBSCRIBER.encode(), True),
                                    ("2 MiB", big, False)):
            with self.subTest(name):
                if os.path.exists(self.home.cache):
                    os.remove(self.home.cache)
                result = self.chain(["/bin/sh", "-c", 'cat > "$0"; printf "mine\\n%s" "$1" >&2; '
                                     'printf "line one\\nline two"', copy, "two words"], stdin)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, b"line one\nline two")
                self.assertEqual(result.stderr, b"mine\ntwo words")
                with open(copy, "rb") as handle:
                    self.assertEqual(handle.read(), stdin)
                self.assertEqual(os.path.exists(self.home.cache), stored)

    def test_the_figures_are_stored_before_the_command_runs(self):
        # The command reads the cache that this very run wrote.
        result = self.chain(["/bin/sh", "-c", 'cat >/dev/null; cat "$0"', self.home.cache])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(json.loads(result.stdout)["rate_limits"]["seven_day"],
                         {"used_percentage": 7.5, "resets_at": RESET_7D})

    def test_exit_status_is_zero_whatever_the_command_does(self):
        cases = [
            ("fails", ["/bin/sh", "-c", "echo partial; exit 7"], b"partial\n"),
            ("killed", ["/bin/sh", "-c", "printf x; kill -9 $$"], b"x"),
            ("missing", ["tidepool-no-such-command"], "5h 42% \u00b7 7d 7%\n".encode()),
            ("not executable", [self.home.cache], "5h 42% \u00b7 7d 7%\n".encode()),
        ]
        for name, command, stdout in cases:
            with self.subTest(name):
                result = self.chain(command)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, stdout)

    def test_a_hanging_command_is_ended_after_ten_seconds(self):
        start = time.monotonic()
        result = self.chain(["/bin/sh", "-c", "trap '' TERM; printf early; sleep 60"],
                            timeout=40)
        elapsed = time.monotonic() - start
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"early")
        self.assertGreaterEqual(elapsed, 10)
        self.assertLess(elapsed, 30)

    def test_input_that_stays_open_is_taken_as_it_stands_after_five_seconds(self):
        env = dict(os.environ, HOME=self.home.root, TZ="UTC0")
        env.pop("XDG_CACHE_HOME", None)
        env.pop("CLAUDE_CONFIG_DIR", None)
        child = subprocess.Popen([STATUSLINE, "--", "/bin/sh", "-c", "cat; printf ' end'"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        try:
            child.stdin.write(SUBSCRIBER.encode())
            child.stdin.flush()
            start = time.monotonic()
            stdout = child.stdout.read()
            elapsed = time.monotonic() - start
        finally:
            child.stdin.close()
            child.stdout.close()
            child.wait(timeout=30)
        self.assertEqual(child.returncode, 0)
        # The command got the input and end of file, though the input never ended.
        self.assertEqual(stdout, SUBSCRIBER.encode() + b" end")
        self.assertGreaterEqual(elapsed, 4.5)
        self.assertLess(elapsed, 10)
        self.assertTrue(os.path.exists(self.home.cache))


    def test_a_stop_signal_ends_the_command_and_what_it_started_before_the_program_exits(self):
        env = dict(os.environ, HOME=self.home.root, TZ="UTC0")
        env.pop("XDG_CACHE_HOME", None)
        env.pop("CLAUDE_CONFIG_DIR", None)
        pid_file = os.path.join(self.home.root, "sleeper")
        cases = [(signal.SIGTERM, ""), (signal.SIGINT, ""), (signal.SIGHUP, ""),
                 # A command that ignores SIGTERM, and so does what it starts: SIGKILL follows.
                 (signal.SIGTERM, "trap '' TERM; ")]
        for number, trap in cases:
            with self.subTest(signal=number.name, trap=trap):
                if os.path.exists(pid_file):
                    os.remove(pid_file)
                child = subprocess.Popen(
                    [STATUSLINE, "--", "/bin/sh", "-c",
                     trap + 'sleep 3600 & echo $! > "$0.new"; mv "$0.new" "$0"; wait', pid_file],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
                child.stdin.write(SUBSCRIBER.encode())
                child.stdin.close()
                sleeper = wait_for_pid(pid_file)
                self.addCleanup(kill_quietly, sleeper)
                child.send_signal(number)
                child.wait(timeout=30)
                child.stdout.close()
                self.assertEqual(child.returncode, -number)
                self.assertTrue(gone_soon(sleeper), f"sleep {sleeper} still runs")

    def test_input_that_trickles_is_taken_as_it_stands_five_seconds_after_the_start(self):
        child = subprocess.Popen([STATUSLINE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 env=dict(os.environ, HOME=self.home.root, TZ="UTC0"))
        child.stdin.write(SUBSCRIBER.encode())
        child.stdin.flush()
        # A blank every second, never a gap of five: the input never ends on its own.
        trickled = 0
        try:
            while child.poll() is None and trickled < 30:
                child.stdin.write(b" ")
                child.stdin.flush()
                trickled += 1
                try:
                    child.wait(timeout=1)
                except subprocess.TimeoutExpired:
                    pass
        except BrokenPipeError:
            pass
        stdout = child.stdout.read()
        child.stdout.close()
        child.wait(timeout=30)
        self.assertLess(trickled, 30, "the trickle held the input open to its end")
        self.assertEqual(stdout, "5h 42% \u00b7 7d 7%\n".encode())
        self.assertTrue(os.path.exists(self.home.cache))


class Installs(StatusLineCase):
    """--install and --uninstall against Claude Code's settings file in the temporary home."""

    def setUp(self):
        super().setUp()
        self.settings = os.path.join(self.home.claude, "settings.json")
        # The program as installed: the command written is this copy's absolute path.
        self.program = self.home.reachable_copy(STATUSLINE)

    def setup(self, action, env_extra=None):
        return self.home.run(self.program, args=[action], env_extra=env_extra)

    def added_command(self):
        """What --install writes where there was no status line: this copy, while it is there."""
        return f"[ -x {self.program} ] && exec {self.program} || true"

    def shown(self, command):
        """The status line as Claude Code runs it: through a shell, the JSON object as input."""
        env = dict(os.environ, HOME=self.home.root, TZ="UTC0")
        env.pop("XDG_CACHE_HOME", None)
        env.pop("CLAUDE_CONFIG_DIR", None)
        return subprocess.run(["/bin/sh", "-c", command], input=SUBSCRIBER.encode(), env=env,
                              capture_output=True, timeout=60)

    def backups(self, folder=None):
        folder = folder or self.home.claude
        return sorted(name for name in os.listdir(folder) if ".bak-" in name)

    def write_settings(self, text, mode=0o644):
        self.home.write(".claude/settings.json", text)
        os.chmod(self.settings, mode)

    def read_settings(self):
        with open(self.settings, "rb") as handle:
            return handle.read().decode()

    def test_a_missing_settings_file_is_created_and_taken_out_again(self):
        result = self.setup("--install")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"now runs " + self.program.encode(), result.stdout)
        settings = json.loads(self.read_settings())
        self.assertEqual(settings,
                         {"statusLine": {"type": "command", "command": self.added_command()}})
        self.assertEqual(stat.S_IMODE(os.stat(self.settings).st_mode), 0o600)
        self.assertEqual(self.backups(), [])
        result = self.setup("--uninstall")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(self.read_settings()), {})

    def test_round_trips_keep_every_byte(self):
        original = ('{\n  "model": "opus",\n  "env": {"A": "\\u00e9", "B": [1, 2.50]},\n'
                    '  "hooks": {}\n}\n')
        self.write_settings(original, 0o640)
        result = self.setup("--install")
        self.assertEqual(result.returncode, 0, result.stderr)
        installed = self.read_settings()
        self.assertEqual(installed, original[:-3] + ',\n  "statusLine": {\n    "type": "command",'
                         '\n    "command": "' + self.added_command() + '"\n  }\n}\n')
        self.assertEqual(stat.S_IMODE(os.stat(self.settings).st_mode), 0o640)
        backups = self.backups()
        self.assertEqual(len(backups), 1)
        self.assertRegex(backups[0], r"^settings\.json\.bak-\d{8}-\d{6}$")
        self.assertIn(backups[0].encode(), result.stdout)
        with open(os.path.join(self.home.claude, backups[0]), encoding="utf-8") as handle:
            self.assertEqual(handle.read(), original)

        # A second install changes nothing and keeps no second backup.
        result = self.setup("--install")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"nothing changed", result.stdout)
        self.assertEqual(self.read_settings(), installed)
        self.assertEqual(len(self.backups()), 1)

        result = self.setup("--uninstall")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read_settings(), original)
        self.assertEqual(stat.S_IMODE(os.stat(self.settings).st_mode), 0o640)
        # Each change keeps its own backup; a name taken within the same second gets a suffix.
        self.assertEqual(len(self.backups()), 2)

    def test_someone_elses_command_runs_behind_ours_and_comes_back(self):
        mine = "read -r first; printf 'mine: %s' \"$(echo \"$first\" | cut -c1-22)\" | tr a-z A-Z"
        original = json.dumps({"statusLine": {"type": "command", "command": mine, "padding": 1},
                               "z": [1]}, indent=2, ensure_ascii=False) + "\n"
        self.write_settings(original)
        result = self.setup("--install")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(mine.encode(), result.stdout)
        settings = json.loads(self.read_settings())
        self.assertEqual(list(settings), ["statusLine", "z"])
        self.assertEqual(list(settings["statusLine"]), ["type", "command", "padding"])
        command = settings["statusLine"]["command"]
        self.assertTrue(command.startswith(f"[ -x {self.program} ] && exec {self.program} -- "))

        shown = self.shown(command)
        alone = self.shown(mine)
        self.assertEqual(shown.stdout, alone.stdout)
        self.assertEqual(shown.stdout, b'MINE: {"HOOK_EVENT_NAME": "S')
        self.assertTrue(os.path.exists(self.home.cache))

        result = self.setup("--uninstall")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(mine.encode(), result.stdout)
        self.assertEqual(self.read_settings(), original)

    def test_once_the_program_is_gone_the_users_own_line_runs_and_uninstall_still_restores(self):
        mine = "read -r first; printf 'mine: %s' \"$(echo \"$first\" | cut -c1-22)\""
        with_mine = json.dumps({"statusLine": {"type": "command", "command": mine}}) + "\n"
        # Our line alone, or the user's behind ours: what each shows with the program there.
        cases = [("no status line", '{\n  "model": "opus"\n}\n', "5h 42% \u00b7 7d 7%\n"),
                 ("the user's own", with_mine, 'mine: {"hook_event_name": "S')]
        for name, original, while_there in cases:
            with self.subTest(name):
                self.write_settings(original)
                self.program = self.home.reachable_copy(STATUSLINE)
                self.assertEqual(self.setup("--install").returncode, 0)
                command = json.loads(self.read_settings())["statusLine"]["command"]
                shown = self.shown(command)
                self.assertEqual((shown.returncode, shown.stdout.decode(), shown.stderr),
                                 (0, while_there, b""))
                self.assertTrue(os.path.exists(self.home.cache))

                # The package removed, or the home's copy deleted: the user's line, or nothing,
                # and no complaint about a missing program.
                os.remove(self.program)
                os.remove(self.home.cache)
                gone = self.shown(command)
                self.assertEqual((gone.returncode, gone.stdout.decode(), gone.stderr),
                                 (0, while_there if original == with_mine else "", b""))
                self.assertFalse(os.path.exists(self.home.cache))

                # Another copy (the package's, say) takes out the one that is gone.
                other = os.path.join(self.home.root, "other")
                os.makedirs(other, exist_ok=True)
                shutil.copy(STATUSLINE, other)
                result = self.home.run(os.path.join(other, "tidepool-statusline"),
                                       args=["--uninstall"])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read_settings(), original)

    def test_an_earlier_unguarded_install_is_guarded_by_install_and_restored_by_uninstall(self):
        original = '{"statusLine": {"type": "command", "command": "echo mine"}}'
        earlier = ('{"statusLine": {"type": "command", "command": "' + self.program +
                   " -- sh -c 'echo mine'\"}}")
        for action in ("--uninstall", "--install"):
            with self.subTest(action):
                self.write_settings(earlier)
                result = self.setup(action)
                self.assertEqual(result.returncode, 0, result.stderr)
                if action == "--install":
                    command = json.loads(self.read_settings())["statusLine"]["command"]
                    self.assertTrue(command.startswith(f"[ -x {self.program} ] && exec "))
                    self.assertEqual(self.setup("--uninstall").returncode, 0)
                self.assertEqual(self.read_settings(), original)

    def test_uninstall_leaves_what_is_not_ours(self):
        for text in ('{"statusLine": {"type": "command", "command": "ccline"}}',
                     '{"model": "opus"}'):
            with self.subTest(text):
                self.write_settings(text)
                before = self.home.state()
                result = self.setup("--uninstall")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(b"nothing changed", result.stdout)
                self.assertEqual(self.home.state(), before)

    def test_unusable_settings_are_refused_untouched(self):
        cases = [("empty", ""), ("not JSON", '{"model": "opus",}'), ("comment", '{} // x'),
                 ("array", '[{"statusLine": {}}]'),
                 ("twice", '{"statusLine": {"command": "a"}, "statusLine": {"command": "b"}}')]
        for name, text in cases:
            for action in ("--install", "--uninstall"):
                with self.subTest(name, action=action):
                    self.write_settings(text)
                    before = self.home.state()
                    result = self.setup(action)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, b"")
                    self.assertIn(self.settings.encode(), result.stderr)
                    self.assertEqual(self.home.state(), before)

    def test_a_linked_settings_file_is_edited_where_it_lies(self):
        dotfiles = os.path.join(self.home.root, "dotfiles")
        os.makedirs(dotfiles)
        target = os.path.join(dotfiles, "claude-settings.json")
        with open(target, "w", encoding="utf-8") as out:
            out.write('{"model": "opus"}')
        os.makedirs(self.home.claude)
        os.symlink("../dotfiles/claude-settings.json", self.settings)
        result = self.setup("--install")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.readlink(self.settings), "../dotfiles/claude-settings.json")
        self.assertEqual(json.loads(self.read_settings())["statusLine"]["command"],
                         self.added_command())
        self.assertEqual(len(self.backups(dotfiles)), 1)
        self.assertEqual(self.backups(), [])

    def test_claude_config_dir_holds_the_settings(self):
        config = os.path.join(self.home.root, "config")
        result = self.setup("--install", env_extra={"CLAUDE_CONFIG_DIR": config})
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(config, "settings.json"), encoding="utf-8") as handle:
            self.assertEqual(json.load(handle)["statusLine"]["command"], self.added_command())
        self.assertFalse(os.path.exists(self.settings))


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
        for args in (["--bogus"], ["-h"], ["--help", "extra"], ["status"], [""], ["--"],
                     ["--install", "--uninstall"], ["--uninstall", "x"]):
            with self.subTest(args=args):
                result = self.home.run(STATUSLINE, SUBSCRIBER.encode(), args=args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"tidepool-statusline: unknown argument", result.stderr)
                self.assertFalse(os.path.exists(self.home.claude))


if __name__ == "__main__":
    unittest.main()
