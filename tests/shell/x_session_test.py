"""tidepool end to end in a private X session: Xvfb, a private session bus (so no
StatusNotifierWatcher exists and Qt docks into the tray over XEmbed) and trayer as the tray
host. Checks what a person would see and keeps the screenshots as PNG files."""

import colorsys
import datetime
import json
import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

TIDEPOOL = os.environ["TIDEPOOL"]
SHOTS_DIR = os.environ["TIDEPOOL_SHOTS_DIR"]
SCREEN = (1280, 800)
CRAB = (0xD7, 0x77, 0x57)
FIXTURE_PCT_5H = 25
FIXTURE_PCT_7D = 40


def wait_for(condition, timeout, what):
    """Polls `condition` until it returns something true; fails the test after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def gauge_colour(fraction):
    """The panel's usage ramp: HSB hue (1 - min(f, 1)) * 0.33, saturation 0.55, brightness
    0.68."""
    hue = 0.33 if fraction <= 0 else (1 - min(fraction, 1.0)) * 0.33
    return tuple(round(c * 255) for c in colorsys.hsv_to_rgb(hue, 0.55, 0.68))


def write_fixture_home(home):
    """A home whose rate-limit cache, fresh now, gives 25 % and 40 %, with one transcript."""
    claude = os.path.join(home, ".claude")
    projects = os.path.join(claude, "projects", "-work-reef")
    os.makedirs(projects)
    now = datetime.datetime.now(datetime.timezone.utc)
    stamp = now.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (now.microsecond // 1000)
    cache = {
        "captured_at": stamp,
        "rate_limits": {
            "five_hour": {"used_percentage": FIXTURE_PCT_5H},
            "seven_day": {"used_percentage": FIXTURE_PCT_7D},
        },
    }
    with open(os.path.join(claude, "rate-limits-cache.json"), "w") as out:
        json.dump(cache, out)
    line = {
        "type": "assistant",
        "timestamp": stamp,
        "message": {
            "model": "claude-sonnet-4-5-20250929",
            "role": "assistant",
            "usage": {"input_tokens": 1200, "output_tokens": 3400,
                      "cache_creation_input_tokens": 500, "cache_read_input_tokens": 0},
        },
    }
    with open(os.path.join(projects, "session.jsonl"), "w") as out:
        out.write(json.dumps(line) + "\n")


class XSession:
    """Xvfb on a free display and a private session bus; every process started is ended by
    close(), whatever happened in between."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.processes = []
        self.logs = []
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": workdir,
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            "XDG_RUNTIME_DIR": self._private_dir("runtime"),
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def _private_dir(self, name):
        path = os.path.join(self.workdir, name)
        os.makedirs(path, mode=0o700)
        return path

    def start(self, name, args, env=None, **kwargs):
        log = open(os.path.join(self.workdir, name + ".log"), "w")
        self.logs.append(log)
        process = subprocess.Popen(args, env=env or self.env, stdout=kwargs.pop("stdout", log),
                                   stderr=log, **kwargs)
        self.processes.append(process)
        return process

    def start_display(self):
        read_end, write_end = os.pipe()
        self.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                            "%dx%dx24" % SCREEN, "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], 30)
        number = os.read(read_end, 64).decode().strip() if ready else ""
        os.close(read_end)
        if not number:
            raise AssertionError("Xvfb did not report a display")
        self.env["DISPLAY"] = ":" + number

    def start_bus(self):
        bus = self.start("dbus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        ready, _, _ = select.select([bus.stdout], [], [], 30)
        address = bus.stdout.readline().decode().strip() if ready else ""
        if not address:
            raise AssertionError("dbus-daemon did not report an address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def start_tray(self):
        tray = self.start("trayer", ["trayer", "--edge", "top", "--align", "right",
                                     "--widthtype", "request", "--height", "24",
                                     "--SetDockType", "false", "--transparent", "false"])
        wait_for(lambda: self.windows(tray.pid), 30, "the tray host's window")
        return tray

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            if process.stdout:
                process.stdout.close()
        for log in self.logs:
            log.close()

    def run(self, args):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30)

    def windows(self, pid):
        """The visible windows of `pid` as (id, x, y, width, height)."""
        found = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)])
        result = []
        for window in found.stdout.split():
            info = self.run(["xwininfo", "-id", window])
            if info.returncode != 0 or "IsViewable" not in info.stdout:
                continue
            fields = {}
            for line in info.stdout.splitlines():
                key, _, value = line.strip().partition(":")
                fields[key] = value.strip()
            result.append((window, int(fields["Absolute upper-left X"]),
                           int(fields["Absolute upper-left Y"]), int(fields["Width"]),
                           int(fields["Height"])))
        return result

    def screenshot(self, name):
        path = os.path.join(SHOTS_DIR, name + ".png")
        shot = self.run(["import", "-window", "root", path])
        if shot.returncode != 0:
            raise AssertionError("screenshot failed: " + shot.stderr)
        return path

    def pixels(self, path, x, y, width, height):
        """Rows of (r, g, b) of a rectangle of a screenshot."""
        raw = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                              "+repage", "-depth", "8", "rgb:-"],
                             capture_output=True, timeout=30, check=True).stdout
        return [[tuple(raw[(row * width + col) * 3:(row * width + col) * 3 + 3])
                 for col in range(width)] for row in range(height)]

    def click(self, x, y, button):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)])


def count_colour(rows, colour, tolerance=0):
    return sum(1 for row in rows for pixel in row
               if all(abs(a - b) <= tolerance for a, b in zip(pixel, colour)))


