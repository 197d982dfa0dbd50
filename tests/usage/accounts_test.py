"""Two accounts as tidepool-snapshot sees them: a work folder with a machine copy and a personal
folder, each counted on its own with its own cache; the account with the newest line is shown,
in one-shot runs and in --follow, unless --account names one."""
import datetime
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import unittest

from transcript_text import assistant_line, stamp, write_file

SNAPSHOT = os.environ["TIDEPOOL_SNAPSHOT"]
STATUSLINE = os.environ["TIDEPOOL_STATUSLINE"]
DASHBOARD = os.path.join(os.environ["TIDEPOOL_SOURCE_DIR"], "dashboard", "reefcount.py")
HOUR = datetime.timedelta(hours=1)
LIMIT_5H = 44000000

CONFIG = """[account work]
folder=~/.claude-work
machines=~/Sync/work-desktop

[account personal]
folder=~/.claude
"""


class TwoAccounts(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tidepool-accounts-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.now = datetime.datetime.now(datetime.timezone.utc)
        self.work = self.path(".claude-work")
        self.desktop = self.path("Sync", "work-desktop")
        self.personal = self.path(".claude")
        self.append(self.work, 1, 1000000)
        self.append(self.desktop, 2, 2000000)
        self.append(self.personal, 3, 500000)
        self.configure(CONFIG)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def configure(self, text):
        write_file(self.path(".config", "tidepool", "tidepool.conf"), text)

    def append(self, claude, hours_ago, tokens):
        """A line of `tokens` input tokens stamped `hours_ago` hours before the test's start;
        a negative age stamps it later than every line before it."""
        path = os.path.join(claude, "projects", "p", "a.jsonl")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        line = assistant_line(self.now - hours_ago * HOUR, "claude-opus-4-6", tokens)
        with open(path, "a", encoding="utf-8") as out:
            out.write(line + "\n")

    def env(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("CLAUDE_CONFIG_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME")}
        env.update(HOME=self.root, TZ="UTC0")
        return env

    def run_snapshot(self, *args):
        return subprocess.run([SNAPSHOT, *args], env=self.env(), capture_output=True, text=True,
                              timeout=120)

    def snapshot(self, *args):
        result = self.run_snapshot(*args)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return json.loads(result.stdout)

    def test_the_account_with_the_newest_line_is_shown_and_each_counts_its_own(self):
        data = self.snapshot()
        self.assertEqual(data["account"], "work")
        # The old members are the work account's: its folder and its machine copy.
        self.assertEqual((data["w5h"]["tokens"], data["w5h"]["messages"]), (3000000, 2))
        self.assertEqual(data["pct5h"], 3000000 / LIMIT_5H)
        accounts = {account["name"]: account for account in data["accounts"]}
        self.assertEqual(sorted(accounts), ["personal", "work"])
        self.assertEqual(accounts["personal"]["folder"], os.path.realpath(self.personal))
        self.assertEqual(accounts["work"]["folder"], os.path.realpath(self.work))
        self.assertEqual(accounts["personal"]["pct5h"], 500000 / LIMIT_5H)
        self.assertEqual(accounts["work"]["pct5h"], 3000000 / LIMIT_5H)
        self.assertEqual(accounts["work"]["newestLineAt"][:19],
                         stamp(self.now - HOUR)[:19])
        for account in accounts.values():
            self.assertEqual((account["budget5h"], account["budgetSource"]), (LIMIT_5H, "default"))

        # Lines written to each in turn move the account shown.
        self.append(self.personal, -0.01, 100)
        data = self.snapshot()
        self.assertEqual(data["account"], "personal")
        self.assertEqual(data["w5h"]["tokens"], 500100)
        self.append(self.desktop, -0.02, 100)
        self.assertEqual(self.snapshot()["account"], "work")

        text = self.run_snapshot("--format", "text").stdout
        self.assertTrue(text.startswith("work "), text)
        tooltip = json.loads(self.run_snapshot("--format", "waybar").stdout)["tooltip"]
        lines = tooltip.split("\n")
        self.assertTrue(lines[0].startswith("personal "), tooltip)
        self.assertTrue(lines[1].startswith("work ") and lines[1].endswith("\u2022"), tooltip)

    def test_each_accounts_cache_gives_that_accounts_figures_only(self):
        write_file(os.path.join(self.personal, "rate-limits-cache.json"), json.dumps(
            {"captured_at": stamp(self.now - datetime.timedelta(minutes=5)),
             "rate_limits": {"five_hour": {"used_percentage": 42},
                             "seven_day": {"used_percentage": 7}}}))
        data = self.snapshot()
        self.assertEqual(data["account"], "work")
        self.assertFalse(data["isAPISource"])
        accounts = {account["name"]: account for account in data["accounts"]}
        self.assertEqual((accounts["personal"]["isAPISource"], accounts["personal"]["pct5h"],
                          accounts["personal"]["menuTitle"]), (True, 0.42, "42%\u00b77%"))
        self.assertFalse(accounts["work"]["isAPISource"])
        personal = self.snapshot("--account", "personal")
        self.assertEqual((personal["account"], personal["pct5h"]), ("personal", 0.42))
        self.assertEqual(personal["w5h"]["tokens"], 500000)

    def test_an_unknown_account_exits_2_with_the_names(self):
        result = self.run_snapshot("--account", "nobody")
        self.assertEqual(result.returncode, 2)
        self.assertIn("unknown account 'nobody'; the accounts are: personal, work", result.stderr)
        self.assertEqual(result.stdout, "")
        for args in (["--account"], ["--account", "work", "--account", "work"],
                     ["--history", "--account", "nobody"]):
            self.assertEqual(self.run_snapshot(*args).returncode, 2, args)

    def test_history_of_one_account_or_of_each(self):
        each = self.snapshot("--history", "--days", "7")
        self.assertEqual(each["account"], "work")
        self.assertEqual(each["snapshot"]["w5h"]["tokens"], 3000000)
        histories = {account["name"]: account["history"] for account in each["accounts"]}
        self.assertEqual(sum(day["tokens"] for day in histories["work"]["daily"]), 3000000)
        self.assertEqual(sum(day["tokens"] for day in histories["personal"]["daily"]), 500000)
        self.assertEqual(len(histories["work"]["machines"]), 2)

        personal = self.snapshot("--history", "--days", "7", "--account", "personal")
        self.assertNotIn("accounts", personal)
        self.assertEqual(sum(day["tokens"] for day in personal["daily"]), 500000)
        self.assertEqual(personal["snapshot"]["w5h"]["tokens"], 500000)

    def test_the_dashboard_has_a_table_of_accounts_and_a_section_each(self):
        env = self.env()
        env["TIDEPOOL_SNAPSHOT"] = SNAPSHOT
        result = subprocess.run([sys.executable, DASHBOARD, "--no-open"], env=env,
                                capture_output=True, text=True, timeout=120)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with open(result.stdout.strip(), encoding="utf-8") as page:
            html = page.read()
        table = re.search(r'<section id="accounts">(.*?)</section>', html).group(1)
        self.assertEqual(re.findall(r'<a href="#account-(\w+)">', table), ["personal", "work"])
        self.assertIn("work</a> \u25cf", table)
        ids = re.findall(r' id="([^"]+)"', html)
        self.assertEqual(len(ids), len(set(ids)), "an id given twice")
        personal = html.index('id="account-personal"')
        work = html.index('id="account-work"')
        # Each section holds its own account's figures: 3.0M tokens for work (with its machine
        # copy, which only it lists), 500K for personal.
        self.assertIn('id="personal-current"', html[personal:work])
        self.assertIn('id="work-machines"', html[work:])
        self.assertNotIn('id="personal-machines"', html)
        self.assertIn("500K tokens", html[personal:work])
        self.assertIn("3.0M tokens", html[work:])

    def test_follow_switches_with_the_account_shown(self):
        follower = subprocess.Popen([SNAPSHOT, "--follow", "--format", "text"], env=self.env(),
                                    stdout=subprocess.PIPE, text=True)
        self.addCleanup(follower.stdout.close)
        self.addCleanup(follower.wait, 30)
        self.addCleanup(follower.terminate)

        def next_line():
            ready, _, _ = select.select([follower.stdout], [], [], 60)
            return follower.stdout.readline() if ready else None

        self.assertTrue(next_line().startswith("work "))
        self.append(self.personal, -0.01, 100)
        self.assertTrue(next_line().startswith("personal "))
        self.append(self.desktop, -0.02, 100)
        self.assertTrue(next_line().startswith("work "))

    def test_the_status_line_estimates_the_account_it_runs_under(self):
        def line(folder):
            env = self.env()
            if folder:
                env["CLAUDE_CONFIG_DIR"] = folder
            result = subprocess.run([STATUSLINE], env=env, input='{"session_id": "s"}',
                                    capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0)
            return result.stdout

        # 3 M of 44 M for work with its machine copy, 0.5 M for personal; each twice, so that
        # the second answer comes from that account's kept estimate.
        for _ in range(2):
            self.assertEqual(line(self.work), "5h 6% \u00b7 7d 1% (est.)\n")
            self.assertEqual(line(""), "5h 1% \u00b7 7d 0% (est.)\n")
        self.assertTrue(os.path.exists(self.path(".cache", "tidepool",
                                                 "statusline-estimate-work.json")))
        # A folder that is no account's: its own transcripts alone, as without accounts.
        self.append(self.path("other"), 1, 4400000)
        self.assertEqual(line(self.path("other")), "5h 10% \u00b7 7d 2% (est.)\n")

    def test_a_folder_in_two_roles_is_said_once_and_counts_for_its_account(self):
        self.configure(CONFIG.replace("machines=~/Sync/work-desktop",
                                      "machines=~/Sync/work-desktop, ~/.claude"))
        result = self.run_snapshot()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.count("is the folder of account personal"), 1,
                         result.stderr)
        accounts = {account["name"]: account for account in json.loads(result.stdout)["accounts"]}
        self.assertEqual(accounts["work"]["pct5h"], 3000000 / LIMIT_5H)
        self.assertEqual(accounts["personal"]["pct5h"], 500000 / LIMIT_5H)

    def test_without_account_groups_the_session_folder_is_the_one_account(self):
        self.configure("[machines]\nfolders=~/Sync/work-desktop\n")
        data = self.snapshot()
        self.assertNotIn("account", data)
        self.assertNotIn("accounts", data)
        self.assertEqual(data["w5h"]["tokens"], 2500000)
        self.assertEqual(self.run_snapshot("--format", "text").stdout, "5%\u00b71%\n")
        self.assertNotIn("accounts", self.snapshot("--history", "--days", "7"))


if __name__ == "__main__":
    unittest.main()
