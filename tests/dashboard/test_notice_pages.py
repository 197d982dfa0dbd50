"""What reefcount.py shows and says when there is nothing to show or no tool to ask."""

import datetime
import io
import os
import stat
import sys
import unittest

import dashboard_fixture as fx

sys.path.insert(0, os.path.join(fx.SOURCE_DIR, "dashboard"))
from tidepool_dashboard import snapshot_tool  # noqa: E402


def read(path):
    with open(path, encoding="utf-8") as page:
        return page.read()


class NoticePages(unittest.TestCase):
    def setUp(self):
        self.home = fx.TempHome()
        self.addCleanup(self.home.remove)

    def test_an_empty_home_gives_the_no_data_page(self):
        for label, prepare in (("no .claude at all", lambda: None),
                               ("only a user line", lambda: self.home.transcript(
                                   "p/s.jsonl", [fx.user_line(datetime.datetime.now(
                                       datetime.timezone.utc))]))):
            with self.subTest(label):
                prepare()
                status, stdout, stderr = fx.run_dashboard(fx.environment(self.home))
                self.assertEqual((status, stderr), (0, ""))
                html_text = read(stdout.strip())
                self.assertIn('id="no-data"', html_text)
                self.assertIn("No transcripts with assistant messages were found in the last 30 "
                              "days", html_text)
                self.assertNotIn('class="chart"', html_text)
                self.assertEqual(
                    {path for path in self.home.files() if not path.startswith(".claude/")},
                    {".cache/tidepool/dashboard.html", ".cache/tidepool/ledger-768h.bin"})

    def test_a_missing_tool_gives_a_message_and_a_page_that_says_what_to_install(self):
        empty_path = self.home.path("empty-bin")
        os.makedirs(empty_path)
        cache = self.home.path("cache")
        for label, overrides in (
                ("nothing on PATH or in ~/.local/bin",
                 {"TIDEPOOL_SNAPSHOT": None, "PATH": empty_path}),
                ("override naming a missing file",
                 {"TIDEPOOL_SNAPSHOT": self.home.path("nowhere", "tidepool-snapshot")})):
            with self.subTest(label):
                env = fx.environment(self.home, XDG_CACHE_HOME=cache, **overrides)
                status, stdout, stderr = fx.run_dashboard(env)
                self.assertEqual(status, 1)
                self.assertIn("reefcount: tidepool-snapshot not found", stderr)
                self.assertEqual(stdout.strip(), os.path.join(cache, "tidepool", "dashboard.html"))
                html_text = read(stdout.strip())
                self.assertIn('id="missing-tool"', html_text)
                self.assertIn("bash scripts/run.sh", html_text)
                self.assertIn("TIDEPOOL_SNAPSHOT", html_text)

    def test_a_failing_tool_gives_its_error(self):
        fake = self.home.path("old-snapshot")
        with open(fake, "w", encoding="utf-8") as out:
            out.write("#!/bin/sh\necho \"tidepool-snapshot: unknown argument '$1'\" >&2\nexit 2\n")
        os.chmod(fake, stat.S_IRWXU)
        status, stdout, stderr = fx.run_dashboard(
            fx.environment(self.home, TIDEPOOL_SNAPSHOT=fake))
        self.assertEqual(status, 1)
        self.assertIn("exited with status 2: tidepool-snapshot: unknown argument '--history'",
                      stderr)
        self.assertIn('id="tool-error"', read(stdout.strip()))


class UnwritableCache(unittest.TestCase):
    def test_a_cache_folder_that_cannot_be_made_is_reported(self):
        home = fx.TempHome()
        self.addCleanup(home.remove)
        blocker = home.path("not-a-folder")
        with open(blocker, "w", encoding="utf-8") as out:
            out.write("a file where the cache folder should be\n")
        status, stdout, stderr = fx.run_dashboard(fx.environment(home, XDG_CACHE_HOME=blocker))
        self.assertEqual((status, stdout), (1, ""))
        self.assertIn(f"reefcount: cannot write the page in {blocker}/tidepool: Not a directory",
                      stderr)
        self.assertNotIn("Traceback", stderr)


class FindingTheTool(unittest.TestCase):
    def setUp(self):
        self.home = fx.TempHome()
        self.addCleanup(self.home.remove)

    def executable(self, *parts):
        path = self.home.path(*parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write("#!/bin/sh\n")
        os.chmod(path, stat.S_IRWXU)
        return path

    def test_override_then_path_then_local_bin(self):
        override = self.executable("elsewhere", "snap")
        on_path = self.executable("bin", "tidepool-snapshot")
        local = self.executable(".local", "bin", "tidepool-snapshot")
        home = self.home.root
        bin_folder = os.path.dirname(on_path)
        empty = self.home.path("empty")
        os.makedirs(empty)
        cases = [
            ({"TIDEPOOL_SNAPSHOT": override, "PATH": bin_folder, "HOME": home}, override),
            ({"PATH": bin_folder, "HOME": home}, on_path),
            ({"PATH": empty, "HOME": home}, local),
            ({"TIDEPOOL_SNAPSHOT": self.home.path("missing"), "PATH": bin_folder, "HOME": home},
             None),
            ({"PATH": empty, "HOME": empty}, None),
        ]
        for environ, expected in cases:
            with self.subTest(environ=environ):
                self.assertEqual(snapshot_tool.find_tool(environ), expected)

    def test_a_packaged_dashboard_falls_back_to_the_tool_in_its_prefix(self):
        packaged = self.executable("usr", "bin", "tidepool-snapshot")
        share = self.home.path("usr", "share", "tidepool")
        empty = self.home.path("empty")
        os.makedirs(empty)
        local = {"PATH": empty, "HOME": self.home.root}
        self.assertEqual(snapshot_tool.find_tool(local, share), packaged)
        self.assertIsNone(snapshot_tool.find_tool(local, self.home.path("usr", "share", "other")))
        local_bin = self.executable(".local", "bin", "tidepool-snapshot")
        self.assertEqual(snapshot_tool.find_tool(local, share), local_bin)


class ProgressLine(unittest.TestCase):
    def test_shown_only_after_a_second_once_when_not_a_terminal(self):
        stream = io.StringIO()
        progress = snapshot_tool.Progress(stream, started=100.0)
        progress.tick(100.9)
        self.assertEqual(stream.getvalue(), "")
        progress.tick(101.1)
        progress.tick(102.5)
        progress.finish(103.0, "read 7 transcript files")
        self.assertEqual(stream.getvalue(), "reefcount: reading transcripts…\n"
                                            "reefcount: read 7 transcript files in 3.0 s\n")

    def test_a_quick_scan_writes_nothing(self):
        stream = io.StringIO()
        progress = snapshot_tool.Progress(stream, started=5.0)
        progress.tick(5.4)
        progress.finish(5.6, "read 1 transcript files")
        self.assertEqual(stream.getvalue(), "")


if __name__ == "__main__":
    unittest.main()
