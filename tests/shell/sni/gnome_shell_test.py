"""tidepool on GNOME Shell (X11 mode, on Xvfb) with the AppIndicator extension: the title as text
beside the crab in the top bar, an item that appears once and stays on every start, and the crab
stepping through its frames by their names in the item's own icon theme."""

import os
import re
import sys
import time
import unittest

from gnome_session import BAR_HEIGHT, GnomeShellCase, crab_columns, ocr, text_beside
from session import distinct_pictures, item_name, wait_for

TIDEPOOL = os.environ.get("TIDEPOOL", "")
# The extension drops an item whose start went wrong a few seconds after it showed.
STAY = 6
STARTS = 8


class GnomeShellTest(GnomeShellCase):
    def start_tidepool(self, log_name):
        env = dict(self.session.env, HOME=self.home, QT_QPA_PLATFORM="xcb")
        return self.session.start(log_name, [TIDEPOOL], env=env)

    def stop(self, program, log_name):
        program.terminate()
        program.wait(timeout=30)
        wait_for("the item to leave the watcher", lambda: not self.items_of(program), 30)
        with open(self.session.log_path(log_name), errors="replace") as log:
            self.assertNotRegex(log.read(), "Sanitizer|runtime error")

    def items_of(self, program):
        """The watcher's entries that belong to `program`'s connection or its item names."""
        ours = set(self.session.bus_names_of(program.pid))
        return [entry for entry in self.session.watcher_entries()
                if entry.split("@")[0].split("/")[0] in ours]

    def crab_and_label(self, shot_name):
        """The crab's and the label's columns once both are drawn in the bar, with the shot."""
        def drawn():
            shot, rows = self.session.bar(shot_name)
            crab = crab_columns(rows)
            text = crab and text_beside(rows, crab[1])
            return (shot, crab, text) if text and text[1] - text[0] > crab[1] - crab[0] else None

        return wait_for("the crab with a label beside it in the top bar", drawn, 60)

    def fail_with_log(self, program, log_name, message):
        with open(self.session.log_path(log_name), errors="replace") as log:
            sys.stderr.write(log.read()[-3000:])
        self.fail(message)

    def test_the_title_is_drawn_beside_the_crab(self):
        program = self.start_tidepool("tidepool-label")
        try:
            shot, crab, text = self.crab_and_label("gnome-label-25-5")
            self.assertGreater(crab[0], 640, "the item sits in the right half of the bar")
            read = ocr(shot, (text[0], 0, text[1] - text[0] + 1, BAR_HEIGHT), self.workdir,
                       "gnome-label")
            self.assertEqual("".join(c for c in read if c.isdigit()), "255", read)
            self.assertEqual(len(self.items_of(program)), 1)
            self.assertIsNone(program.poll())
        finally:
            self.stop(program, "tidepool-label")

    def test_the_crab_steps_through_its_frames_named_in_its_own_theme(self):
        program = self.start_tidepool("tidepool-frames")
        try:
            _, crab, _ = self.crab_and_label("gnome-frames")
            icon = self.session.item_icon(item_name(program.pid, 1))
            self.assertRegex(icon["IconName"], r"<'tidepool-crab-[0-9a-f]{16}'>", icon)
            theme = re.search(r"<'([^']+)'>", icon["IconThemePath"]).group(1)
            name = re.search(r"'(tidepool-crab-[0-9a-f]+)'", icon["IconName"]).group(1)
            for folder in ("24x24", "24x24@2"):
                self.assertTrue(os.path.isfile(os.path.join(theme, "hicolor", folder, "apps",
                                                            name + ".png")), folder)
            self.assertIn("@a(iiay) []", icon["IconPixmap"], "no pixmap beside the name")

            # The relaxed crab moves its legs every 1.2 s: the bar shows both of its frames.
            left, right = crab[0] - 4, crab[1] + 4

            def crab_picture():
                _, rows = self.session.bar("gnome-frame")
                box = [row[left:right + 1] for row in rows]
                return tuple(map(tuple, box)) if crab_columns(box) else None

            distinct_pictures("the crab's two frames in the bar", crab_picture, 2, 30)
            names = distinct_pictures(
                "the item to name each frame",
                lambda: self.session.item_icon(item_name(program.pid, 1))["IconName"], 2, 30)
            self.assertTrue(all("tidepool-crab-" in shown for shown in names), names)
            self.assertEqual(self.session.shell_warnings(), [])
            self.assertIsNone(program.poll())
        finally:
            self.stop(program, "tidepool-frames")

    def test_every_start_shows_one_item_that_stays(self):
        for start in range(STARTS):
            warnings_before = len(self.session.shell_warnings())
            log_name = "tidepool-start-%d" % start
            program = self.start_tidepool(log_name)
            try:
                self.crab_and_label("gnome-start-%d" % start)
                time.sleep(STAY)
                entries = self.items_of(program)
                if len(entries) != 1:
                    self.fail_with_log(program, log_name, "start %d: the watcher lists %r" %
                                       (start, entries))
                _, rows = self.session.bar("gnome-start-%d-later" % start)
                self.assertIsNotNone(crab_columns(rows), "start %d: the crab left the bar" % start)
                warnings = self.session.shell_warnings()[warnings_before:]
                self.assertEqual(warnings, [], "start %d" % start)
                self.assertIsNone(program.poll())
            finally:
                self.stop(program, log_name)


if __name__ == "__main__":
    unittest.main()
