"""The crab at rest while the screen is locked or the user idle, in a real session.

Each test starts its own session bus (no service activation) and Xvfb, status-notifier-watcher
as the tray, a stand-in screen saver that also counts the frames the crab sends (the item's
NewIcon signals), and tidepool with a busy crab, whose frames come every 0.15 s. The session's
system bus points nowhere, so logind plays no part, except where a test gives it a private one
with the stand-in as logind.
"""
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

from session import (PRIVATE_BUS_CONFIG, Session, wait_for, write_cache,
                     write_fixture_home)
from wayland_stand_in import WaylandStandIn

TIDEPOOL = os.environ.get("TIDEPOOL", "")
SAVER = os.environ.get("SCREEN_SAVER", "")
ITEM_PATH, ITEM_IFACE = "/StatusNotifierItem", "org.kde.StatusNotifierItem"
CONTROL = "test.ScreenSaver.Control"
# Showing that no frame comes takes watching: a second is six busy frames.
QUIET_SECONDS = 1.0


class CrabRestSessionTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(TIDEPOOL, "TIDEPOOL names the program")
        self.assertTrue(SAVER, "SCREEN_SAVER names the stand-in screen saver")
        for tool in ("dbus-daemon", "Xvfb", "gdbus", "status-notifier-watcher"):
            self.assertTrue(shutil.which(tool), tool + " is needed for this test")
        self.workdir = tempfile.mkdtemp(prefix="tidepool-crab-rest-")
        self.session = Session.on_private_bus(self.workdir)
        self.home = os.path.join(self.workdir, "home")
        write_fixture_home(self.home, 60, 10)
        self.config = os.path.join(self.home, ".config")
        self.session.env.update(HOME=self.home, XDG_CONFIG_HOME=self.config)
        self.program_log = os.path.join(self.workdir, "program-stderr")
        self.saver = None

    def tearDown(self):
        self.session.close()
        result = getattr(self._outcome, "result", None)
        if result and (result.failures or result.errors) and os.path.exists(self.program_log):
            with open(self.program_log, errors="replace") as log:
                sys.stderr.write("--- tidepool\n%s\n" % log.read()[-4000:])
        shutil.rmtree(self.workdir, ignore_errors=True)

    def start_saver(self, service, path):
        self.session.start("screen-saver", [SAVER, service, path])
        wait_for("the stand-in screen saver", lambda: service in self.session.names())
        self.saver = service

    def start_program(self):
        self.session.start_watcher()
        program, self.item = self.session.start_item(TIDEPOOL, self.program_log)
        return program

    def label(self):
        """The item's title; a call the program answers only after every message before it."""
        return self.session.item_label(self.item)

    def frames(self):
        """The frames the program had sent when it answered a call made now."""
        self.assertIsNotNone(self.label())
        out = self.session.call(self.saver, "/Control", CONTROL + ".Frames")
        self.assertIsNotNone(out)
        return int(re.search(r"uint32 (\d+)", out).group(1))

    def set_locked(self, locked):
        self.assertIsNotNone(self.session.call(self.saver, "/Control", CONTROL + ".SetActive",
                                               "true" if locked else "false"))

    def assert_no_frame_comes(self):
        before = self.frames()
        time.sleep(QUIET_SECONDS)
        self.assertEqual(self.frames(), before)

    def assert_rests_while_locked(self, program):
        start = self.frames()
        wait_for("the busy crab's frames", lambda: self.frames() >= start + 3)
        self.set_locked(True)
        self.assert_no_frame_comes()
        self.set_locked(False)
        resting = self.frames()
        wait_for("the frames again after the lock", lambda: self.frames() >= resting + 3)
        self.assertIsNone(program.poll())
        with open(self.program_log, errors="replace") as log:
            self.assertNotRegex(log.read(), "Sanitizer|runtime error")

    def test_the_crab_sends_no_frame_while_the_screen_saver_is_active(self):
        self.start_saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver")
        program = self.start_program()
        self.assert_rests_while_locked(program)

    def test_gnome_s_screen_saver_answers_where_no_other_does(self):
        self.start_saver("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver")
        program = self.start_program()
        self.assert_rests_while_locked(program)

    def assert_still_from_a_locked_start(self, service, path):
        """The screen saver active before the program starts: once the first figures show (with
        the frames a still crab sends for its moods), no frame comes until it ends."""
        self.start_saver(service, path)
        self.set_locked(True)
        program = self.start_program()
        wait_for("the first figures", lambda: self.label() == "(<'60%·10%'>,)\n")
        self.assert_no_frame_comes()
        self.set_locked(False)
        resting = self.frames()
        wait_for("the frames after the lock", lambda: self.frames() >= resting + 3)
        self.assertIsNone(program.poll())

    def test_a_start_while_the_screen_saver_is_active_sends_no_frame_until_it_ends(self):
        self.assert_still_from_a_locked_start("org.freedesktop.ScreenSaver",
                                              "/org/freedesktop/ScreenSaver")

    def test_a_start_while_gnome_s_screen_saver_is_active_sends_no_frame_until_it_ends(self):
        self.assert_still_from_a_locked_start("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver")

    def test_where_no_screen_saver_answers_logind_s_locked_hint_counts(self):
        self.session.start_bus(PRIVATE_BUS_CONFIG, variable="DBUS_SYSTEM_BUS_ADDRESS")
        self.session.start("logind", [SAVER, "org.freedesktop.login1", "/org/freedesktop/login1"])
        wait_for("the stand-in logind", lambda: "test.FrameCounter" in self.session.names())
        self.saver = "test.FrameCounter"
        program = self.start_program()
        self.assert_rests_while_locked(program)

    def set_idle(self, milliseconds):
        self.assertIsNotNone(self.session.call(self.saver, "/Control", CONTROL + ".SetIdle",
                                               "uint64 %d" % milliseconds))

    def rest_after_a_minute(self):
        os.makedirs(os.path.join(self.config, "tidepool"))
        with open(os.path.join(self.config, "tidepool", "tidepool.conf"), "w") as conf:
            conf.write("[crab]\nrest_after=1\n")

    def assert_rests_while_idle(self, service, path):
        self.rest_after_a_minute()
        self.start_saver(service, path)
        # Two minutes without input, past the minute of rest_after.
        self.set_idle(120000)
        program = self.start_program()
        wait_for("the first figures", lambda: self.label() == "(<'60%·10%'>,)\n")
        self.assert_no_frame_comes()
        # Input: the frames come again.
        self.set_idle(0)
        resting = self.frames()
        wait_for("the frames again after input", lambda: self.frames() >= resting + 3)
        self.assertIsNone(program.poll())

    def test_the_crab_rests_while_the_screen_saver_reports_the_user_idle(self):
        # As in a Wayland session, where the X server's idle time does not count; the program
        # still runs on the X server, as it does on XWayland.
        self.session.env["WAYLAND_DISPLAY"] = "wayland-none"
        self.assert_rests_while_idle("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver")

    def test_the_crab_rests_while_mutter_s_idle_monitor_reports_the_user_idle(self):
        self.assert_rests_while_idle("org.gnome.Mutter.IdleMonitor",
                                     "/org/gnome/Mutter/IdleMonitor/Core")

    def start_compositor(self, *offered):
        """A stand-in Wayland compositor in the session's runtime folder, found by its name in
        WAYLAND_DISPLAY; the program still runs on the X server, as on XWayland."""
        compositor = WaylandStandIn(os.path.join(self.workdir, "wayland-stand-in"), offered)
        self.addCleanup(compositor.close)
        self.session.env["WAYLAND_DISPLAY"] = "wayland-stand-in"
        return compositor

    def frames_stopped(self):
        before = self.frames()
        time.sleep(QUIET_SECONDS)
        return self.frames() == before

    def assert_rests_while_the_compositor_reports_idle(self, notifier):
        """The crab rests while the compositor's notification is idle and moves on input; the
        notification asked for, as (request, timeout in milliseconds)."""
        self.rest_after_a_minute()
        # No screen saver: the stand-in under another name only counts the frames.
        self.start_saver("test.FrameCounter", "/FrameCounter")
        compositor = self.start_compositor(("wl_output", 4), ("wl_seat", 7), notifier)
        compositor.set_idle(True)
        program = self.start_program()
        wait_for("the first figures", lambda: self.label() == "(<'60%·10%'>,)\n")
        wait_for("the idle notification", compositor.asked)
        self.assert_no_frame_comes()
        # Input: the frames come again.
        compositor.set_idle(False)
        resting = self.frames()
        wait_for("the frames again after input", lambda: self.frames() >= resting + 3)
        # No input for the timeout again: the crab rests at its next look at the idle time.
        compositor.set_idle(True)
        wait_for("the crab at rest again", self.frames_stopped, timeout=40)
        self.assertIsNone(program.poll())
        with open(self.program_log, errors="replace") as log:
            self.assertNotRegex(log.read(), "Sanitizer|runtime error")
        return compositor.asked()

    def test_the_crab_rests_while_the_wayland_compositor_reports_the_user_idle(self):
        asked = self.assert_rests_while_the_compositor_reports_idle(("ext_idle_notifier_v1", 2))
        # Input alone counts, after a minute: rest_after's unit.
        self.assertEqual(asked, [("get_input_idle_notification", 60000)])

    def test_on_a_compositor_with_only_kde_s_idle_protocol_the_crab_rests_too(self):
        # As sway 1.7 on wlroots 0.15 offers.
        asked = self.assert_rests_while_the_compositor_reports_idle(("org_kde_kwin_idle", 1))
        self.assertEqual(asked, [("get_idle_timeout", 60000)])

    def test_a_compositor_without_an_idle_notifier_leaves_the_crab_animating(self):
        self.rest_after_a_minute()
        self.start_saver("test.FrameCounter", "/FrameCounter")
        compositor = self.start_compositor(("wl_seat", 7))
        compositor.set_idle(True)
        program = self.start_program()
        wait_for("the first figures", lambda: self.label() == "(<'60%·10%'>,)\n")
        start = self.frames()
        wait_for("the busy crab's frames", lambda: self.frames() >= start + 3)
        self.assertEqual(compositor.asked(), [])
        self.assertIsNone(program.poll())

    def test_without_a_screen_saver_the_crab_animates(self):
        # The stand-in under another name only counts the frames.
        self.start_saver("test.FrameCounter", "/FrameCounter")
        program = self.start_program()
        start = self.frames()
        wait_for("the busy crab's frames", lambda: self.frames() >= start + 3)
        self.assertIsNone(program.poll())

    def test_a_still_crab_sends_one_frame_per_mood_and_none_between(self):
        os.makedirs(os.path.join(self.config, "tidepool"))
        with open(os.path.join(self.config, "tidepool", "tidepool.conf"), "w") as conf:
            conf.write("[crab]\nanimate=false\n")
        self.start_saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver")
        self.start_program()
        wait_for("the first figures", lambda: self.label() == "(<'60%·10%'>,)\n")
        self.assert_no_frame_comes()

        # A new mood (exhausted) after a refresh, which opening the panel starts: one frame.
        before = self.frames()
        write_cache(self.home, 90, 10)
        self.assertIsNotNone(self.session.call(self.item, ITEM_PATH, ITEM_IFACE + ".Activate",
                                               "600", "20"))
        wait_for("the new figures", lambda: self.label() == "(<'90%·10%'>,)\n")
        self.assertEqual(self.frames(), before + 1)
        self.assert_no_frame_comes()


if __name__ == "__main__":
    unittest.main()
