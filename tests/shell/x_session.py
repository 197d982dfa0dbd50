"""A private X session for tidepool's end-to-end test and its idle benchmark: Xvfb on a free
display, a private session bus (so no StatusNotifierWatcher exists and Qt docks into the tray over
XEmbed), trayer as the tray host, and a fixture home with known percentages."""

import colorsys
import datetime
import json
import os
import select
import subprocess
import time

SCREEN = (1280, 800)
CRAB = (0xD7, 0x77, 0x57)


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


def write_fixture_home(home, pct5h, pct7d):
    """A home whose rate-limit cache, fresh now, gives `pct5h` and `pct7d` per cent, with one
    transcript."""
    claude = os.path.join(home, ".claude")
    projects = os.path.join(claude, "projects", "-work-reef")
    os.makedirs(projects)
    now = datetime.datetime.now(datetime.timezone.utc)
    stamp = now.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (now.microsecond // 1000)
    cache = {
        "captured_at": stamp,
        "rate_limits": {
            "five_hour": {"used_percentage": pct5h},
            "seven_day": {"used_percentage": pct7d},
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

    def __init__(self, workdir, shots_dir):
        self.workdir = workdir
        self.shots_dir = shots_dir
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
        # Two servers started at the same moment (another test's, say) can both be told the
        # same free display, and the loser exits; a server started right after another session
        # ended can also fail once ("Cannot write display number"). Start again, a little later
        # each time.
        for attempt in range(8):
            server, number = self._start_server()
            if number and self._serving(server, ":" + number):
                self.env["DISPLAY"] = ":" + number
                return
            time.sleep(0.2 * (attempt + 1))
        with open(os.path.join(self.workdir, "xvfb.log")) as log:
            raise AssertionError("Xvfb did not start: " + log.read()[-500:])

    def _start_server(self):
        read_end, write_end = os.pipe()
        server = self.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                     "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
                            pass_fds=(write_end,))
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], 30)
        number = os.read(read_end, 64).decode().strip() if ready else ""
        os.close(read_end)
        return server, number

    def _serving(self, server, display):
        env = dict(self.env, DISPLAY=display)
        deadline = time.monotonic() + 10
        while server.poll() is None and time.monotonic() < deadline:
            probe = subprocess.run(["xwininfo", "-root"], env=env, capture_output=True,
                                   timeout=10)
            if probe.returncode == 0:
                return server.poll() is None
            time.sleep(0.1)
        return False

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
        def tray_window():
            if tray.poll() is not None:
                raise AssertionError("trayer ended with status %d" % tray.returncode)
            return self.windows(tray.pid)

        wait_for(tray_window, 30, "the tray host's window")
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
        path = os.path.join(self.shots_dir, name + ".png")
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

    def start_tidepool(self, program, pct5h, pct7d):
        """`program` with a fixture home of the given percentages, its output in tidepool.log."""
        home = os.path.join(self.workdir, "home")
        write_fixture_home(home, pct5h, pct7d)
        env = dict(self.env, HOME=home, QT_QPA_PLATFORM="xcb")
        return self.start("tidepool", [program], env=env)

    def wait_for_crab(self, pid, timeout):
        """The tray icon window of `pid` once the crab's colour shows in it."""

        def crab_in_tray():
            icons = [w for w in self.windows(pid) if is_tray_icon(w)]
            if not icons:
                return None
            _, x, y, width, height = icons[0]
            shot = self.screenshot("tray")
            crab = count_colour(self.pixels(shot, x, y, width, height), CRAB)
            return icons[0] if crab >= 40 else None

        return wait_for(crab_in_tray, timeout, "the crab in the tray")

    def click(self, x, y, button):
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])


def count_colour(rows, colour, tolerance=0):
    return sum(1 for row in rows for pixel in row
               if all(abs(a - b) <= tolerance for a, b in zip(pixel, colour)))


def is_tray_icon(window):
    _, x, y, width, height = window
    return width <= 64 and height <= 64 and y < 32
