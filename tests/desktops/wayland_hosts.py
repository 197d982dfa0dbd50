"""tidepool on real Wayland desktops, each nested in its own Xvfb: sway with waybar, KWin with
Plasma's shell, and GNOME Shell with the AppIndicator extension, each with its XWayland; and, for
comparison, Plasma on X11 (`plasma-x11`, kwin_x11 on the Xvfb itself). `sway` is a bare setup
(waybar started by `exec`, a tray-only bar); `sway-waybar` the common one: waybar as sway's
`swaybar_command` with its own configuration file (workspaces left, tray and clock right, height
26, 16-pixel tray icons), XDG_SESSION_TYPE=wayland and XDG_CURRENT_DESKTOP=sway as a login
manager sets them, and tidepool started by `swaymsg exec`.

For each it starts tidepool as a session starts its programs (WAYLAND_DISPLAY, DISPLAY,
XAUTHORITY, XDG_CURRENT_DESKTOP and, on sway, SWAYSOCK of that session; no QT_QPA_PLATFORM), clicks
the tray icon through the nested compositor's window (on GNOME a middle click, and once more
through the extension's menu entry), and reports whether the crab shows, where the panel opens,
its X11 window's hints (skip task bar and pager, type, unmanaged or not), whether it is still
open in each of six screenshots a quarter of a second apart, whether an outside
click, Escape and a second activation close it, and whether the menu's 終了 quits. Each host runs
once more with QT_QPA_PLATFORM=wayland, for comparison (--default-only skips that). Screenshots
go to --shots. Run it as root: everything else runs as the unprivileged user nobody (sway refuses
root), so the program is copied to a folder that user reads.

    PYTHONPATH=tests/support python3 tests/desktops/wayland_hosts.py \\
        --tidepool build/wayland/src/shell/tidepool --shots build/wayland/shots/desktops \\
        [sway] [sway-waybar] [kwin] [gnome] [plasma-x11]

Needs the packages `bash scripts/install-deps.sh --desktops` installs. Prints one JSON object
per run and exits 1 when a run on the default platform misses any of the wanted behaviours.
"""

import argparse
import glob
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from session import CRAB, SCREEN, WATCHER, Session, wait_for, write_fixture_home

USER = "nobody"
PANEL_WIDTH = 290
# A spot on the desktop away from the bars and the panel.
DESKTOP_SPOT = (300, 600)


class Desktop(Session):
    """A session run as the unprivileged user USER: an Xvfb (the outer display, run by root), a
    session bus and a nested compositor, all ended by close()."""

    def __init__(self, name, workdir, shots):
        super().__init__(workdir, shots, env={}, user=pwd.getpwnam(USER))
        self.name = name
        self.uid, self.gid = self.user.pw_uid, self.user.pw_gid
        self.home = self.user_dir("home")
        self.runtime = self.user_dir("runtime")
        self.env.update({"PATH": "/usr/bin:/bin", "HOME": self.home, "LANG": "C.UTF-8",
                         "XDG_RUNTIME_DIR": self.runtime, "NO_AT_BRIDGE": "1"})
        self.outer = None
        self.inner = {}
        # Whether tidepool is started by the compositor (`swaymsg exec`) instead of this script.
        self.start_by_swaymsg = False

    def user_dir(self, name):
        path = os.path.join(self.workdir, name)
        os.makedirs(path, mode=0o700)
        os.chown(path, self.uid, self.gid)
        return path

    def start_xvfb(self):
        # The session's programs see the nested compositor's display, not this one.
        self.outer = dict(self.env, DISPLAY=self.start_display(export=False))

    # The outer display: what a person would see, and where the pointer and keys go.
    def screenshot(self, name):
        path = os.path.join(self.shots_dir, "%s-%s.png" % (self.name, name))
        self.run(["import", "-window", "root", path], env=self.outer)
        return self.rgb(path)

    def click(self, x, y, button=1, repeat=1):
        self.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat),
                  "--delay", "80", str(button)], env=self.outer)

    def key(self, name):
        self.run(["xdotool", "key", name], env=self.outer)

    # The session's bus, as its programs see it.
    def wait_for_watcher(self):
        wait_for("the tray's StatusNotifierWatcher", lambda: WATCHER in self.names(), 60)

    def item_name(self):
        # Entries are a bus name, "name/path" or (GNOME's extension) "name@path".
        names = [n.split("@")[0].split("/")[0] for n in self.watcher_entries()]
        return names[0] if names else None

    def quit_from_menu(self, item):
        layout = self.call(item, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]")
        found = re.search(r"\((\d+), \{[^}]*'label': <'終了'>", layout or "")
        if not found:
            return False
        self.call(item, "/MenuBar", "com.canonical.dbusmenu.Event", found.group(1), "clicked",
                  '<"">', "0")
        return True

    # The session's XWayland, for what the panel's X11 window says of itself.
    def inner_run(self, args):
        # XWayland admits only its own user's clients.
        return self.run(args, env=dict(self.env, **self.inner), as_user=True)

    def x11_windows(self, pid):
        return [{"id": window, "x": x, "y": y, "width": width, "height": height}
                for window, x, y, width, height in
                self.windows(pid, env=dict(self.env, **self.inner), as_user=True)]

    def x11_hints(self, window):
        props = self.inner_run(["xprop", "-id", window, "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE",
                                "WM_TRANSIENT_FOR"]).stdout
        return {"skipTaskbar": "_NET_WM_STATE_SKIP_TASKBAR" in props,
                "skipPager": "_NET_WM_STATE_SKIP_PAGER" in props,
                "type": (re.findall(r"_NET_WM_WINDOW_TYPE_(\w+)", props) or ["none"])[0],
                "overrideRedirect": "Override Redirect State: yes" in self.inner_run(
                    ["xwininfo", "-id", window]).stdout}


