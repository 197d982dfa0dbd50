"""KDE Plasma on X11 (kwin_x11, kded5 with its StatusNotifierWatcher module, plasmashell) on the
a private session (session.py), for benchmarks that need the real host."""

import glob
import os
import shutil

from session import WATCHER, Session, wait_for


class PlasmaSession(Session):
    """A session whose desktop is KWin and Plasma's shell."""

    def start_plasma(self):
        """Starts KWin, kded5 and plasmashell, loads kded5's watcher module and waits for the
        watcher. Returns plasmashell's process, which draws the tray."""
        for tool in ("kwin_x11", "kded5", "plasmashell"):
            if shutil.which(tool, path=self.env["PATH"]) is None:
                raise AssertionError("Plasma session needs %s (packages kwin-x11, "
                                     "plasma-workspace)" % tool)
        if "DISPLAY" not in self.env:
            self.start_display()
        if "DBUS_SESSION_BUS_ADDRESS" not in self.env:
            self.start_bus()
        self.env.update(XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true",
                        XDG_SESSION_TYPE="x11", QT_QPA_PLATFORM="xcb",
                        XDG_CONFIG_HOME=os.path.join(self.workdir, "config"))
        # A copy without the file capability the installed one has, which a container may refuse.
        kwin = os.path.join(self.workdir, "kwin_x11")
        shutil.copy("/usr/bin/kwin_x11", kwin)
        self.start("kwin", [kwin, "--replace"])
        activities = glob.glob("/usr/lib/*/libexec/kactivitymanagerd")
        if activities:
            self.start("kactivitymanagerd", [activities[0]])
        self.start("kded5", ["kded5"])
        shell = self.start("plasmashell", ["plasmashell", "--no-respawn"])

        def watcher():
            if shell.poll() is not None:
                raise AssertionError("plasmashell ended with status %d" % shell.returncode)
            self.run(["gdbus", "call", "--session", "-d", "org.kde.kded5", "-o", "/kded",
                      "-m", "org.kde.kded5.loadModule", "statusnotifierwatcher"])
            return WATCHER in self.names()

        wait_for("kded5's StatusNotifierWatcher", watcher, 90)
        return shell
