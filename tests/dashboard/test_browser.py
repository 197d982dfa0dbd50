"""Headless Chromium renders the dashboard of a small tree: charts present, no console errors."""

import datetime
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import dashboard_fixture as fx


def user_namespaces_available():
    """Whether this user may create a user namespace, which Chromium's sandbox needs."""
    unshare = shutil.which("unshare")
    if unshare is None:
        raise AssertionError("unshare is not on PATH; Debian's util-linux package provides it")
    return subprocess.run([unshare, "--user", "true"], capture_output=True,
                          timeout=30).returncode == 0


def chromium_run(user_data, *arguments):
    """Chromium on our own page, with its profile, caches and settings all under `user_data`."""
    browser = shutil.which("chromium")
    if browser is None:
        raise AssertionError("chromium is not on PATH; `bash scripts/install-deps.sh --tests` installs it")
    command = [browser, "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               f"--user-data-dir={user_data}", "--enable-logging=stderr", "--v=0"]
    # Without user namespaces (as root, or where the system allows none) the sandbox cannot
    # start; the page is our own local file.
    if os.geteuid() == 0 or not user_namespaces_available():
        command.append("--no-sandbox")
    # Crash reports, shader caches and dconf go below the home and the XDG folders.
    env = dict(os.environ, HOME=user_data, XDG_CONFIG_HOME=os.path.join(user_data, "config"),
               XDG_CACHE_HOME=os.path.join(user_data, "cache"),
               XDG_DATA_HOME=os.path.join(user_data, "data"))
    return subprocess.run(command + list(arguments), env=env, capture_output=True, text=True,
                          timeout=120)


class BrowserRendering(unittest.TestCase):
    def test_page_renders_with_its_charts_and_without_errors(self):
        home = fx.TempHome()
        self.addCleanup(home.remove)
        now = datetime.datetime.now(datetime.timezone.utc)
        models = ["claude-opus-4-6", "claude-sonnet-4-6", "claude-haiku-4-5-20251001"]
        for day in range(30):
            lines = [fx.assistant_line(now - datetime.timedelta(days=day, hours=hour),
                                       models[(day + hour) % 3], 2000 * (day % 7 + 1), 500, 300)
                     for hour in range(0, 24, 3)]
            home.transcript(f"-home-me-project-{day % 4}/session-{day}.jsonl", lines)
        status, stdout, stderr = fx.run_dashboard(fx.environment(home))
        self.assertEqual(status, 0, stderr)
        page_url = "file://" + stdout.strip()

        screenshot = os.path.join(fx.BUILD_DIR or home.root, "dashboard.png")
        if os.path.exists(screenshot):
            os.unlink(screenshot)
        profile = tempfile.mkdtemp(prefix="tidepool-dashboard-chromium-")
        self.addCleanup(shutil.rmtree, profile, True)
        shot = chromium_run(os.path.join(profile, "shot"), f"--screenshot={screenshot}",
                            "--window-size=1200,1600", page_url)
        dom = chromium_run(os.path.join(profile, "dom"), "--dump-dom", page_url)

        for run in (shot, dom):
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertNotIn("Uncaught", run.stderr)
            self.assertNotRegex(run.stderr, r"CONSOLE\(\d+\)|Refused to|net::ERR_")
        with open(screenshot, "rb") as image:
            self.assertEqual(image.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertGreater(os.path.getsize(screenshot), 20_000)

        self.assertEqual(len(re.findall(r'<svg class="chart"', dom.stdout)), 2)
        self.assertGreaterEqual(len(re.findall(r"<rect ", dom.stdout)), 30 + 30)
        for section in ("current", "daily", "windows", "projects", "sessions"):
            self.assertIn(f'id="{section}"', dom.stdout)


if __name__ == "__main__":
    unittest.main()