def crab_box(raw, tolerance=16):
    """The bounding box (x0, y0, x1, y1) of the crab's colour in the bars at the screen's top
    and bottom; hosts that scale the icon blend its edges, so near colours count too."""
    xs, ys = [], []
    width, height = SCREEN
    for y in list(range(48)) + list(range(height - 64, height)):
        row = raw[y * width * 3:(y + 1) * width * 3]
        for x in range(width):
            pixel = row[x * 3:x * 3 + 3]
            if all(abs(a - b) <= tolerance for a, b in zip(pixel, CRAB)):
                xs.append(x)
                ys.append(y)
    if len(xs) < 20:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def changed_box(before, after, span=200, top=0):
    """The rectangle below row `top` where rows and columns changed by at least `span` pixels:
    the panel, or a host's menu."""
    width, height = SCREEN
    rows = [0] * height
    cols = [0] * width
    for y in range(top, height):
        base = y * width * 3
        if before[base:base + width * 3] == after[base:base + width * 3]:
            continue
        for x in range(width):
            o = base + x * 3
            if before[o:o + 3] != after[o:o + 3]:
                rows[y] += 1
                cols[x] += 1
    ys = [y for y, n in enumerate(rows) if n >= span]
    xs = [x for x, n in enumerate(cols) if n >= span // 2]
    if not ys or not xs:
        return None
    return {"x": xs[0], "y": ys[0], "width": xs[-1] + 1 - xs[0], "height": ys[-1] + 1 - ys[0]}


def copy_program(program, folder, uid, gid):
    target = os.path.join(folder, "tidepool")
    shutil.copy(program, target)
    os.chown(target, uid, gid)
    return target


class StartedBySway:
    """The process that `swaymsg exec` started, as far as Session.stop and Run need it: sway is
    its parent, not this script."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None
        self.stdout = None

    def poll(self):
        try:
            with open("/proc/%d/stat" % self.pid) as stat:
                running = stat.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            running = False
        return None if running else 0

    def wait(self, timeout):
        deadline = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("tidepool", timeout)
            time.sleep(0.1)
        return 0

    def terminate(self):
        self.signal(signal.SIGTERM)

    def kill(self):
        self.signal(signal.SIGKILL)

    def signal(self, number):
        try:
            os.kill(self.pid, number)
        except ProcessLookupError:
            pass


class Run:
    """One desktop's measurements."""

    def __init__(self, desktop, program, open_gesture, platform=None):
        self.desktop = desktop
        self.program = program
        self.open_gesture = open_gesture
        self.platform = platform
        self.result = {"host": desktop.name, "platform": platform or "default"}

    def start_tidepool(self):
        d = self.desktop
        home = os.path.join(d.home, "tidepool-home")
        write_fixture_home(home, 25, 40)
        for root, dirs, files in os.walk(home):
            for name in dirs + files + ["."]:
                os.chown(os.path.join(root, name), d.uid, d.gid)
        env = dict(d.env, **d.inner, HOME=home)
        if self.platform:
            env["QT_QPA_PLATFORM"] = self.platform
        if d.start_by_swaymsg:
            self.tidepool = self.start_by_swaymsg(home)
        else:
            self.tidepool = d.start("tidepool-" + (self.platform or "default"), [self.program],
                                    env=env)

    def start_by_swaymsg(self, home):
        """As a user's sway config or key binding starts it: sway's own environment, HOME
        aside (the fixture's)."""
        d = self.desktop
        pidfile = os.path.join(d.runtime, "tidepool.pid")
        launcher = os.path.join(d.runtime, "tidepool-launcher.sh")
        with open(launcher, "w") as out:
            out.write("echo $$ > %s.part && mv %s.part %s\n" % (pidfile, pidfile, pidfile))
            platform = "QT_QPA_PLATFORM=%s " % self.platform if self.platform else ""
            out.write("exec env HOME=%s %s%s > %s 2>&1\n" % (
                home, platform, self.program,
                os.path.join(d.runtime, "tidepool-%s.log" % (self.platform or "default"))))
        os.chown(launcher, d.uid, d.gid)
        sent = d.run(["swaymsg", "exec", "sh " + launcher], env=dict(d.env, **d.inner),
                     as_user=True)
        if sent.returncode != 0:
            raise AssertionError("swaymsg exec failed: " + sent.stdout + sent.stderr)

        def pid():
            if not os.path.exists(pidfile):
                return None
            with open(pidfile) as source:
                return int(source.read())
        process = StartedBySway(wait_for("tidepool started by sway", pid, 10))
        d.processes.append(process)
        return process

    def panel_state(self):
        """The panel's X11 window, or None when XWayland shows none."""
        d = self.desktop
        windows = [w for w in d.x11_windows(self.tidepool.pid) if w["width"] == PANEL_WIDTH]
        if windows:
            return windows[0]
        # An unmanaged window may lack what xdotool searches by; the root's children have it.
        tree = d.inner_run(["xwininfo", "-root", "-children"]).stdout
        for window, x, y in re.findall(r"(0x[0-9a-f]+) .*: \(.*\)  %dx\d+\+(-?\d+)\+(-?\d+)"
                                       % PANEL_WIDTH, tree):
            info = d.inner_run(["xwininfo", "-id", window]).stdout
            if "IsViewable" in info:
                height = int(re.search(r"Height: (\d+)", info).group(1))
                return {"id": window, "x": int(x), "y": int(y), "width": PANEL_WIDTH,
                        "height": height}
        return None

    def panel_on_screen(self, before, name):
        d = self.desktop
        return wait_for("the panel on the screen",
                        lambda: changed_box(before, d.screenshot(name)), 20)

    def measure(self):
        d = self.desktop
        r = self.result
        self.start_tidepool()

        def crab():
            if self.tidepool.poll() is not None:
                raise AssertionError("tidepool ended with %s" % self.tidepool.returncode)
            return crab_box(d.screenshot("crab"))

        try:
            box = wait_for("the crab", crab, 40)
        except AssertionError as error:
            r["crab"] = False
            r["error"] = str(error)
            return r
        r["crab"] = list(box)
        icon = ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
        r["icon"] = list(icon)
        time.sleep(1)
        before = d.screenshot("before")
        r["gesture"] = self.open_gesture(d, icon)
        try:
            seen = self.panel_on_screen(before, "panel")
        except AssertionError:
            r["panel"] = None
            return r
        r["panel"] = seen
        r["staysOpen"] = self.stays_open(before)
        x11 = self.panel_state()
        if x11:
            r["x11"] = dict(x11, **d.x11_hints(x11["id"]))
        r["closesOnOutsideClick"] = self.closes(before, lambda: d.click(*DESKTOP_SPOT))
        r["closesOnEscape"] = self.reopen_and_close(before, icon, lambda: d.key("Escape"))
        r["closesOnSecondActivation"] = self.reopen_and_close(
            before, icon, lambda: self.open_gesture(d, icon))
        item = d.item_name()
        r["quitFromMenu"] = bool(item) and d.quit_from_menu(item) and self.ends()
        return r

    def stays_open(self, before):
        """Whether the panel is on screen in each of six screenshots a quarter of a second
        apart: a window the compositor takes the focus from closes within that time."""
        d = self.desktop
        for n in range(6):
            time.sleep(0.25)
            if changed_box(before, d.screenshot("open-%d" % n)) is None:
                return False
        return True

    def closes(self, before, action):
        d = self.desktop
        action()
        try:
            wait_for("the panel to close",
                     lambda: changed_box(before, d.screenshot("closing")) is None, 10)
            return True
        except AssertionError:
            return False

    def reopen_and_close(self, before, icon, action):
        d = self.desktop
        if changed_box(before, d.screenshot("reopen")) is not None:
            # Still open from the last step: close it by the second activation first.
            self.open_gesture(d, icon)
            time.sleep(1)
        self.open_gesture(d, icon)
        try:
            self.panel_on_screen(before, "reopened")
        except AssertionError:
            return None
        time.sleep(0.5)
        return self.closes(before, action)

    def ends(self):
        try:
            self.tidepool.wait(timeout=15)
            return True
        except subprocess.TimeoutExpired:
            return False


def left_click(desktop, icon):
    desktop.click(*icon)
    return "left click"


def menu_entry(desktop, icon):
    """GNOME's way: a left click opens the extension's menu, whose first entry opens the panel
    with no position."""
    desktop.run(["xdotool", "mousemove", str(DESKTOP_SPOT[0]), str(DESKTOP_SPOT[1])],
                env=desktop.outer)
    before = desktop.screenshot("menu-before")
    desktop.click(*icon)
    # Below the bar, where the hovered icon's highlight does not count.
    menu = wait_for("the host's menu",
                    lambda: changed_box(before, desktop.screenshot("menu"), span=100, top=34), 10)
    desktop.click(icon[0], menu["y"] + 24)
    return "menu entry"


def middle_click(desktop, icon):
    desktop.click(*icon, button=2)
    return "middle click"


def start_sway(desktop):
    d = desktop
    config_dir = d.user_dir("config")
    waybar = os.path.join(config_dir, "waybar.json")
    with open(waybar, "w") as out:
        json.dump({"layer": "top", "position": "top", "height": 30,
                   "modules-right": ["tray"],
                   "tray": {"icon-size": 20, "spacing": 8}}, out)
    envfile = os.path.join(d.runtime, "session-env")
    config = os.path.join(config_dir, "sway")
    with open(config, "w") as out:
        out.write("output * resolution %dx%d\n" % SCREEN)
        out.write("xwayland enable\n")
        out.write("exec waybar -c %s > %s 2>&1\n" % (waybar, os.path.join(d.runtime, "waybar.log")))
        out.write("exec sh -c 'env > %s.part && mv %s.part %s'\n" % (envfile, envfile, envfile))
    env = dict(d.env, DISPLAY=d.outer["DISPLAY"], WLR_BACKENDS="x11", WLR_RENDERER="pixman",
               WLR_X11_OUTPUTS="1")
    d.start("sway", ["sway", "-c", config], env=env)
    session = wait_for("sway's session environment", lambda: read_env(envfile), 30)
    d.inner = {k: session[k] for k in ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY",
                                       "XDG_CURRENT_DESKTOP", "SWAYSOCK") if k in session}
    d.inner.setdefault("XAUTHORITY", "")
    d.inner.setdefault("XDG_CURRENT_DESKTOP", "sway")
    if not d.inner.get("DISPLAY"):
        raise AssertionError("sway gave its programs no DISPLAY")
    d.wait_for_watcher()