def is_tray_icon(window):
    _, x, y, width, height = window
    return width <= 64 and height <= 64 and y < 32


class XSessionTest(unittest.TestCase):
    def setUp(self):
        os.makedirs(SHOTS_DIR, exist_ok=True)
        self.workdir = tempfile.mkdtemp(prefix="tidepool-x-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.session = XSession(self.workdir)
        self.addCleanup(self.session.close)
        self.session.start_display()
        self.session.start_bus()

    def start_tidepool(self):
        home = os.path.join(self.workdir, "home")
        write_fixture_home(home)
        env = dict(self.session.env, HOME=home, QT_QPA_PLATFORM="xcb")
        return self.session.start("tidepool", [TIDEPOOL], env=env)

    def tidepool_stderr(self):
        with open(os.path.join(self.workdir, "tidepool.log")) as log:
            return log.read()

    def test_crab_in_tray_panel_on_left_click_menu_on_right_click_and_quit(self):
        session = self.session
        session.start_tray()
        tidepool = self.start_tidepool()

        def crab_in_tray():
            icons = [w for w in session.windows(tidepool.pid) if is_tray_icon(w)]
            if not icons:
                return None
            _, x, y, width, height = icons[0]
            shot = session.screenshot("tray")
            crab = count_colour(session.pixels(shot, x, y, width, height), CRAB)
            return icons[0] if crab >= 40 else None

        icon = wait_for(crab_in_tray, 30, "the crab in the tray")
        _, icon_x, icon_y, icon_w, icon_h = icon
        centre = (icon_x + icon_w // 2, icon_y + icon_h // 2)

        # Left click: the panel opens under the icon, 290 wide, inside the screen.
        session.click(*centre, 1)

        def panel():
            found = [w for w in session.windows(tidepool.pid) if w[3] == 290]
            return found[0] if found else None

        _, px, py, pw, ph = wait_for(panel, 20, "the panel after a left click")
        self.assertEqual(py, icon_y + icon_h)
        self.assertGreaterEqual(px, 0)
        self.assertLessEqual(px + pw, SCREEN[0])
        self.assertGreater(ph, 150)

        # The gauges take the ramp colour of the fixture's fractions: 25 % on the left half,
        # 40 % on the right. The ramp's arc settles with a spring, so poll the screenshot.
        left_colour = gauge_colour(FIXTURE_PCT_5H / 100)
        right_colour = gauge_colour(FIXTURE_PCT_7D / 100)

        def gauges_drawn():
            shot = session.screenshot("panel")
            rows = session.pixels(shot, px, py, pw, ph)
            left = [row[:pw // 2] for row in rows]
            right = [row[pw // 2:] for row in rows]
            counts = (count_colour(left, left_colour, 2), count_colour(right, right_colour, 2),
                      count_colour(left, right_colour, 2), count_colour(right, left_colour, 2))
            return counts if counts[0] > 200 and counts[1] > 200 else None

        counts = wait_for(gauges_drawn, 20, "the gauges in the fixture's colours")
        # Each colour belongs to its own gauge: the other half holds at most its bar's pixels.
        self.assertLess(counts[2], counts[1])
        self.assertLess(counts[3], counts[0])
        subprocess.run(["convert", os.path.join(SHOTS_DIR, "panel.png"), "-crop",
                        "%dx%d+%d+%d" % (pw, ph, px, py), "+repage",
                        os.path.join(SHOTS_DIR, "panel-only.png")], check=True, timeout=30)

        # A second left click on the icon closes it and does not open it again.
        session.click(*centre, 1)
        wait_for(lambda: panel() is None, 20, "the panel to close on the second click")
        session.screenshot("panel-closed")

        # Right click: the menu, and no panel.
        session.click(*centre, 3)

        def menu():
            found = [w for w in session.windows(tidepool.pid)
                     if not is_tray_icon(w) and w[3] != 290]
            return found[0] if found else None

        _, mx, my, mw, mh = wait_for(menu, 20, "the menu after a right click")
        self.assertIsNone(panel())
        self.assertEqual(my, icon_y + icon_h)
        session.screenshot("menu")

        # Its last entry is 終了: Up from no selection lands on it, Return chooses it.
        session.run(["xdotool", "key", "--clearmodifiers", "Up"])
        session.run(["xdotool", "key", "--clearmodifiers", "Return"])
        try:
            code = tidepool.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("tidepool still runs after 終了")
        self.assertEqual(code, 0, self.tidepool_stderr())

    def test_without_a_tray_host_says_so_and_fails(self):
        tidepool = self.start_tidepool()
        try:
            code = tidepool.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.fail("tidepool keeps running without a tray host")
        self.assertNotEqual(code, 0)
        lines = self.tidepool_stderr().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("tray", lines[0])


class NoSessionTest(unittest.TestCase):
    def run_tidepool(self, display_env):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": tempfile.gettempdir()}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(display_env)
        return subprocess.run([TIDEPOOL], env=env, capture_output=True, text=True, timeout=60)

    def test_no_display_variable_fails_at_once_with_one_line(self):
        for display_env in ({}, {"DISPLAY": ""}, {"DISPLAY": "", "WAYLAND_DISPLAY": ""}):
            with self.subTest(env=display_env):
                result = self.run_tidepool(display_env)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn("graphical session", result.stderr)

    def test_unreachable_display_fails_with_one_line_instead_of_aborting(self):
        result = self.run_tidepool({"DISPLAY": ":1987", "QT_QPA_PLATFORM": "xcb"})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("graphical session", result.stderr)


if __name__ == "__main__":
    unittest.main()
