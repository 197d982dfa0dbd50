"""The panel on GNOME Shell (X11 mode, on Xvfb) with the AppIndicator extension: where the
extension's menu entry, its middle click and its Activate open it, and what closes it."""

import os
import unittest

from gnome_session import BAR_HEIGHT, GnomeShellCase, crab_columns
from session import SCREEN, wait_for

TIDEPOOL = os.environ.get("TIDEPOOL", "")
PANEL_WIDTH = 290
# On the desktop, away from the bar and from where the panel opens.
DESKTOP_SPOT = (300, 600)


class GnomePanelTest(GnomeShellCase):
    PREFIX = "tidepool-gnome-panel-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The shell starts in the overview; a click on the workspace in its middle leaves it for
        # the desktop, whose background then shows at the screen's left edge, where the overview
        # is dark grey.
        def desktop_shown():
            cls.session.click(SCREEN[0] // 2, SCREEN[1] // 2, 1)
            shot = cls.session.screenshot("gnome-panel-desktop")
            pixel = cls.session.pixels(shot, 20, 400, 1, 1)[0][0]
            return pixel[2] > pixel[0] + 40

        try:
            wait_for("the desktop after leaving the overview", desktop_shown, 30)
        except BaseException:
            cls.session.close()
            raise

    def setUp(self):
        env = dict(self.session.env, HOME=self.home, QT_QPA_PLATFORM="xcb")
        self.program = self.session.start("tidepool-" + self._testMethodName, [TIDEPOOL],
                                          env=env)
        self.addCleanup(self.stop)

        # A hovered item is drawn on a lighter pill; keep the pointer off the bar.
        self.session.run(["xdotool", "mousemove", str(DESKTOP_SPOT[0]), str(DESKTOP_SPOT[1])])

        def crab():
            _, rows = self.session.bar("gnome-panel-crab")
            return crab_columns(rows)

        left, right = wait_for("the crab in the top bar", crab, 60)
        self.icon = ((left + right) // 2, BAR_HEIGHT // 2)

    def stop(self):
        if self.program.poll() is None:
            self.program.terminate()
            self.program.wait(timeout=30)
        # The next start's item must not meet this one's in the bar.
        wait_for("the item to leave the bar", lambda: not self.session.watcher_entries(), 30)

    def panel(self):
        found = [w for w in self.session.windows(self.program.pid) if w[3] == PANEL_WIDTH]
        return found[0] if found else None

    def open_menu(self):
        """Clicks the icon and returns the extension's menu as (left, top, right, bottom), found
        as the light text that appears under the bar."""
        session = self.session
        session.click(*self.icon, 1)

        def menu():
            shot = session.screenshot("gnome-panel-menu")
            rows = session.pixels(shot, 0, BAR_HEIGHT, SCREEN[0], 240)
            light = [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row)
                     if min(p) > 200]
            if len(light) < 50:
                return None
            xs = [x for x, _ in light]
            ys = [y + BAR_HEIGHT for _, y in light]
            return min(xs), min(ys), max(xs), max(ys)

        return wait_for("the extension's menu under the icon", menu, 20)

    def assert_under_the_bar_at(self, x, what):
        """The panel right under the bar, centred on `x` as far as the screen's edge allows."""
        _, px, py, pw, ph = wait_for("the panel " + what, self.panel, 20)
        self.assertEqual(py, BAR_HEIGHT, what)
        self.assertEqual(pw, PANEL_WIDTH)
        self.assertLessEqual(abs(px - max(0, min(x - pw // 2, SCREEN[0] - pw))), 1, what)
        self.session.screenshot("gnome-panel-" + what.replace(" ", "-"))

    def closes_on(self, action, what):
        action()
        wait_for("the panel to close on " + what, lambda: self.panel() is None, 20)

    def test_menu_entry_opens_the_panel_under_the_bar_at_the_pointer(self):
        session = self.session
        _, top, _, _ = self.open_menu()
        # The first entry's text line; the pointer stays on the icon's column.
        entry = (self.icon[0], top + 6)
        session.click(*entry, 1)
        self.assert_under_the_bar_at(entry[0], "from the menu entry")
        self.closes_on(lambda: session.click(*DESKTOP_SPOT, 1), "a click on the desktop")

    def test_middle_click_opens_it_under_the_icon_and_it_closes(self):
        session = self.session
        session.click(*self.icon, 2)
        self.assert_under_the_bar_at(self.icon[0], "on a middle click")
        self.closes_on(lambda: session.run(["xdotool", "key", "--clearmodifiers", "Escape"]),
                       "Escape")
        session.click(*self.icon, 2)
        self.assert_under_the_bar_at(self.icon[0], "on a second middle click")
        self.closes_on(lambda: session.click(*self.icon, 2), "a middle click on the icon")

    def test_quit_entry_ends_the_program(self):
        _, _, _, bottom = self.open_menu()
        # 終了 is the last entry.
        self.session.click(self.icon[0], bottom - 4, 1)
        try:
            code = self.program.wait(timeout=20)
        except Exception:
            self.fail("tidepool still runs after 終了 in the extension's menu")
        self.assertEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