def start_sway_waybar(desktop):
    """sway as commonly set up: waybar as the bar's command, reading its own configuration file
    from the user's ~/.config/waybar."""
    d = desktop
    waybar_dir = os.path.join(d.home, ".config", "waybar")
    os.makedirs(waybar_dir)
    for path in (os.path.dirname(waybar_dir), waybar_dir):
        os.chown(path, d.uid, d.gid)
    with open(os.path.join(waybar_dir, "config"), "w") as out:
        json.dump({"height": 26, "modules-left": ["sway/workspaces"],
                   "modules-right": ["tray", "clock"], "tray": {"icon-size": 16}}, out)
    envfile = os.path.join(d.runtime, "session-env")
    config = os.path.join(d.user_dir("config"), "sway")
    with open(config, "w") as out:
        out.write("output * resolution %dx%d\n" % SCREEN)
        out.write("xwayland enable\n")
        # sway runs the command itself with "-b bar-0" after it, so it takes no arguments here.
        out.write("bar {\n    swaybar_command waybar\n}\n")
        out.write("exec sh -c 'env > %s.part && mv %s.part %s'\n" % (envfile, envfile, envfile))
    env = dict(d.env, DISPLAY=d.outer["DISPLAY"], WLR_BACKENDS="x11", WLR_RENDERER="pixman",
               XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="sway")
    d.start("sway", ["sway", "-c", config], env=env)
    session = wait_for("sway's session environment", lambda: read_env(envfile), 30)
    d.inner = {k: session[k] for k in ("WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK",
                                       "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE")}
    d.inner["XAUTHORITY"] = session.get("XAUTHORITY", "")
    d.start_by_swaymsg = True
    d.wait_for_watcher()


