"""tidepool-snapshot's --history options, and its other arguments left as they were."""

import datetime
import json
import subprocess
import unittest

import dashboard_fixture as fx


class HistoryOptions(unittest.TestCase):
    def setUp(self):
        self.home = fx.TempHome()
        self.addCleanup(self.home.remove)
        self.env = fx.environment(self.home)

    def run_tool(self, *arguments):
        return subprocess.run([fx.SNAPSHOT, *arguments], env=self.env, capture_output=True,
                              text=True, timeout=60)

    def test_days_and_sessions_shape_the_output(self):
        now = datetime.datetime.now(datetime.timezone.utc)
        for index in range(3):
            self.home.transcript(f"p/s{index}.jsonl", [
                fx.assistant_line(now - datetime.timedelta(minutes=5), "claude-opus-4-6",
                                  10 ** index, 0, 0)])
        for arguments, days, sessions in ((["--history"], 30, 3),
                                          (["--history", "--days", "5"], 5, 3),
                                          (["--history", "--sessions", "1", "--days", "1"], 1, 1),
                                          (["--history", "--sessions", "0"], 30, 0)):
            with self.subTest(arguments=arguments):
                result = self.run_tool(*arguments)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                history = json.loads(result.stdout)
                self.assertEqual((history["days"], len(history["daily"])), (days, days))
                self.assertEqual(len(history["sessions"]), sessions)
                self.assertEqual(history["sessionCount"], 3)
                if sessions:
                    self.assertEqual(history["sessions"][0]["file"], "p/s2.jsonl")

    def test_bad_arguments_exit_2_with_the_usage(self):
        for arguments, message in (
                (["--history", "--days", "0"], "invalid value for --days: '0'"),
                (["--history", "--days", "3661"], "invalid value for --days: '3661'"),
                (["--history", "--days", "7x"], "invalid value for --days: '7x'"),
                (["--history", "--sessions", "-1"], "invalid value for --sessions: '-1'"),
                (["--history", "--days"], "--days needs a number"),
                (["--history", "--verbose"], "unknown argument '--verbose'"),
                (["--days", "5"], "unknown argument '--days'"),
                (["--help", "--history"], "unknown argument '--help'")):
            with self.subTest(arguments=arguments):
                result = self.run_tool(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertIn(f"tidepool-snapshot: {message}\nUsage: tidepool-snapshot",
                              result.stderr)

    def test_default_output_and_help_are_unchanged(self):
        result = self.run_tool()
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(list(json.loads(result.stdout)),
                         ["pct5h", "pct7d", "isAPISource", "updatedAt", "menuTitle", "w5h", "w7d",
                          "resets5h", "resets7d", "projected5h", "projected7d", "budget5h",
                          "budget7d", "budgetSource", "leftOut"])
        help_text = self.run_tool("--help")
        self.assertEqual((help_text.returncode, help_text.stderr), (0, ""))
        self.assertTrue(help_text.stdout.startswith(
            "Usage: tidepool-snapshot [--format json|waybar|text] [--follow]\n"))
        for option in ("--follow", "--history", "--help"):
            self.assertIn(option, help_text.stdout)


if __name__ == "__main__":
    unittest.main()
