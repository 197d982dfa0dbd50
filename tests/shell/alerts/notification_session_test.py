"""Usage alerts as desktop notifications in a real session.

Each test starts its own session bus (no service activation) and Xvfb, status-notifier-watcher
as the tray, a stand-in notification server that logs every call it gets, and tidepool with a
fixture home. The cache is rewritten between refreshes; opening the panel over the item's
Activate is what refreshes.
"""
import datetime
import json
import os
import shutil
import sys
import tempfile
import unittest

from session import Session, wait_for, write_cache

TIDEPOOL = os.environ.get("TIDEPOOL", "")
SERVER = os.environ.get("NOTIFICATION_SERVER", "")
SERVICE = "org.freedesktop.Notifications"
ITEM_PATH, ITEM_IFACE = "/StatusNotifierItem", "org.kde.StatusNotifierItem"
CONTROL = ("/Control", "test.NotificationServer.Control")


class NotificationSessionTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(TIDEPOOL, "TIDEPOOL names the program")
        self.assertTrue(SERVER, "NOTIFICATION_SERVER names the stand-in notification server")
        for tool in ("dbus-daemon", "Xvfb", "gdbus", "xdotool", "status-notifier-watcher"):
            self.assertTrue(shutil.which(tool), tool + " is needed for this test")
        self.home = tempfile.mkdtemp(prefix="tidepool-alerts-")
        os.makedirs(os.path.join(self.home, ".claude", "projects"))
        self.config = os.path.join(self.home, ".config")
        os.makedirs(self.config)
        self.session = Session.on_private_bus(self.home)
        # The reset line is local time; the fixture's zone makes it known.
        self.session.env.update(TZ="UTC0", XDG_CONFIG_HOME=self.config)
        self.call_log = os.path.join(self.home, "notify-calls")
        self.program_log = os.path.join(self.home, "program-stderr")

    def tearDown(self):
        self.session.close()
        result = getattr(self._outcome, "result", None)
        if result and (result.failures or result.errors):
            for path in (self.program_log, self.call_log):
                if os.path.exists(path):
                    with open(path, errors="replace") as log:
                        sys.stderr.write("--- %s\n%s\n" % (path, log.read()[-4000:]))
        shutil.rmtree(self.home, ignore_errors=True)

    def start_server(self, *args):
        self.session.start("notification-server", [SERVER, self.call_log, *args])
        wait_for("the stand-in notification server", lambda: SERVICE in self.session.names())

    def start_program(self):
        if "org.kde.StatusNotifierWatcher" not in self.session.names():
            self.session.start_watcher()
        program, self.item = self.session.start_item(TIDEPOOL, self.program_log)
        return program

    def label(self):
        return self.session.item_label(self.item)

    def wait_for_title(self, title):
        wait_for("the title " + title, lambda: self.label() == "(<'%s'>,)\n" % title)

    def panel_windows(self, program):
        out = self.session.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.pid)])
        return out.stdout.split()

    def activate(self):
        self.assertIsNotNone(self.session.call(self.item, ITEM_PATH, ITEM_IFACE + ".Activate",
                                               "600", "20"))

    def refresh_with(self, program, title, *cache):
        """Opens the panel over a rewritten cache, waits for the new title, closes the panel."""
        write_cache(self.home, *cache)
        self.activate()
        self.wait_for_title(title)
        self.activate()
        wait_for("the panel to close", lambda: not self.panel_windows(program))

    def calls(self):
        """Every Notify call the server got before now: Sync() returns after all of them."""
        if SERVICE in self.session.names():
            self.assertIsNotNone(self.session.call(SERVICE, CONTROL[0], CONTROL[1] + ".Sync"))
        if not os.path.exists(self.call_log):
            return []
        with open(self.call_log) as log:
            return [json.loads(line) for line in log]

    def invoke(self, notification_id, action):
        self.assertIsNotNone(self.session.call(SERVICE, CONTROL[0], CONTROL[1] + ".InvokeAction",
                                               str(notification_id), action))

    def program_stderr(self):
        with open(self.program_log, errors="replace") as log:
            return log.read()

    def test_each_crossing_notifies_once_and_the_default_action_opens_the_panel(self):
        self.start_server()
        # 5 hours already past 80 % at launch: old news, never told.
        write_cache(self.home, 85, 50)
        program = self.start_program()
        self.wait_for_title("85%·50%")
        self.assertEqual(self.calls(), [])

        resets = (datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
                  + datetime.timedelta(days=2, hours=3))
        self.refresh_with(program, "86%·82%", 86, 82, resets)
        calls = self.calls()
        self.assertEqual(len(calls), 1, calls)
        call = calls[0]
        self.assertEqual(call["app_name"], "Tidepool")
        self.assertEqual(call["app_icon"], "com.reefcount.menubar.kelp")
        self.assertEqual(call["replaces_id"], 0)
        self.assertEqual(call["summary"], "7日間: 80 % used")
        self.assertEqual(call["body"], "Resets %s · in 2 d 2 h" % resets.strftime("%a %H:%M"))
        self.assertEqual(call["actions"], ["default", "Open"])
        self.assertEqual(call["hints"]["urgency"], ["uchar", 1])
        self.assertEqual(call["hints"]["desktop-entry"], ["QString", "com.reefcount.menubar.kelp"])
        self.assertEqual(call["expire_timeout"], -1)

        # Staying above tells nothing; falling back re-arms; both levels at once tell both.
        self.refresh_with(program, "87%·83%", 87, 83)
        self.refresh_with(program, "87%·40%", 87, 40)
        self.assertEqual(len(self.calls()), 1)
        self.refresh_with(program, "87%·100%", 87, 100)
        calls = self.calls()
        self.assertEqual([(c["summary"], c["hints"]["urgency"]) for c in calls[1:]],
                         [("7日間: 80 % used", ["uchar", 1]),
                          ("7日間: 100 % used", ["uchar", 2])])
        self.assertEqual(calls[1]["body"], "")

        # An action on an id the server gave someone else, or another action, opens nothing.
        self.invoke(99, "default")
        self.invoke(1, "other")
        # A call to the program after the signals reaches it after them.
        self.assertIsNotNone(self.label())
        self.assertEqual(self.panel_windows(program), [])

        # The default action opens the panel, and a second one leaves it open.
        self.invoke(1, "default")
        windows = wait_for("the panel from the notification", lambda: self.panel_windows(program))
        geometry = self.session.run(["xdotool", "getwindowgeometry", "--shell", windows[0]])
        self.assertIn("WIDTH=290", geometry.stdout.split())
        self.invoke(3, "default")
        self.assertIsNotNone(self.label())
        self.assertEqual(len(self.panel_windows(program)), 1)
        self.assertIsNone(program.poll())
        self.assertNotRegex(self.program_stderr(), "Sanitizer|runtime error")

    def test_configured_levels_are_read_at_launch_and_the_file_left_alone(self):
        conf_dir = os.path.join(self.config, "tidepool")
        os.makedirs(conf_dir)
        conf = os.path.join(conf_dir, "tidepool.conf")
        with open(conf, "w") as out:
            out.write("[alerts]\nlevels=60,95\n")
        self.start_server()
        write_cache(self.home, 10, 10)
        program = self.start_program()
        self.wait_for_title("10%·10%")
        self.refresh_with(program, "85%·10%", 85, 10)
        self.assertEqual([c["summary"] for c in self.calls()], ["5時間: 60 % used"])
        self.assertEqual(sorted(os.listdir(self.config)), ["tidepool"])
        self.assertEqual(os.listdir(conf_dir), ["tidepool.conf"])
        with open(conf) as written:
            self.assertEqual(written.read(), "[alerts]\nlevels=60,95\n")

        # enabled=false: the next launch tells nothing.
        self.session.stop(program)
        with open(conf, "w") as out:
            out.write("[alerts]\nenabled=false\n")
        write_cache(self.home, 10, 10)
        program = self.start_program()
        self.wait_for_title("10%·10%")
        self.refresh_with(program, "90%·90%", 90, 90)
        self.assertEqual(len(self.calls()), 1)

    def test_a_level_written_while_running_applies_at_once(self):
        conf_dir = os.path.join(self.config, "tidepool")
        os.makedirs(conf_dir)
        conf = os.path.join(conf_dir, "tidepool.conf")
        with open(conf, "w") as out:
            out.write("[alerts]\nlevels=80\n")
        self.start_server()
        write_cache(self.home, 10, 10)
        program = self.start_program()
        self.wait_for_title("10%·10%")
        # Replaced as editors do; the watch hears of it before of the cache written next.
        with open(conf + ".new", "w") as out:
            out.write("[alerts]\nlevels=50\n")
        os.rename(conf + ".new", conf)
        self.refresh_with(program, "60%·10%", 60, 10)
        self.assertEqual([c["summary"] for c in self.calls()], ["5時間: 50 % used"])

    def test_a_real_server_shows_the_notification_and_a_click_on_it_opens_the_panel(self):
        self.assertTrue(shutil.which("dunst"), "dunst is needed for this test")
        # Dunst as the desktop's notification server; a left click runs the default action,
        # and a bubble stays until it is clicked however slow the machine.
        dunstrc = os.path.join(self.home, "dunstrc")
        with open(dunstrc, "w") as out:
            out.write("[global]\n    mouse_left_click = do_action, close_current\n"
                      "    origin = top-right\n    offset = 10x50\n    font = DejaVu Sans 10\n"
                      "[urgency_normal]\n    timeout = 0\n")
        self.session.start("dunst", ["dunst", "-config", dunstrc])
        wait_for("dunst on the bus", lambda: SERVICE in self.session.names())
        write_cache(self.home, 10, 10)
        program = self.start_program()
        self.wait_for_title("10%·10%")
        self.refresh_with(program, "81%·10%", 81, 10)

        def bubbles():
            return self.session.run(["xdotool", "search", "--onlyvisible", "--class",
                                     "Dunst"]).stdout.split()
        bubble = wait_for("dunst's bubble on screen", bubbles)[0]
        self.session.screenshot("notification-bubble")
        self.session.run(["xdotool", "mousemove", "--window", bubble, "20", "20", "click", "1"])
        windows = wait_for("the panel after a click on the bubble",
                           lambda: self.panel_windows(program))
        geometry = self.session.run(["xdotool", "getwindowgeometry", "--shell", windows[0]])
        self.assertIn("WIDTH=290", geometry.stdout.split())

        # The click closed the bubble into dunst's history, which holds what it showed.
        history = json.loads(self.session.run(["dunstctl", "history"]).stdout)
        shown = [(n["appname"]["data"], n["summary"]["data"]) for n in history["data"][0]]
        self.assertEqual(shown, [("Tidepool", "5時間: 80 % used")])
        self.assertIsNone(program.poll())

    def check_crossings_pass_silently(self):
        write_cache(self.home, 10, 10)
        program = self.start_program()
        self.wait_for_title("10%·10%")
        self.refresh_with(program, "90%·100%", 90, 100)
        # Replies that never came would only be dropped after Qt's call timeout; the next
        # refresh shows the program still at work, and it has printed nothing.
        self.refresh_with(program, "20%·20%", 20, 20)
        self.assertIsNone(program.poll())
        self.assertEqual(self.program_stderr(), "")

    def test_without_a_server_nothing_happens_and_nothing_is_printed(self):
        self.check_crossings_pass_silently()
        self.assertNotIn(SERVICE, self.session.names())

    def test_a_server_that_refuses_every_call_changes_nothing(self):
        self.start_server("--fail")
        self.check_crossings_pass_silently()
        # The three crossings were told and refused.
        self.assertEqual([c["summary"] for c in self.calls()],
                         ["5時間: 80 % used", "7日間: 80 % used", "7日間: 100 % used"])

if __name__ == "__main__":
    unittest.main()