def read_env(path):
    if not os.path.exists(path):
        return None
    with open(path) as source:
        return dict(line.rstrip("\n").split("=", 1) for line in source if "=" in line)


def xwayland_of(desktop, compositor_pid):
    """DISPLAY and XAUTHORITY of the Xwayland that `compositor_pid` started."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                argv = cmdline.read().decode(errors="replace").split("\0")
        except (OSError, ValueError, IndexError):
            continue
        if parent != compositor_pid or not argv[0].endswith("Xwayland"):
            continue
        display = next((a for a in argv if re.fullmatch(r":\d+", a)), None)
        auth = argv[argv.index("-auth") + 1] if "-auth" in argv else ""
        if display:
            return {"DISPLAY": display, "XAUTHORITY": auth}
    return None


def wayland_socket(desktop, before):
    sockets = set(glob.glob(os.path.join(desktop.runtime, "wayland-*"))) - before
    sockets = [s for s in sockets if not s.endswith(".lock")]
    return os.path.basename(sockets[0]) if sockets else None


def start_gnome(desktop):
    d = desktop
    # The shell asks the system bus for the login manager; an empty private one will do.
    d.start_bus(variable="DBUS_SYSTEM_BUS_ADDRESS")
    d.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions",
           "['ubuntu-appindicators@ubuntu.com']"], as_user=True)
    d.run(["gsettings", "set", "org.gnome.shell", "disable-user-extensions", "false"],
          as_user=True)
    before = set(glob.glob(os.path.join(d.runtime, "wayland-*")))
    env = dict(d.env, DISPLAY=d.outer["DISPLAY"], MUTTER_DEBUG_DUMMY_MODE_SPECS="%dx%d" % SCREEN,
               XDG_SESSION_TYPE="wayland")
    shell = d.start("gnome-shell", ["gnome-shell", "--nested", "--wayland"], env=env)
    d.inner = wait_for("GNOME's Xwayland", lambda: xwayland_of(d, shell.pid), 120)
    d.inner["WAYLAND_DISPLAY"] = wait_for("GNOME's Wayland socket",
                                          lambda: wayland_socket(d, before), 30)
    d.inner["XDG_CURRENT_DESKTOP"] = "GNOME"
    d.wait_for_watcher()
    # The shell starts in the overview; leave it for the desktop.
    time.sleep(3)
    d.key("Escape")
    time.sleep(1)


def start_kwin(desktop):
    d = desktop
    kwin = os.path.join(d.workdir, "kwin_wayland")
    # A copy without the file capability the installed one has, which a container may refuse.
    shutil.copy("/usr/bin/kwin_wayland", kwin)
    env = dict(d.env, DISPLAY=d.outer["DISPLAY"], XDG_SESSION_TYPE="wayland",
               KDE_FULL_SESSION="true")
    compositor = d.start("kwin", [kwin, "--xwayland", "--socket", "wayland-kwin", "--width",
                                  str(SCREEN[0]), "--height", str(SCREEN[1]),
                                  "--no-lockscreen", "--no-global-shortcuts"], env=env)
    d.inner = wait_for("KWin's Xwayland", lambda: xwayland_of(d, compositor.pid), 120)
    d.inner.update(WAYLAND_DISPLAY="wayland-kwin", XDG_CURRENT_DESKTOP="KDE")
    shell_env = dict(d.env, **d.inner, QT_QPA_PLATFORM="wayland", XDG_SESSION_TYPE="wayland",
                     KDE_FULL_SESSION="true")
    start_plasma_shell(d, shell_env)


def start_plasma_x11(desktop):
    """Plasma on X11, for comparison: kwin_x11 on the Xvfb itself, no Wayland at all."""
    d = desktop
    kwin = os.path.join(d.workdir, "kwin_x11")
    shutil.copy("/usr/bin/kwin_x11", kwin)
    d.inner = {"DISPLAY": d.outer["DISPLAY"], "XAUTHORITY": "", "XDG_CURRENT_DESKTOP": "KDE"}
    shell_env = dict(d.env, **d.inner, QT_QPA_PLATFORM="xcb", XDG_SESSION_TYPE="x11",
                     KDE_FULL_SESSION="true")
    d.start("kwin", [kwin, "--replace"], env=shell_env)
    start_plasma_shell(d, shell_env)


def start_plasma_shell(d, shell_env):
    d.start("kactivitymanagerd", [glob.glob("/usr/lib/*/libexec/kactivitymanagerd")[0]],
            env=shell_env)
    d.start("kded5", ["kded5"], env=shell_env)
    d.start("plasmashell", ["plasmashell", "--no-respawn"], env=shell_env)

    def watcher_module():
        # A session loads it at login; here kded5 is asked for it.
        d.call("org.kde.kded5", "/kded", "org.kde.kded5.loadModule", "statusnotifierwatcher")
        return d.item_name() is not None or d.call(
            "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
            "org.freedesktop.DBus.Peer.Ping") is not None
    wait_for("kded5's StatusNotifierWatcher", watcher_module, 90)
    time.sleep(5)


def wanted(result):
    """Whether a run shows everything a user needs: the crab, the panel staying open, off task
    bars, closed by an outside click, Escape and a second activation, and 終了 ending the
    program."""
    hints = result.get("x11", {})
    # A task bar lists no unmanaged window. sway rewrites a managed X11 window's _NET_WM_STATE
    # and keeps no skip hint, so there the hint is reported and not asked for.
    off_task_bars = (hints.get("skipTaskbar") or hints.get("overrideRedirect") or
                     result["host"].startswith("sway"))
    return bool(result.get("crab") and result.get("panel") and result.get("staysOpen") and
                off_task_bars and
                result.get("closesOnOutsideClick") and result.get("closesOnEscape") and
                result.get("closesOnSecondActivation") and result.get("quitFromMenu"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tidepool", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--default-only", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep the logs in /tmp")
    parser.add_argument("hosts", nargs="*", default=["sway", "sway-waybar", "kwin", "gnome"])
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    failed = False
    gestures = {"sway": [left_click], "sway-waybar": [left_click], "kwin": [left_click],
                "gnome": [middle_click, menu_entry], "plasma-x11": [left_click]}
    for host in args.hosts:
        runs = [(None, gesture) for gesture in gestures[host]]
        if not args.default_only:
            runs.append(("wayland", gestures[host][0]))
        for platform, gesture in runs:
            workdir = tempfile.mkdtemp(prefix="tidepool-%s-" % host)
            os.chmod(workdir, 0o755)
            name = "-".join([host] + ([platform] if platform else []) +
                            ([gesture.__name__] if gesture is not gestures[host][0] else []))
            desktop = Desktop(name, workdir, args.shots)
            try:
                desktop.start_xvfb()
                desktop.start_bus()
                {"sway": start_sway, "sway-waybar": start_sway_waybar, "gnome": start_gnome,
                 "kwin": start_kwin, "plasma-x11": start_plasma_x11}[host](desktop)
                program = copy_program(args.tidepool, workdir, desktop.uid, desktop.gid)
                result = Run(desktop, program, gesture, platform).measure()
            except AssertionError as error:
                result = {"host": desktop.name, "error": str(error)}
            finally:
                desktop.close()
            failed = failed or (platform is None and not wanted(result))
            print(json.dumps(result, ensure_ascii=False), flush=True)
            if not args.keep:
                shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
