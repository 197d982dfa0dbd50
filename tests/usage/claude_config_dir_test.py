"""$CLAUDE_CONFIG_DIR as every program sees it: tidepool-snapshot, tidepool-statusline and the
dashboard read and write Claude Code's folder there when it is an absolute path, and in ~/.claude
when it is unset, empty or relative."""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from transcript_text import assistant_line, stamp, write_file

SNAPSHOT = os.environ["TIDEPOOL_SNAPSHOT"]
STATUSLINE = os.environ["TIDEPOOL_STATUSLINE"]
DASHBOARD = os.path.join(os.environ["TIDEPOOL_SOURCE_DIR"], "dashboard", "reefcount.py")

# 4.4 million tokens in ~/.claude (10 % of the 5-hour budget), 13.2 million (30 %) in the
# configured folder; each folder's cache gives other figures again.
HOME_TOKENS, CONFIG_TOKENS = 4400000, 13200000
HOME_CACHE, CONFIG_CACHE = (11, 12), (61, 62)
SUBSCRIBER = ('{"session_id": "s", "rate_limits": {"five_hour": {"used_percentage": 42},'
              ' "seven_day": {"used_percentage": 7}}}')


def fill(claude, tokens, cache=None):
    """A transcript of `tokens` an hour ago below `claude`, and a fresh cache with `cache`."""
    now = datetime.datetime.now(datetime.timezone.utc)
    write_file(os.path.join(claude, "projects", "p", "a.jsonl"),
          assistant_line(now - datetime.timedelta(hours=1), "claude-opus-4-6", tokens) + "\n")
    if cache:
        write_file(os.path.join(claude, "rate-limits-cache.json"), json.dumps(
            {"captured_at": stamp(now - datetime.timedelta(minutes=1)),
             "rate_limits": {"five_hour": {"used_percentage": cache[0]},
                             "seven_day": {"used_percentage": cache[1]}}}))


class ClaudeConfigDir(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tidepool-config-dir-")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.root, "config")
        self.work = os.path.join(self.root, "work")
        os.makedirs(self.work)
        # A relative value must not be taken against the working directory either.
        self.relative = "config-in-work"

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def settings(self):
        """(name, value or None for unset, the folder that counts)."""
        home_claude = os.path.join(self.home, ".claude")
        return [("set", self.config, self.config),
                ("set with a trailing slash", self.config + "/", self.config),
                ("empty", "", home_claude),
                ("relative", self.relative, home_claude),
                ("unset", None, home_claude)]

    def run_program(self, argv, value, stdin=b""):
        env = {key: item for key, item in os.environ.items() if key != "CLAUDE_CONFIG_DIR"}
        env.update(HOME=self.home, XDG_CACHE_HOME=os.path.join(self.root, "cache"),
                   TIDEPOOL_SNAPSHOT=SNAPSHOT, TZ="UTC")
        if value is not None:
            env["CLAUDE_CONFIG_DIR"] = value
        result = subprocess.run(argv, env=env, cwd=self.work, input=stdin, capture_output=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode()

    def fill_both(self, with_caches):
        fill(os.path.join(self.home, ".claude"), HOME_TOKENS, HOME_CACHE if with_caches else None)
        fill(self.config, CONFIG_TOKENS, CONFIG_CACHE if with_caches else None)
        fill(os.path.join(self.work, self.relative), 1, (99, 99) if with_caches else None)

    def test_snapshot_reads_transcripts_and_cache_from_the_folder(self):
        self.fill_both(with_caches=True)
        for name, value, folder in self.settings():
            with self.subTest(name):
                tokens = CONFIG_TOKENS if folder == self.config else HOME_TOKENS
                figures = CONFIG_CACHE if folder == self.config else HOME_CACHE
                data = json.loads(self.run_program([SNAPSHOT], value))
                self.assertEqual(data["w5h"]["tokens"], tokens)
                self.assertEqual(data["menuTitle"], "%d%%\u00b7%d%%" % figures)
                # Two days, so that a line written an hour ago still counts between midnight
                # and one o'clock, when it falls on the day before.
                history = json.loads(self.run_program([SNAPSHOT, "--history", "--days", "2"],
                                                      value))
                self.assertEqual((history["files"], sum(day["tokens"] for day in history["daily"])),
                                 (1, tokens))

    def test_snapshot_estimates_from_the_folder_without_a_cache(self):
        self.fill_both(with_caches=False)
        for name, value, folder in self.settings():
            with self.subTest(name):
                data = json.loads(self.run_program([SNAPSHOT], value))
                self.assertEqual(data["menuTitle"],
                                 "30%\u00b76%" if folder == self.config else "10%\u00b72%")

    def test_statusline_writes_and_reads_the_cache_in_the_folder(self):
        os.makedirs(os.path.join(self.home, ".claude"))
        os.makedirs(self.config)
        for name, value, folder in self.settings():
            with self.subTest(name):
                for claude in (os.path.join(self.home, ".claude"), self.config):
                    cache = os.path.join(claude, "rate-limits-cache.json")
                    if os.path.exists(cache):
                        os.remove(cache)
                self.assertEqual(self.run_program([STATUSLINE], value, SUBSCRIBER.encode()),
                                 "5h 42% \u00b7 7d 7%\n")
                written = [claude for claude in (os.path.join(self.home, ".claude"), self.config)
                           if os.path.exists(os.path.join(claude, "rate-limits-cache.json"))]
                self.assertEqual(written, [folder])
                self.assertFalse(os.path.exists(os.path.join(self.work, self.relative)))
                # A redraw without figures shows the cache it finds in the same folder.
                self.assertEqual(self.run_program([STATUSLINE], value, b"{}"),
                                 "5h 42% \u00b7 7d 7%\n")

    def test_dashboard_shows_the_folders_history(self):
        self.fill_both(with_caches=False)
        for name, value, folder in self.settings():
            with self.subTest(name):
                path = self.run_program([sys.executable, DASHBOARD, "--no-open", "--days", "1"],
                                        value).strip()
                with open(path, encoding="utf-8") as page:
                    text = page.read()
                shown, hidden = ("13.2M", "4.4M") if folder == self.config else ("4.4M", "13.2M")
                self.assertIn(shown, text)
                self.assertNotIn(hidden, text)


    def test_dashboard_without_transcripts_names_the_folder_it_looked_in(self):
        for name, value, folder in self.settings():
            with self.subTest(name):
                path = self.run_program([sys.executable, DASHBOARD, "--no-open"], value).strip()
                with open(path, encoding="utf-8") as page:
                    text = page.read()
                self.assertIn('id="no-data"', text)
                shown = (os.path.join(self.config, "projects") if folder == self.config
                         else "~/.claude/projects")
                self.assertIn("<code>%s</code>" % shown, text)

if __name__ == "__main__":
    unittest.main()
