"""tidepool in XFCE's panel (the status tray plugin, with xfwm4) on Xvfb: the crab in the tray, the
host's tooltip on hover, no tooltip over the open panel, and the tooltip again once it closes;
the crab stepping through its frames, sent as pixmaps."""

import os
import re
import shutil
import tempfile
import time
import unittest

from gnome_session import ocr
from xfce_session import PANEL_HEIGHT, XfceSession
from session import CRAB, count_colour, distinct_pictures, item_name, wait_for, write_fixture_home

TIDEPOOL = os.environ.get("TIDEPOOL", "")
SHOTS = os.environ.get("TIDEPOOL_SHOTS_DIR", "")
PANEL_WIDTH = 290
# GTK shows a tooltip about half a second after the pointer comes to rest.
TOOLTIP_GRACE = 2.0


def overlaps(a, b):
    _, ax, ay, aw, ah = a
    _, bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


class XfcePanelTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(TIDEPOOL, "TIDEPOOL names the program")
        self.workdir = tempfile.mkdtemp(prefix="tidepool-xfce-")
        self.session = XfceSession(self.workdir, SHOTS or None)
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.addCleanup(self.session.close)
        self.session.start_xfce_panel()

    def crab_in_tray(self):
        """The crab's centre in the panel once its colour shows there."""
        def found():
            shot = self.session.screenshot("xfce-tray")
            rows = self.session.pixels(shot, 0, 0, 1280, PANEL_HEIGHT)
            hits = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row)
                    if max(abs(a - b) for a, b in zip(pixel, CRAB)) <= 3]
            if len(hits) < 40:
                return None
            xs, ys = [x for x, _ in hits], [y for _, y in hits]
            return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2
        return wait_for("the crab in XFCE's status tray", found, 60)

    def tooltips(self):
        """The host's tooltip windows: its popups below the panel."""
        return [window for window in self.session.popups() if window[2] >= PANEL_HEIGHT]

    def hover(self, x, y):
        """Moves the pointer off the tray and back onto the crab, so the host asks for the
        tooltip anew, and returns the tooltip once it shows."""
        self.session.move_pointer(x, 400)
        wait_for("the tooltip to go with the pointer", lambda: not self.tooltips(), 30)
        self.session.move_pointer(x, y)
        return wait_for("the host's tooltip over the crab", self.tooltips, 30)[0]

    def tooltip_digits(self, tooltip, name):
        """The digits of the tooltip's first line (the title), read from a screenshot."""
        _, x, y, width, height = tooltip
        shot = self.session.screenshot(name)
        read = ocr(shot, (x, y, width, height // 2), self.workdir, name)
        return "".join(c for c in read if c.isdigit())

    def test_crab_and_tooltip_shown_and_no_tooltip_over_the_open_panel(self):
        home = os.path.join(self.workdir, "home")
        write_fixture_home(home, 25, 5)
        program = self.session.start("tidepool", [TIDEPOOL],
                                     env=dict(self.session.env, HOME=home, QT_QPA_PLATFORM="xcb"))
        x, y = self.crab_in_tray()

        self.assertEqual(self.tooltip_digits(self.hover(x, y), "xfce-tooltip-on-hover"), "255")

        # A click on the crab sends Activate: the panel opens under it, and the host's tooltip
        # goes although the pointer rests on the crab.
        self.session.run(["xdotool", "click", "1"])
        panel = wait_for("the panel under the crab",
                         lambda: [w for w in self.session.windows(program.pid)
                                  if w[3] == PANEL_WIDTH], 30)[0]
        wait_for("no tooltip over the open panel",
                 lambda: not [t for t in self.tooltips() if overlaps(t, panel)], 30)
        time.sleep(TOOLTIP_GRACE)
        self.session.screenshot("xfce-panel-open")
        self.assertEqual([t for t in self.tooltips() if overlaps(t, panel)], [],
                         "a tooltip came back over the open panel")

        self.session.run(["xdotool", "key", "Escape"])
        wait_for("the panel to close", lambda: not self.session.windows(program.pid), 30)
        self.assertEqual(self.tooltip_digits(self.hover(x, y), "xfce-tooltip-after-close"),
                         "255")
        self.assertIsNone(program.poll())
        with open(self.session.log_path("tidepool"), errors="replace") as log:
            self.assertNotRegex(log.read(), "Sanitizer|runtime error")

    def test_the_crab_steps_through_its_frames_as_pixmaps(self):
        home = os.path.join(self.workdir, "home")
        write_fixture_home(home, 25, 5)
        program = self.session.start("tidepool", [TIDEPOOL],
                                     env=dict(self.session.env, HOME=home, QT_QPA_PLATFORM="xcb"))
        x, _ = self.crab_in_tray()
        # The tray draws a pixmap at least as cheaply as a name (bench/README.md).
        icon = self.session.item_icon(item_name(program.pid, 1))
        self.assertIn("<''>", icon["IconName"], icon)
        self.assertEqual(re.findall(r"\((\d+), (\d+), \[", icon["IconPixmap"]),
                         [("24", "15"), ("48", "30")], icon)

        # The relaxed crab moves its legs every 1.2 s: the tray shows both of its frames.
        def crab_picture():
            shot = self.session.screenshot("xfce-frame")
            rows = self.session.pixels(shot, x - 16, 0, 32, PANEL_HEIGHT)
            return tuple(map(tuple, rows)) if count_colour(rows, CRAB, 3) >= 40 else None

        distinct_pictures("the crab's two frames in the tray", crab_picture, 2, 30)
        self.assertIsNone(program.poll())
        with open(self.session.log_path("tidepool"), errors="replace") as log:
            self.assertNotRegex(log.read(), "Sanitizer|runtime error")

if __name__ == "__main__":
    unittest.main()
