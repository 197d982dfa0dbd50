"""XFCE's panel with its status tray (the systray plugin, which is a StatusNotifierItem host with
its own watcher) and xfwm4, on a private session (session.py): Xvfb, a private session
bus, xfconfd for the panel's settings, read from a channel file in the session's folder. For
tests and benchmarks that need the real host."""

import os

from session import WATCHER, Session, wait_for

XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"
PANEL_HEIGHT = 28

# One panel along the top edge, the whole width, holding only the status tray.
PANEL_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="%d"/>
      <property name="icon-size" type="uint" value="24"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
""" % PANEL_HEIGHT


class XfceSession(Session):
    """A session whose desktop is xfwm4 and XFCE's panel with its status tray."""

    def start_xfce_panel(self):
        """Starts xfconfd, xfwm4 and the panel, and waits until the tray's watcher owns its name
        and the panel's window is up. Returns the panel's process."""
        missing = [path for path in (XFCONFD, "/usr/bin/xfce4-panel", "/usr/bin/xfwm4")
                   if not os.access(path, os.X_OK)]
        if missing:
            raise AssertionError("XFCE session needs " + ", ".join(missing) +
                                 " (packages xfconf, xfce4-panel, xfwm4)")
        config = os.path.join(self.workdir, "config")
        channels = os.path.join(config, "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channels, exist_ok=True)
        with open(os.path.join(channels, "xfce4-panel.xml"), "w") as out:
            out.write(PANEL_CHANNEL)
        self.env.update(XDG_CONFIG_HOME=config, XDG_CURRENT_DESKTOP="XFCE")
        if "DISPLAY" not in self.env:
            self.start_display()
        if "DBUS_SESSION_BUS_ADDRESS" not in self.env:
            self.start_bus()
        self.start("xfconfd", [XFCONFD])
        wait_for("xfconfd on the session bus", lambda: "org.xfce.Xfconf" in self.names(), 30)
        self.start("xfwm4", ["xfwm4", "--compositor=off"])
        panel = self.start("xfce4-panel", ["xfce4-panel"])

        def panel_up():
            if panel.poll() is not None:
                raise AssertionError("xfce4-panel ended with status %d; see %s" %
                                     (panel.returncode, self.log_path("xfce4-panel")))
            return WATCHER in self.names() and self.panel_window(panel.pid)

        wait_for("the panel's window and its tray's watcher", panel_up, 60)
        self.panel_pid = panel.pid
        return panel

    def panel_window(self, pid):
        """The panel's own window: the full-width one along the top."""
        for window in self.windows(pid):
            if window[3] >= 1000 and window[2] == 0:
                return window
        return None

    def tray_pids(self):
        """The panel's process and the plugin wrappers it started (the status tray runs in one
        of them): the processes that draw the tray and its tooltips."""
        pids = [self.panel_pid]
        with open("/proc/%d/task/%d/children" % (self.panel_pid, self.panel_pid)) as children:
            pids += [int(pid) for pid in children.read().split()]
        return pids

    def popups(self):
        """The visible windows of the panel's processes other than the panel: tooltips, menus."""
        panel = self.panel_window(self.panel_pid)
        return [window for pid in self.tray_pids() for window in self.windows(pid)
                if window != panel]
