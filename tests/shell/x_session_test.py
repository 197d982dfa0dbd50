"""tidepool end to end in a private X session with trayer as the tray host: checks what a person
would see and keeps the screenshots as PNG files."""

import colorsys
import functools
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import unittest

from session import SCREEN, Session, count_colour, is_tray_icon, wait_for, write_fixture_home
from x_grab import KeyboardHeld, both_held_elsewhere

TIDEPOOL = os.environ["TIDEPOOL"]
SHOTS_DIR = os.environ["TIDEPOOL_SHOTS_DIR"]
FIXTURE_PCT_5H = 25
FIXTURE_PCT_7D = 40


def gauge_colour(fraction):
    """The panel's usage ramp: HSB hue (1 - min(f, 1)) * 0.33, saturation 0.55, brightness
    0.68."""
    hue = 0.33 if fraction <= 0 else (1 - min(fraction, 1.0)) * 0.33
    return tuple(round(c * 255) for c in colorsys.hsv_to_rgb(hue, 0.55, 0.68))


class XSessionTest(unittest.TestCase):
    def setUp(self):
        os.makedirs(SHOTS_DIR, exist_ok=True)
        self.workdir = tempfile.mkdtemp(prefix="tidepool-x-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.session = Session(self.workdir, SHOTS_DIR)
        self.addCleanup(self.session.close)
        self.session.start_display()
        self.session.start_bus()

    def start_tidepool(self):
        return self.session.start_tidepool(TIDEPOOL, FIXTURE_PCT_5H, FIXTURE_PCT_7D)

    def start_in_wayland_session(self, desktop, **more_env):
        """tidepool with the fixture home, its environment that of a Wayland session of `desktop`
        whose X11 clients are on this display; (the process, the crab's (x, y, width, height),
        the crab's centre) once the crab is in the tray."""
        home = os.path.join(self.session.workdir, "home")
        write_fixture_home(home, FIXTURE_PCT_5H, FIXTURE_PCT_7D)
        env = dict(self.session.env, HOME=home, WAYLAND_DISPLAY="wayland-absent",
                   XDG_CURRENT_DESKTOP=desktop, **more_env)
        tidepool = self.session.start("tidepool", [TIDEPOOL], env=env)
        _, x, y, width, height = self.session.wait_for_crab(tidepool.pid, 30)
        return tidepool, (x, y, width, height), (x + width // 2, y + height // 2)

    def panel_of(self, tidepool):
        """The panel's window of `tidepool` (the one 290 pixels wide), or None."""
        found = [w for w in self.session.windows(tidepool.pid) if w[3] == 290]
        return found[0] if found else None

    def tidepool_stderr(self):
        with open(os.path.join(self.workdir, "tidepool.log")) as log:
            return log.read()

    def test_crab_in_tray_panel_on_left_click_menu_on_right_click_and_quit(self):
        session = self.session
        session.start_tray()
        tidepool = self.start_tidepool()

        icon = session.wait_for_crab(tidepool.pid, 30)
        _, icon_x, icon_y, icon_w, icon_h = icon
        centre = (icon_x + icon_w // 2, icon_y + icon_h // 2)

        # Left click: the panel opens under the icon, 290 wide, inside the screen.
        session.click(*centre, 1)

        panel = functools.partial(self.panel_of, tidepool)

        _, px, py, pw, ph = wait_for("the panel after a left click", panel, 20)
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

        counts = wait_for("the gauges in the fixture's colours", gauges_drawn, 20)
        # Each colour belongs to its own gauge: the other half holds at most its bar's pixels.
        self.assertLess(counts[2], counts[1])
        self.assertLess(counts[3], counts[0])
        subprocess.run(["convert", os.path.join(SHOTS_DIR, "panel.png"), "-crop",
                        "%dx%d+%d+%d" % (pw, ph, px, py), "+repage",
                        os.path.join(SHOTS_DIR, "panel-only.png")], check=True, timeout=30)

        # A second left click on the icon closes it and does not open it again.
        session.click(*centre, 1)
        wait_for("the panel to close on the second click", lambda: panel() is None, 20)
        session.screenshot("panel-closed")

        # Right click: the menu, and no panel.
        session.click(*centre, 3)

        def menu():
            found = [w for w in session.windows(tidepool.pid)
                     if not is_tray_icon(w) and w[3] != 290]
            return found[0] if found else None

        _, mx, my, mw, mh = wait_for("the menu after a right click", menu, 20)
        self.assertIsNone(panel())
        self.assertEqual(my, icon_y + icon_h)
        session.screenshot("menu")
        session.run(["xdotool", "key", "--clearmodifiers", "Escape"])
        wait_for("the menu to close on Escape", lambda: menu() is None, 20)

        # With the panel open, a right click on the icon closes it and opens the menu.
        session.click(*centre, 1)
        wait_for("the panel after a left click", panel, 20)
        session.click(*centre, 3)
        wait_for("the menu in place of the panel", lambda: menu() and panel() is None, 20)

        # Its last entry is 終了: Up from no selection lands on it, Return chooses it.
        session.run(["xdotool", "key", "--clearmodifiers", "Up"])
        session.run(["xdotool", "key", "--clearmodifiers", "Return"])
        try:
            code = tidepool.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("tidepool still runs after 終了")
        self.assertEqual(code, 0, self.tidepool_stderr())

    def open_panel_corner_pixel(self, name):
        """Opens the panel and returns a pixel of its material's bottom-left corner."""
        session = self.session
        session.start_tray()
        tidepool = self.start_tidepool()
        _, icon_x, icon_y, icon_w, icon_h = session.wait_for_crab(tidepool.pid, 30)
        session.click(icon_x + icon_w // 2, icon_y + icon_h // 2, 1)

        panel = functools.partial(self.panel_of, tidepool)

        _, px, py, _, ph = wait_for("the panel after a left click", panel, 20)

        def painted_corner():
            pixel = session.pixels(session.screenshot(name), px + 2, py + ph - 3, 1, 1)[0][0]
            return pixel if min(pixel) > 180 else None

        return wait_for("the panel's light material in a screenshot", painted_corner, 20)

    def test_a_panel_opened_while_another_program_holds_the_keyboard_still_closes(self):
        # A shell holds the keyboard for a moment after its menu's entry opened the panel, so the
        # popup's own grabs, asked for as it shows, are refused; without them a click beside the
        # panel or Escape goes elsewhere and leaves it open.
        session = self.session
        session.start_tray()
        tidepool = self.start_tidepool()
        _, icon_x, icon_y, icon_w, icon_h = session.wait_for_crab(tidepool.pid, 30)
        panel = functools.partial(self.panel_of, tidepool)
        closers = [
            ("a click on the desktop", lambda: session.click(100, SCREEN[1] - 100, 1)),
            ("Escape", lambda: session.run(["xdotool", "key", "--clearmodifiers", "Escape"])),
        ]
        for what, close in closers:
            with self.subTest(what):
                with KeyboardHeld(session.display):
                    session.click(icon_x + icon_w // 2, icon_y + icon_h // 2, 1)
                    wait_for("the panel while another program holds the keyboard", panel, 20)
                wait_for("the panel to take the keyboard and the pointer once it is let go",
                         lambda: both_held_elsewhere(session.display), 20)
                close()
                wait_for("the panel to close on " + what, lambda: panel() is None, 20)

    def compositor_runs(self):
        # xcompmgr names the window it claims the compositing selection with.
        tree = self.session.run(["xwininfo", "-root", "-children"]).stdout
        return '"xcompmgr"' in tree

    def test_panel_material_blends_only_over_a_compositor(self):
        opaque = self.open_panel_corner_pixel("panel-opaque")
        self.session.close()
        composited = os.path.join(self.workdir, "composited")
        os.makedirs(composited)
        self.session = Session(composited, SHOTS_DIR)
        self.addCleanup(self.session.close)
        self.session.start_display()
        self.session.start_bus()
        self.session.start("xcompmgr", ["xcompmgr"])
        wait_for("the compositing manager", self.compositor_runs, 20)
        blended = self.open_panel_corner_pixel("panel-composited")
        # Without a compositor the material is the opaque window colour; with one it lets the
        # darker background through a little.
        for opaque_channel, blended_channel in zip(opaque, blended):
            self.assertLess(blended_channel, opaque_channel - 2, (opaque, blended))
            self.assertGreater(blended_channel, opaque_channel * 0.8, (opaque, blended))

    def test_in_a_wayland_session_the_panel_is_a_focus_window_kept_off_task_bars(self):
        # What Tidepool does under XWayland, on a plain X server: the session's WAYLAND_DISPLAY
        # names a compositor that is not there, which Tidepool never connects to, since it then
        # asks Qt for the X11 platform. Without a window manager the hints stay as Tidepool set
        # them; xfwm4 shows that a window manager leaves the panel where Tidepool put it.
        for window_manager in (None, "xfwm4"):
            with self.subTest(window_manager=window_manager):
                if window_manager:
                    self.session.close()
                    workdir = os.path.join(self.workdir, window_manager)
                    os.makedirs(workdir)
                    self.session = Session(workdir, SHOTS_DIR)
                    self.addCleanup(self.session.close)
                    self.session.start_display()
                    self.session.start_bus()
                self.check_focus_window_panel(window_manager)

    def check_focus_window_panel(self, window_manager):
        session = self.session
        if window_manager:
            session.start(window_manager, [window_manager, "--compositor=off",
                                           "--sm-client-disable"])

            def managed():
                return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in session.run(
                    ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout

            wait_for(window_manager + " to manage the screen", managed, 30)
        session.start_tray()
        tidepool, (_, icon_y, _, icon_h), centre = self.start_in_wayland_session("XFCE")

        panel = functools.partial(self.panel_of, tidepool)

        def skips_task_bars(window):
            hints = session.run(["xprop", "-id", window, "_NET_WM_STATE"]).stdout
            return "_NET_WM_STATE_SKIP_TASKBAR" in hints and "_NET_WM_STATE_SKIP_PAGER" in hints

        session.click(*centre, 1)
        window, px, py, pw, _ = wait_for("the panel after a left click", panel, 20)
        self.assertEqual(py, icon_y + icon_h)
        self.assertLessEqual(px + pw, SCREEN[0])
        self.assertTrue(skips_task_bars(window), session.run(["xprop", "-id", window]).stdout)
        self.assertIn("_NET_WM_WINDOW_TYPE_UTILITY",
                      session.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"]).stdout)
        self.assertIn("Override Redirect State: no", session.run(["xwininfo", "-id", window]).stdout)
        session.screenshot("focus-window-panel-" + (window_manager or "no-wm"))

        session.run(["xdotool", "key", "--clearmodifiers", "Escape"])
        wait_for("the panel to close on Escape", lambda: panel() is None, 20)

        # Shown again, it is kept off task bars again: a window manager drops the state when the
        # window is hidden.
        session.click(*centre, 1)
        window, _, _, _, _ = wait_for("the panel after another left click", panel, 20)
        self.assertTrue(skips_task_bars(window))
        session.click(*centre, 1)
        wait_for("the panel to close on a second click", lambda: panel() is None, 20)

    def test_in_a_sway_session_sway_is_told_where_the_panel_goes_and_the_panel_is_managed(self):
        # sway gives an X11 window outside its control no focus and takes back the focus such a
        # window takes itself, so an unmanaged panel closed as soon as it opened; and it centres
        # a managed one. Here a stand-in for sway's IPC records what Tidepool asks of it.
        session = self.session
        session.start_tray()
        sway = SwayStandIn(os.path.join(self.workdir, "sway-ipc.sock"))
        self.addCleanup(sway.close)
        tidepool, _, centre = self.start_in_wayland_session("sway", SWAYSOCK=sway.path)

        panel = functools.partial(self.panel_of, tidepool)

        session.click(*centre, 1)
        window, px, py, _, _ = wait_for("the panel after a left click", panel, 20)
        self.assertIn("Override Redirect State: no", session.run(["xwininfo", "-id", window]).stdout)
        rule = "for_window [id=%d] move absolute position %d %d" % (int(window, 0), px, py)
        self.assertEqual(sway.commands(), [rule])
        session.screenshot("sway-placed-panel")

        session.run(["xdotool", "key", "--clearmodifiers", "Escape"])
        wait_for("the panel to close on Escape", lambda: panel() is None, 20)
        # Opened again at the same place, no second rule: sway keeps every rule it is given.
        session.click(*centre, 1)
        wait_for("the panel after another left click", panel, 20)
        self.assertEqual(sway.commands(), [rule])

    def test_in_a_gnome_wayland_session_a_click_on_the_empty_desktop_closes_the_panel(self):
        # GNOME under XWayland answers a click on the empty desktop with no focus change, as a
        # plain X server without a window manager does with a click on its root window: only
        # windows of Tidepool's own around the panel can take that click.
        session = self.session
        session.start_tray()
        tidepool, _, centre = self.start_in_wayland_session("ubuntu:GNOME")

        panel = functools.partial(self.panel_of, tidepool)

        empty_desktop = (SCREEN[0] // 4, SCREEN[1] * 3 // 4)
        session.click(*centre, 1)
        _, px, py, pw, _ = wait_for("the panel after a left click", panel, 20)
        session.screenshot("gnome-wayland-panel")
        # A press inside the panel, on its header, leaves it open.
        session.click(px + pw // 2, py + 8, 1)
        session.screenshot("gnome-wayland-panel-after-a-press-in-it")
        self.assertIsNotNone(panel())
        session.click(*empty_desktop, 1)
        wait_for("the panel to close on a click on the empty desktop", lambda: panel() is None, 20)

        for close in (lambda: session.run(["xdotool", "key", "--clearmodifiers", "Escape"]),
                      lambda: session.click(*centre, 1)):
            session.click(*centre, 1)
            wait_for("the panel after another left click", panel, 20)
            close()
            wait_for("the panel to close", lambda: panel() is None, 20)
        # Nothing of Tidepool's is left over the desktop once the panel is closed.
        self.assertEqual([w for w in session.windows(tidepool.pid) if w[3] >= 290], [])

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


class SwayStandIn:
    """sway's IPC socket: answers GET_WORKSPACES with no workspaces and RUN_COMMAND with success,
    and keeps the commands it was given."""

    def __init__(self, path):
        self.path = path
        self.received = []
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(8)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            with client:
                header = client.recv(14, socket.MSG_WAITALL)
                if len(header) < 14:
                    continue
                length, kind = struct.unpack("=II", header[6:])
                payload = client.recv(length, socket.MSG_WAITALL) if length else b""
                self.received.append((kind, payload.decode()))
                reply = b"[]" if kind == 1 else b'[{"success": true}]'
                client.sendall(b"i3-ipc" + struct.pack("=II", len(reply), kind) + reply)

    def commands(self):
        return [payload for kind, payload in self.received if kind == 0]

    def close(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        self.thread.join(5)


if __name__ == "__main__":
    unittest.main()
