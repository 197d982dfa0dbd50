"""The install step puts the dashboard at ~/shoalkit and keeps what the user changed."""

import filecmp
import os
import subprocess
import sys
import unittest

import dashboard_fixture as fx

INSTALL = os.path.join(fx.SOURCE_DIR, "scripts", "install-dashboard.sh")
SCRIPT = os.path.join(fx.SOURCE_DIR, "dashboard", "reefcount.py")


def install(home, *arguments):
    return subprocess.run(["bash", INSTALL, *arguments], env=fx.environment(home),
                          capture_output=True, text=True, timeout=60)


class InstallStep(unittest.TestCase):
    def setUp(self):
        self.home = fx.TempHome()
        self.addCleanup(self.home.remove)
        self.installed = self.home.path("shoalkit", "reefcount.py")

    def backups(self):
        return sorted(name for name in os.listdir(self.home.path("shoalkit"))
                      if name.startswith("reefcount.py.bak-"))

    def test_installs_script_package_and_tool_that_then_run(self):
        result = install(self.home, "--snapshot", fx.SNAPSHOT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(filecmp.cmp(SCRIPT, self.installed, shallow=False))
        self.assertTrue(os.access(self.installed, os.X_OK))
        tool = self.home.path(".local", "bin", "tidepool-snapshot")
        self.assertTrue(filecmp.cmp(fx.SNAPSHOT, tool, shallow=False))
        # The installed copy finds the installed tool with no override, as the button runs it.
        env = fx.environment(self.home, TIDEPOOL_SNAPSHOT=None, PATH="/usr/bin:/bin")
        run = subprocess.run([sys.executable, self.installed, "--no-open"], env=env,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.strip(), self.home.path(".cache", "tidepool", "dashboard.html"))
        self.assertFalse(os.path.exists(self.home.path("shoalkit", "tidepool_dashboard",
                                                       "__pycache__")))

    def test_started_as_the_button_starts_it_the_page_goes_to_the_browser(self):
        self.assertEqual(install(self.home, "--snapshot", fx.SNAPSHOT).returncode, 0)
        opened = self.home.path("opened.txt")
        browser = self.home.path("fake-browser")
        with open(browser, "w", encoding="utf-8") as out:
            out.write(f'#!/bin/sh\necho "$1" > "{opened}"\n')
        os.chmod(browser, 0o700)
        # webbrowser tries $BROWSER first; no display is needed for it.
        env = fx.environment(self.home, TIDEPOOL_SNAPSHOT=None, PATH="/usr/bin:/bin",
                             BROWSER=f"{browser} %s", DISPLAY=None, WAYLAND_DISPLAY=None)
        run = subprocess.run([sys.executable, self.installed], env=env, capture_output=True,
                             text=True, timeout=120)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        with open(opened, encoding="utf-8") as url:
            self.assertEqual(url.read().strip(),
                             "file://" + self.home.path(".cache", "tidepool", "dashboard.html"))

    def test_a_changed_script_is_kept_as_a_backup_and_an_unchanged_one_is_not(self):
        self.assertEqual(install(self.home).returncode, 0)
        self.assertEqual(install(self.home).returncode, 0)
        self.assertEqual(self.backups(), [])

        with open(self.installed, "a", encoding="utf-8") as out:
            out.write("# my own tweak\n")
        with open(self.installed, encoding="utf-8") as changed:
            changed_text = changed.read()
        result = install(self.home)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("kept the changed", result.stderr)
        backups = self.backups()
        self.assertEqual(len(backups), 1)
        with open(self.home.path("shoalkit", backups[0]), encoding="utf-8") as kept:
            self.assertEqual(kept.read(), changed_text)
        self.assertTrue(filecmp.cmp(SCRIPT, self.installed, shallow=False))

        # A second change within the same second gets a backup of its own.
        with open(self.installed, "a", encoding="utf-8") as out:
            out.write("# another tweak\n")
        self.assertEqual(install(self.home).returncode, 0)
        self.assertEqual(len(self.backups()), 2)


if __name__ == "__main__":
    unittest.main()
