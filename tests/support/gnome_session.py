"""GNOME Shell in X11 mode with the AppIndicator extension, on a private session (session.py):
Xvfb, a private session bus, a private system bus (the shell wants one), settings in
a key file under the session's folder, and `gnome-shell --x11 --replace` as window manager,
compositor, top bar and StatusNotifierWatcher. For tests and benchmarks that need the real host."""

import os
import shutil
import subprocess
import tempfile
import unittest

from session import CRAB, WATCHER, Session, wait_for, write_fixture_home

EXTENSION = "ubuntu-appindicators@ubuntu.com"
EXTENSION_DIR = "/usr/share/gnome-shell/extensions/" + EXTENSION
# The top bar's height at scale 1.
BAR_HEIGHT = 32
# How far from the crab's own colour the bar may draw it: GNOME 43's extension blends icons at
# an opacity of 240/255 onto its #232323 bar (11 off), GNOME 48's draws them at full colour.
CRAB_TOLERANCE = 16

SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

SETTINGS = """[org/gnome/shell]
enabled-extensions=['%s']
welcome-dialog-last-shown-version='999'

[org/gnome/desktop/interface]
enable-animations=false
""" % EXTENSION


class GnomeSession(Session):
    """A session whose desktop is GNOME Shell with the AppIndicator extension."""

    def start_gnome_shell(self):
        """Starts the shell with its buses and waits until the extension's watcher owns its
        name on the session bus and the top bar is drawn. Returns the shell's process."""
        missing = [tool for tool in ("gnome-shell", "dbus-daemon", "gdbus")
                   if not self._on_path(tool)]
        if missing or not os.path.isdir(EXTENSION_DIR):
            raise AssertionError("GNOME Shell session needs %s" %
                                 ", ".join(missing + ([] if os.path.isdir(EXTENSION_DIR) else
                                                      ["gnome-shell-extension-appindicator"])))
        if "DISPLAY" not in self.env:
            self.start_display()
        if "DBUS_SESSION_BUS_ADDRESS" not in self.env:
            self.start_bus()
        self._start_system_bus()
        config = os.path.join(self.workdir, "config")
        settings = os.path.join(config, "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "keyfile"), "w") as out:
            out.write(SETTINGS)
        self.env.update(XDG_CONFIG_HOME=config, GSETTINGS_BACKEND="keyfile",
                        XDG_SESSION_TYPE="x11", XDG_CURRENT_DESKTOP="GNOME")
        shell = self.start("gnome-shell", ["gnome-shell", "--x11", "--replace"])

        def watcher_up():
            if shell.poll() is not None:
                raise AssertionError("gnome-shell ended with status %d; see %s" %
                                     (shell.returncode, self.log_path("gnome-shell")))
            return WATCHER in self.names()

        wait_for("the AppIndicator extension's watcher on the session bus", watcher_up, 90)
        wait_for("GNOME Shell's top bar", self._bar_drawn, 60)
        return shell

    def _on_path(self, tool):
        return any(os.access(os.path.join(folder, tool), os.X_OK)
                   for folder in self.env["PATH"].split(os.pathsep))

    def _start_system_bus(self):
        socket = os.path.join(self.workdir, "system_bus_socket")
        config = os.path.join(self.workdir, "system-bus.conf")
        with open(config, "w") as out:
            out.write(SYSTEM_BUS_CONFIG % socket)
        self.start("system-bus", ["dbus-daemon", "--config-file=" + config, "--nofork"])
        wait_for("the private system bus", lambda: os.path.exists(socket), 30)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + socket

    def _bar_drawn(self):
        """True once the bar's dark strip covers the top of the screen."""
        shot = self.screenshot("gnome-bar-probe")
        row = self.pixels(shot, 0, BAR_HEIGHT // 2, 200, 1)[0]
        return all(max(pixel) < 80 for pixel in row[150:200])

    def bus_names_of(self, pid):
        """The names on the session bus, unique and well-known, of the connections of `pid`."""
        names = []
        for name in self.names():
            out = self.run(["gdbus", "call", "--session", "-d", "org.freedesktop.DBus",
                            "-o", "/org/freedesktop/DBus",
                            "-m", "org.freedesktop.DBus.GetConnectionUnixProcessID", name])
            if out.returncode == 0 and out.stdout.strip() == "(uint32 %d,)" % pid:
                names.append(name)
        return names

    def bar(self, name):
        """A screenshot named `name` and the rows of its top bar."""
        shot = self.screenshot(name)
        return shot, self.pixels(shot, 0, 0, 1280, BAR_HEIGHT)

    def shell_warnings(self):
        """The extension's warnings and the shell's script errors in its log so far."""
        with open(self.log_path("gnome-shell"), errors="replace") as log:
            return [line for line in log if "AppIndicators-WARNING" in line or "JS ERROR" in line]


def crab_columns(rows):
    """(left, right) of the columns of the bar that hold the crab's colour, or None."""
    columns = [x for x in range(len(rows[0]))
               if any(max(abs(a - b) for a, b in zip(row[x], CRAB)) <= CRAB_TOLERANCE
                      for row in rows)]
    return (columns[0], columns[-1]) if columns else None


def text_beside(rows, crab_right):
    """(left, right) of the run of light text columns that starts within a few pixels right of
    the crab on the dark bar, letters at most a few pixels apart; None when there is none."""
    light = [x for x in range(crab_right + 1, len(rows[0]))
             if any(min(row[x]) > 170 for row in rows)]
    if not light or light[0] - crab_right > 16:
        return None
    right = light[0]
    for x in light[1:]:
        if x - right > 8:
            break
        right = x
    return light[0], right


def ocr(path, box, workdir, name):
    """What tesseract reads in the rectangle `box` (x, y, width, height) of screenshot `path`:
    light text on a dark ground, turned dark on white and enlarged, as tesseract reads best."""
    for tool in ("convert", "tesseract"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            raise AssertionError("reading the label needs " + tool)
    enlarged = os.path.join(workdir, name + "-ocr.png")
    x, y, width, height = box
    subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                    "+repage", "-colorspace", "Gray", "-negate", "-resize", "400%",
                    "-bordercolor", "white", "-border", "40", enlarged], check=True, timeout=30)
    out = subprocess.run(["tesseract", enlarged, "-", "--psm", "7"], capture_output=True,
                         text=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError("tesseract failed: " + out.stderr)
    return out.stdout.strip()


class GnomeShellCase(unittest.TestCase):
    """Tests that share one GNOME Shell session, with a fixture home at 25 % and 5 %."""

    PREFIX = "tidepool-gnome-"

    @classmethod
    def setUpClass(cls):
        if not os.environ.get("TIDEPOOL"):
            raise AssertionError("TIDEPOOL names the program")
        cls.workdir = tempfile.mkdtemp(prefix=cls.PREFIX)
        cls.session = GnomeSession(cls.workdir, os.environ.get("TIDEPOOL_SHOTS_DIR"))
        try:
            cls.session.start_gnome_shell()
        except BaseException:
            cls.session.close()
            raise
        cls.home = os.path.join(cls.workdir, "home")
        write_fixture_home(cls.home, 25, 5)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        shutil.rmtree(cls.workdir, ignore_errors=True)
