"""A private desktop session for tidepool's end-to-end tests and benchmarks: Xvfb on a free
display, private buses, the hosts and programs started on them, and what a test reads back (bus
names, windows, screenshots). Every process started is ended by close(), whatever happened in
between."""

import datetime
import json
import os
import re
import select
import subprocess
import time

SCREEN = (1280, 800)
CRAB = (0xD7, 0x77, 0x57)
WATCHER = "org.kde.StatusNotifierWatcher"
# A session bus without service activation, on which everyone may own and call.
PRIVATE_BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session-bus.conf")


def wait_for(what, probe, timeout=20.0):
    """Polls `probe` until it returns something true and returns that; fails the test with
    `what` once `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def distinct_pictures(what, picture, count, timeout):
    """Polls `picture()` (something hashable, None while there is nothing to see) until it has
    given `count` different values, and returns them; fails the test as wait_for does."""
    seen = set()

    def enough():
        shown = picture()
        if shown is not None:
            seen.add(shown)
        return len(seen) >= count

    wait_for(what, enough, timeout)
    return seen


def count_colour(rows, colour, tolerance=0):
    return sum(1 for row in rows for pixel in row
               if all(abs(a - b) <= tolerance for a, b in zip(pixel, colour)))


def is_tray_icon(window):
    _, x, y, width, height = window
    return width <= 64 and height <= 64 and y < 32


def item_name(pid, number):
    """The bus name of the `number`th StatusNotifierItem of process `pid`."""
    return "org.kde.StatusNotifierItem-%d-%d" % (pid, number)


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


def write_cache(home, five_hour, seven_day, resets_7d=None):
    """A fresh cache with these percents; `resets_7d` (an aware datetime) as RFC 3339."""
    captured = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z")
    seven = {"used_percentage": seven_day}
    if resets_7d is not None:
        seven["resets_at"] = resets_7d.strftime("%Y-%m-%dT%H:%M:%SZ")
    path = os.path.join(home, ".claude", "rate-limits-cache.json")
    with open(path + ".new", "w") as cache:
        json.dump({"captured_at": captured,
                   "rate_limits": {"five_hour": {"used_percentage": five_hour},
                                   "seven_day": seven}}, cache)
    os.replace(path + ".new", path)


def clean_env(workdir):
    """The environment a session starts from when it is given none: nothing of the caller's but
    PATH and the sanitizers' options, HOME the session's folder, a private runtime folder."""
    runtime = os.path.join(workdir, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": workdir, "LANG": "C.UTF-8",
           "NO_AT_BRIDGE": "1", "XDG_RUNTIME_DIR": runtime}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


class Session:
    """Processes started in `workdir` with `env` (clean_env's when None), their output in
    workdir/NAME.log; screenshots go to `shots_dir`. With `user` (a pwd entry) the session's
    processes run as that user unless started with as_user=False."""

    def __init__(self, workdir, shots_dir=None, env=None, user=None):
        self.workdir = workdir
        self.shots_dir = shots_dir or os.path.join(workdir, "shots")
        os.makedirs(self.shots_dir, exist_ok=True)
        self.user = user
        self.env = dict(env) if env is not None else clean_env(workdir)
        self.display = None
        self.bus = None
        self.processes = []
        self.logs = []

    def _as(self, as_user):
        if not as_user or self.user is None:
            return {}
        return {"user": self.user.pw_uid, "group": self.user.pw_gid, "extra_groups": []}

    def log_path(self, name):
        return os.path.join(self.workdir, name + ".log")

    def start(self, name, args, env=None, as_user=True, **kwargs):
        """Starts `args` with the session's environment (or `env`); its output goes to
        workdir/NAME.log unless `stdout` or `stderr` say otherwise."""
        log = open(self.log_path(name), "w")
        self.logs.append(log)
        if self.user is not None:
            kwargs.setdefault("cwd", self.workdir)
        process = subprocess.Popen(args, env=env or self.env, stdout=kwargs.pop("stdout", log),
                                   stderr=kwargs.pop("stderr", log), **self._as(as_user),
                                   **kwargs)
        self.processes.append(process)
        return process

    def run(self, args, env=None, as_user=False):
        return subprocess.run(args, env=env or self.env, capture_output=True, text=True,
                              timeout=30, **self._as(as_user))

    def stop(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if process.stdout:
            process.stdout.close()

    def close(self):
        for process in reversed(self.processes):
            self.stop(process)
        for log in self.logs:
            log.close()

    @classmethod
    def on_private_bus(cls, home, shots_dir=None):
        """A session with the caller's environment but HOME, no Wayland and no platform choice,
        on a private bus without service activation and its own display. The system bus points
        nowhere, so that the machine's own logind (a locked screen) plays no part."""
        env = dict(os.environ, HOME=home, NO_AT_BRIDGE="1", XDG_RUNTIME_DIR=home,
                   DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(home, "no-system-bus"))
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        # The tray keeps its ledger in the cache folder: the temporary home's, not the caller's.
        env.pop("XDG_CACHE_HOME", None)
        session = cls(home, shots_dir, env)
        try:
            session.start_bus(PRIVATE_BUS_CONFIG)
            # -noreset: root properties a test sets (the work area) outlast the client that set
            # them.
            session.start_display("-noreset")
        except BaseException:
            session.close()
            raise
        return session

    def start_display(self, *server_args, export=True):
        """Xvfb on a free display; returns its name and, with `export`, sets DISPLAY in the
        session's environment."""
        # Two servers started at the same moment (another test's, say) can both be told the
        # same free display, and the loser exits. Start again, a little later each time.
        for attempt in range(8):
            server, number = self._start_server(server_args)
            if number and self._serving(server, ":" + number):
                self.display = ":" + number
                if export:
                    self.env["DISPLAY"] = self.display
                return self.display
            time.sleep(0.2 * (attempt + 1))
        with open(self.log_path("xvfb")) as log:
            raise AssertionError("Xvfb did not start: " + log.read()[-500:])

    def _start_server(self, server_args):
        read_end, write_end = os.pipe()
        server = self.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                     "%dx%dx24" % SCREEN, "-nolisten", "tcp", *server_args],
                            as_user=False, pass_fds=(write_end,))
        os.close(write_end)
        # The server writes the number and its line feed in two writes, and ends with "Cannot
        # write display number" when the pipe is closed between them: read up to the line feed.
        text = b""
        deadline = time.monotonic() + 30
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                break
            text += chunk
        os.close(read_end)
        return server, text.decode().strip() if text.endswith(b"\n") else ""

    def _serving(self, server, display):
        env = dict(self.env, DISPLAY=display)
        deadline = time.monotonic() + 10
        while server.poll() is None and time.monotonic() < deadline:
            probe = subprocess.run(["xwininfo", "-root"], env=env, capture_output=True,
                                   timeout=10)
            if probe.returncode == 0:
                return server.poll() is None and self._listens_on(server, display)
            time.sleep(0.1)
        return False

    @staticmethod
    def _listens_on(server, display):
        """True when `server` itself holds the display's socket: another server's display of the
        same number (one that won the race for it) answers the probe as well, and then goes with
        that server's test."""
        path = "@/tmp/.X11-unix/X" + display.lstrip(":")
        with open("/proc/net/unix") as table:
            inodes = {fields[6] for fields in (line.split() for line in table)
                      if len(fields) > 7 and fields[7] == path}
        fd_folder = "/proc/%d/fd" % server.pid
        try:
            held = {os.readlink(os.path.join(fd_folder, fd)) for fd in os.listdir(fd_folder)}
        except OSError:
            return False
        return any("socket:[%s]" % inode in held for inode in inodes)

    def start_bus(self, config=None, variable="DBUS_SESSION_BUS_ADDRESS"):
        """A dbus-daemon, the standard session bus or one of `config`, whose address goes to
        `variable` in the session's environment. Returns its process."""
        kind = "--config-file=" + config if config else "--session"
        bus = self.start("dbus-" + variable, ["dbus-daemon", kind, "--nofork",
                                              "--print-address=1"], stdout=subprocess.PIPE)
        ready, _, _ = select.select([bus.stdout], [], [], 30)
        address = bus.stdout.readline().decode().strip() if ready else ""
        if not address:
            raise AssertionError("dbus-daemon did not report an address")
        self.env[variable] = address
        if variable == "DBUS_SESSION_BUS_ADDRESS":
            self.bus = bus
        return bus

    def start_tray(self):
        """trayer, an XEmbed tray along the top, once its window shows."""
        tray = self.start("trayer", ["trayer", "--edge", "top", "--align", "right",
                                     "--widthtype", "request", "--height", "24",
                                     "--SetDockType", "false", "--transparent", "false"])

        def tray_window():
            if tray.poll() is not None:
                with open(self.log_path("trayer"), errors="replace") as log:
                    said = log.read()[-2000:]
                raise AssertionError("trayer ended with status %d: %s" % (tray.returncode, said))
            return self.windows(tray.pid)

        wait_for("the tray host's window", tray_window, 30)
        return tray

    def start_watcher(self):
        watcher = self.start("status-notifier-watcher", ["status-notifier-watcher"])
        wait_for("the watcher's name", lambda: WATCHER in self.names())
        return watcher

    def start_item(self, program, log_path):
        """`program` with its standard error in `log_path`; (the process, its item's bus name)
        once the item is in the watcher's list."""
        with open(log_path, "w") as log:
            process = self.start("tidepool", [program], stderr=log)
        name = item_name(process.pid, 1)
        wait_for("the item in the watcher's list", lambda: name in self.registered_items())
        return process, name

    def item_label(self, name):
        """The XAyatanaLabel of the item `name`, as gdbus prints it."""
        return self.get(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "XAyatanaLabel")

    def item_icon(self, name):
        """The icon properties of the item `name`, IconName, IconThemePath and IconPixmap, each
        as gdbus prints it."""
        return {prop: self.get(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", prop)
                for prop in ("IconName", "IconThemePath", "IconPixmap")}

    # The session bus through gdbus, as any client would see it.
    def call(self, dest, path, method, *args):
        result = self.run(["gdbus", "call", "--session", "-d", dest, "-o", path, "-m", method,
                           "--", *args], as_user=True)
        return result.stdout if result.returncode == 0 else None

    def get(self, dest, path, interface, name):
        return self.call(dest, path, "org.freedesktop.DBus.Properties.Get", interface, name)

    def names(self):
        out = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus.ListNames") or ""
        return re.findall(r"'([^']*)'", out)

    def watcher_entries(self):
        """The watcher's RegisteredStatusNotifierItems as it lists them."""
        out = self.get(WATCHER, "/StatusNotifierWatcher", WATCHER,
                       "RegisteredStatusNotifierItems")
        return re.findall(r"'([^']*)'", out or "")

    def registered_items(self):
        """The watcher's entries by item name: an item registered by its object path is listed
        under its connection's unique name (and the path), which stands here for the item names
        that connection owns."""
        owned = {}
        for name in self.names():
            if name.startswith("org.kde.StatusNotifierItem-"):
                owner = re.findall(r"'([^']*)'", self.call(
                    "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus.GetNameOwner", name) or "")
                if owner:
                    owned.setdefault(owner[0], []).append(name)
        items = []
        for entry in self.watcher_entries():
            connection = re.split(r"[/@]", entry, 1)[0]
            items += owned.get(connection, [entry])
        return items

    # The display: windows, pointer, screenshots.
    def windows(self, pid, env=None, as_user=False):
        """The visible windows of `pid` as (id, x, y, width, height)."""
        found = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env,
                         as_user)
        result = []
        for window in found.stdout.split():
            info = self.run(["xwininfo", "-id", window], env, as_user)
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

    def click(self, x, y, button=1):
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])

    def move_pointer(self, x, y):
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def screenshot(self, name):
        """The screen as shots_dir/NAME.png; returns the path. The file is replaced whole, so
        that a reader of an earlier shot of that name never reads half of this one."""
        path = os.path.join(self.shots_dir, name + ".png")
        partial = path + ".%d.part" % os.getpid()
        shot = self.run(["import", "-window", "root", "png:" + partial])
        if shot.returncode != 0:
            raise AssertionError("screenshot failed: " + shot.stderr)
        os.replace(partial, path)
        return path

    def rgb(self, path):
        """The RGB bytes of a whole screenshot, row after row."""
        return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                              timeout=30, check=True).stdout

    def pixels(self, path, x, y, width, height):
        """Rows of (r, g, b) of a rectangle of a screenshot."""
        raw = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                              "+repage", "-depth", "8", "rgb:-"],
                             capture_output=True, timeout=30, check=True).stdout
        return [[tuple(raw[(row * width + col) * 3:(row * width + col) * 3 + 3])
                 for col in range(width)] for row in range(height)]

    # tidepool in the XEmbed tray.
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

        return wait_for("the crab in the tray", crab_in_tray, timeout)
