"""The StatusNotifierItem backend against real third-party hosts on a private bus and display.

Each test starts its own dbus-daemon and Xvfb, then the watcher and tray it needs, and the
shell host with a fixture home whose rate-limit cache gives the title 42%·7%.
"""
import datetime
import json
import os
import re
import shutil
import signal
import sys
import tempfile
import time
import unittest

from session import CRAB, Session, item_name, wait_for
from stuck_mount import StuckMount
from transcript_text import assistant_line, write_file
from vanishing_bus import VanishingBus

HOST = os.environ.get("SNI_SHELL_HOST", "")
TIDEPOOL = os.environ.get("TIDEPOOL", "")
STAND_IN = os.environ.get("WATCHER_STAND_IN", "")
SHOTS = os.environ.get("SNI_SHOTS_DIR", "")
TITLE = "42%·7%"
STOP_ARGS = "--user stop --no-block com.reefcount.menubar.kelp.service"
TIMEOUT = 20.0


def pixmap_sizes(reply):
    """(width, height, byte count) of each (iiay) in a gdbus a(iiay) reply."""
    return [(int(w), int(h), len(data.split(",")) if data.strip() else 0)
            for w, h, data in re.findall(r"\((\d+), (\d+), \[(?:byte )?([^\]]*)\]\)", reply)]


def menu_entries(reply):
    """(type, label) of each child of the root in a gdbus GetLayout reply."""
    entries = []
    for props in re.findall(r"<\(\d+, \{([^}]*)\}, @av \[\]\)>", reply):
        kind = re.search(r"'type': <'([^']*)'>", props)
        label = re.search(r"'label': <'([^']*)'>", props)
        entries.append((kind.group(1) if kind else "standard", label.group(1) if label else None))
    return entries


class SniSessionTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(HOST, "SNI_SHELL_HOST names the shell host")
        self.home = tempfile.mkdtemp(prefix="tidepool-sni-")
        os.makedirs(os.path.join(self.home, ".claude", "projects"))
        now = datetime.datetime.now(datetime.timezone.utc)
        captured = now.strftime("%Y-%m-%dT%H:%M:%S.000Z")
        # The five-hour window resets in two hours; the tooltip names that in local time.
        reset = int(now.timestamp()) + 7200
        local_reset = datetime.datetime.fromtimestamp(reset)
        self.reset_text = local_reset.strftime(
            "%H:%M" if local_reset.date() == datetime.datetime.now().date() else "%a %H:%M")
        with open(os.path.join(self.home, ".claude", "rate-limits-cache.json"), "w") as cache:
            json.dump({"captured_at": captured,
                       "rate_limits": {"five_hour": {"used_percentage": 42, "resets_at": reset},
                                       "seven_day": {"used_percentage": 7.5}}}, cache)
        self.stop_log = os.path.join(self.home, "stop-argv")
        self.stop_command = os.path.join(self.home, "systemctl")
        with open(self.stop_command, "w") as stub:
            stub.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % self.stop_log)
        os.chmod(self.stop_command, 0o755)
        self.session = Session.on_private_bus(self.home, SHOTS or None)
        self.host_log = os.path.join(self.home, "host-stderr")
        self.stuck_mount = None

    def tearDown(self):
        # Ending the programs and removing the home would wait on a mount that does not answer.
        if self.stuck_mount:
            self.stuck_mount.release()
        self.session.close()
        if os.path.exists(self.host_log) and self._outcome_failed():
            with open(self.host_log, errors="replace") as log:
                sys.stderr.write(log.read()[-4000:])
        shutil.rmtree(self.home, ignore_errors=True)

    def _outcome_failed(self):
        result = getattr(self._outcome, "result", None)
        return bool(result and (result.failures or result.errors))

    def start_host(self):
        log = open(self.host_log, "w")
        host = self.session.start("host", [HOST, self.stop_command], stderr=log)
        log.close()
        return host

    def start_program(self):
        """The watcher, a tray and tidepool itself; (the process, its item's bus name) once the
        item is in the watcher's list."""
        self.assertTrue(TIDEPOOL, "TIDEPOOL names the program")
        self.session.start_watcher()
        self.session.start("gtk-sni-tray", ["gtk-sni-tray-standalone", "--top"])
        return self.session.start_item(TIDEPOOL, self.host_log)

    def visible_windows(self, pid):
        """(x, y, width, height) of each visible window of `pid`."""
        return [window[1:] for window in self.session.windows(pid)]

    def start_signal_monitor(self):
        """dbus-monitor of the items' signals; returns the path of its log."""
        monitor_log = os.path.join(self.home, "monitor")
        with open(monitor_log, "w") as out:
            self.session.start("dbus-monitor",
                               ["dbus-monitor", "--session",
                                "type='signal',interface='org.kde.StatusNotifierItem'"],
                               stdout=out)
        return monitor_log

    def test_item_registers_with_label_crab_tooltip_and_menu(self):
        self.session.start_watcher()
        monitor_log = self.start_signal_monitor()
        tray = self.session.start("gtk-sni-tray", ["gtk-sni-tray-standalone", "--top"])
        host = self.start_host()
        name = item_name(host.pid, 1)

        wait_for("the item in the watcher's list", lambda: name in self.session.registered_items())
        path, iface = "/StatusNotifierItem", "org.kde.StatusNotifierItem"
        wait_for("the fixture's title as the label",
                 lambda: self.session.get(name, path, iface, "XAyatanaLabel") == "(<'%s'>,)\n" % TITLE)
        expected = {"XAyatanaLabelGuide": "'100%·100%'", "Title": "'Tidepool'",
                    "Category": "'ApplicationStatus'", "Status": "'Active'",
                    "ItemIsMenu": "false", "Menu": "objectpath '/MenuBar'"}
        for prop, value in expected.items():
            self.assertEqual(self.session.get(name, path, iface, prop), "(<%s>,)\n" % value, prop)

        icon = self.session.get(name, path, iface, "IconPixmap")
        self.assertEqual(pixmap_sizes(icon), [(24, 15, 24 * 15 * 4), (48, 30, 48 * 30 * 4)])
        self.assertIn("0xff, 0xd7, 0x77, 0x57", icon)
        tooltip = self.session.get(name, path, iface, "ToolTip")
        self.assertRegex(tooltip, r"\], '%s', '\d\d:\d\d:\d\d  ·  API\\n5時間 resets %s'\)"
                         % (re.escape(TITLE), re.escape(self.reset_text)))

        def label_signal_and_frames():
            with open(monitor_log, errors="replace") as log:
                text = log.read()
            label = re.search(r'member=XAyatanaNewLabel\s+string "%s"\s+string "100%%·100%%"'
                              % re.escape(TITLE), text)
            return label and text.count("member=NewIcon") >= 2
        wait_for("XAyatanaNewLabel with the title and NewIcon per crab frame",
                 label_signal_and_frames)

        def crab_in_bar():
            rows = self.session.pixels(self.session.screenshot("sni-tray-bar"), 0, 0, 1280, 40)
            return any(pixel == CRAB for row in rows for pixel in row)
        wait_for("the crab's colour in the tray bar", crab_in_bar)

        layout = self.session.call(name, "/MenuBar", "com.canonical.dbusmenu.GetLayout",
                                   "0", "-1", "[]")
        self.assertEqual(menu_entries(layout), [("standard", "Reefcount"), ("separator", None),
                                                ("standard", "About Tidepool"),
                                                ("separator", None), ("standard", "終了")])
        self.assertIsNotNone(tray.pid)

    def announce_top_bar(self):
        """A 32-pixel top bar, as a window manager announces it: the work area starts under it.
        Host points count as screen points only in or beside a bar."""
        self.session.run(["xprop", "-root", "-format", "_NET_WORKAREA", "32cccc", "-set",
                          "_NET_WORKAREA", "0, 32, 1280, 768"])

    def test_activate_toggles_the_panel_near_the_point(self):
        self.announce_top_bar()
        self.session.start_watcher()
        host = self.start_host()
        name = item_name(host.pid, 1)
        wait_for("the item in the watcher's list", lambda: name in self.session.registered_items())

        def activate(method, x, y):
            self.assertIsNotNone(self.session.call(
                name, "/StatusNotifierItem", "org.kde.StatusNotifierItem." + method, str(x),
                str(y)))

        def panel_shown(what):
            return wait_for(what, lambda: self.visible_windows(host.pid))[0]

        def panel_closed(what):
            wait_for(what, lambda: not self.visible_windows(host.pid))

        # A point in the bar: under the bar, centred on the point.
        activate("Activate", 600, 20)
        x, y, width, height = panel_shown("the panel window")
        self.assertEqual(width, 290)
        self.assertLessEqual(abs(x + width // 2 - 600), 2)
        self.assertEqual(y, 32)
        activate("Activate", 600, 20)
        panel_closed("the panel to close")

        # A point far inside the work area is one inside the host's widget: the bar's corner.
        activate("Activate", 12, 400)
        self.assertEqual(panel_shown("the panel at the corner")[:3], (1280 - 290, 32, 290))
        activate("SecondaryActivate", 12, 400)
        panel_closed("the panel to close on SecondaryActivate")

        # The exported menu's first entry gives no point: under the bar at the pointer, even
        # after a click that gave one.
        self.session.run(["xdotool", "mousemove", "300", "10"])
        self.session.call(name, "/MenuBar", "com.canonical.dbusmenu.Event", "1", "clicked",
                          '<"">', "0")
        x, y, width, _ = panel_shown("the panel from the menu entry")
        self.assertEqual((x + width // 2, y), (300, 32))

    def test_tooltip_and_title_are_empty_while_the_panel_is_open(self):
        self.session.start_watcher()
        host = self.start_host()
        name = item_name(host.pid, 1)
        wait_for("the item in the watcher's list", lambda: name in self.session.registered_items())
        path, iface = "/StatusNotifierItem", "org.kde.StatusNotifierItem"
        tooltip = lambda: self.session.get(name, path, iface, "ToolTip")
        title = lambda: self.session.get(name, path, iface, "Title")
        wait_for("the fixture's title in the tooltip", lambda: TITLE in (tooltip() or ""))
        monitor_log = self.start_signal_monitor()
        wait_for("the monitor", lambda: os.path.getsize(monitor_log) > 0)

        self.session.call(name, path, iface + ".Activate", "600", "20")
        wait_for("the panel window", lambda: self.visible_windows(host.pid))
        wait_for("an empty tooltip", lambda: tooltip() == "(<('', @a(iiay) [], '', '')>,)\n")
        self.assertEqual(title(), "(<''>,)\n")

        def signals():
            with open(monitor_log, errors="replace") as log:
                text = log.read()
            return "member=NewToolTip" in text and "member=NewTitle" in text
        wait_for("NewToolTip and NewTitle", signals)

        self.session.call(name, path, iface + ".Activate", "600", "20")
        wait_for("the panel to close", lambda: not self.visible_windows(host.pid))
        wait_for("the tooltip back", lambda: TITLE in (tooltip() or ""))
        self.assertRegex(tooltip(), r"\], '%s', '\d\d:\d\d:\d\d  ·  API" % re.escape(TITLE))
        self.assertEqual(title(), "(<'Tidepool'>,)\n")

    def test_context_menu_opens_the_menu_not_the_panel(self):
        self.announce_top_bar()
        self.session.start_watcher()
        host = self.start_host()
        name = item_name(host.pid, 1)
        wait_for("the item in the watcher's list", lambda: name in self.session.registered_items())
        self.session.call(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem.ContextMenu",
                          "1000", "20")
        menu = wait_for("the context menu", lambda: self.visible_windows(host.pid))
        self.assertEqual(len(menu), 1)
        x, y, width, height = menu[0]
        self.assertNotEqual(width, 290)
        self.assertLess(height, 200)
        self.assertEqual(y, 32)
        self.assertLessEqual(abs(x + width // 2 - 1000), 2)
        # Scroll is accepted and does nothing.
        self.assertIsNotNone(self.session.call(name, "/StatusNotifierItem",
                                               "org.kde.StatusNotifierItem.Scroll", "120",
                                               "vertical"))
        self.assertEqual(self.visible_windows(host.pid), menu)

    def test_about_entry_shows_the_about_window(self):
        self.session.start_watcher()
        host = self.start_host()
        name = item_name(host.pid, 1)
        wait_for("the item in the watcher's list", lambda: name in self.session.registered_items())
        self.session.call(name, "/MenuBar", "com.canonical.dbusmenu.Event", "3", "clicked",
                          '<"">', "0")

        def about_windows():
            out = self.session.run(["xdotool", "search", "--onlyvisible", "--pid", str(host.pid),
                                    "--name", "^About Tidepool$"]).stdout
            return out.split()
        self.assertEqual(len(wait_for("the About window", about_windows)), 1)
        self.assertIsNone(host.poll())

    def test_quit_entry_stops_the_unit_and_ends_the_process(self):
        self.session.start_watcher()
        host = self.start_host()
        name = item_name(host.pid, 1)
        wait_for("the item in the watcher's list", lambda: name in self.session.registered_items())
        self.assertIsNotNone(self.session.call(name, "/MenuBar", "com.canonical.dbusmenu.Event",
                                               "5", "clicked", '<"">', "0"))
        self.assertEqual(host.wait(timeout=TIMEOUT), 0)
        with open(self.stop_log) as log:
            self.assertEqual(log.read().splitlines(), [STOP_ARGS])
        wait_for("the item to leave the watcher's list",
                 lambda: name not in self.session.registered_items())

    def test_menu_queries_and_unknown_ids(self):
        self.session.start_watcher()
        host = self.start_host()
        name = item_name(host.pid, 1)
        wait_for("the item on the bus", lambda: name in self.session.names())
        menu, iface = "/MenuBar", "com.canonical.dbusmenu"
        for prop, value in {"Version": "uint32 3", "Status": "'normal'",
                            "TextDirection": "'ltr'"}.items():
            self.assertEqual(self.session.get(name, menu, iface, prop), "(<%s>,)\n" % value, prop)
        self.assertEqual(self.session.call(name, menu, iface + ".GetGroupProperties", "[1, 5, 9]",
                                           "['label']"),
                         "([(1, {'label': <'Reefcount'>}), (5, {'label': <'終了'>})],)\n")
        self.assertEqual(self.session.call(name, menu, iface + ".GetProperty", "3", "label"),
                         "(<'About Tidepool'>,)\n")
        self.assertEqual(self.session.call(name, menu, iface + ".AboutToShow", "0"), "(false,)\n")
        self.assertIsNone(self.session.call(name, "/MenuBar", "com.canonical.dbusmenu.GetLayout",
                                            "9", "-1", "[]"))
        self.assertIsNone(self.session.call(name, "/MenuBar", "com.canonical.dbusmenu.Event",
                                            "9", "clicked", '<"">', "0"))
        self.assertEqual(self.session.call(name, "/MenuBar",
                                           "com.canonical.dbusmenu.AboutToShowGroup",
                                           "[0, 5, 9]"), "(@ai [], [9])\n")
        self.assertIsNone(host.poll())

    def test_new_watcher_gets_the_item_once(self):
        watcher = self.session.start_watcher()
        host = self.start_host()
        first = item_name(host.pid, 1)
        wait_for("the item in the first watcher's list",
                 lambda: first in self.session.registered_items())
        self.session.stop(watcher)
        wait_for("the item to withdraw while no watcher runs",
                 lambda: not [n for n in self.session.names() if n.startswith(first[:-1])])
        self.session.start_watcher()
        ours = lambda: [n for n in self.session.registered_items() if n.startswith(first[:-1])]
        wait_for("the item in the second watcher's list", ours)
        self.assertEqual(len(ours()), 1)
        on_bus = [n for n in self.session.names() if n.startswith(first[:-1])]
        self.assertEqual(on_bus, ours())
        self.assertIsNone(host.poll())

    def test_the_program_shows_its_title_as_the_label(self):
        program, name = self.start_program()
        wait_for("the fixture's title as the label",
                 lambda: self.session.item_label(name) == "(<'%s'>,)\n" % TITLE)
        self.assertEqual(len([n for n in self.session.names()
                              if n.startswith("org.kde.StatusNotifierItem-%d-" % program.pid)]), 1)
        self.assertIsNone(program.poll())

    def test_the_title_follows_an_appended_line_and_a_new_cache(self):
        # The refresh timer's five minutes are far beyond these waits: only the watch can
        # bring the changes in time.
        cache = os.path.join(self.home, ".claude", "rate-limits-cache.json")
        os.remove(cache)
        program, name = self.start_program()
        label = lambda: self.session.item_label(name)
        wait_for("the empty tree's title", lambda: label() == "(<'0%·0%'>,)\n")

        now = datetime.datetime.now(datetime.timezone.utc)
        line = assistant_line(now, "claude-opus-4-6", 4400000)
        # In a folder made after the start, the line written in two parts.
        transcript = os.path.join(self.home, ".claude", "projects", "new", "s.jsonl")
        os.makedirs(os.path.dirname(transcript))
        with open(transcript, "w") as out:
            out.write(line[:40])
        with open(transcript, "a") as out:
            out.write(line[40:] + "\n")
        wait_for("the appended line's title", lambda: label() == "(<'10%·2%'>,)\n")

        with open(cache + ".tmp", "w") as out:
            json.dump({"captured_at": now.strftime("%Y-%m-%dT%H:%M:%S.000Z"),
                       "rate_limits": {"five_hour": {"used_percentage": 42},
                                       "seven_day": {"used_percentage": 7.5}}}, out)
        os.rename(cache + ".tmp", cache)
        wait_for("the new cache's title", lambda: label() == "(<'%s'>,)\n" % TITLE)
        self.assertIsNone(program.poll())

    def test_the_first_read_of_the_label_after_a_registration_invalidates_it_once(self):
        # A host that drew the item before it could take the label from its first read, and
        # that takes only changes after it, fetches the label anew on the invalidation.
        monitor_log = os.path.join(self.home, "monitor")
        with open(monitor_log, "w") as out:
            self.session.start("dbus-monitor", [
                "dbus-monitor", "--session",
                "type='signal',path='/StatusNotifierItem',member='PropertiesChanged'",
                "type='signal',path='/StatusNotifierItem',member='XAyatanaNewLabel'"], stdout=out)
        program, name = self.start_program()

        def signals():
            with open(monitor_log, errors="replace") as text:
                return [block for block in text.read().split("\nsignal ")[1:]]

        def invalidations():
            return [block for block in signals() if "member=PropertiesChanged" in block]

        # The item may register before its first load ends, while the label is still the
        # ellipsis; however many reads that takes, they come after one registration.
        wait_for("the title as the label",
                 lambda: self.session.item_label(name) == "(<'%s'>,)\n" % TITLE)
        for _ in range(3):
            self.assertEqual(self.session.item_label(name), "(<'%s'>,)\n" % TITLE)
        first = wait_for("the label's invalidation", invalidations)[0]
        # The item's interface, no changed values, and the label alone invalidated.
        self.assertRegex(first, r'string "org\.kde\.StatusNotifierItem"\s+array \[\s*\]\s+'
                                r'array \[\s*string "XAyatanaLabel"\s*\]')

        # Signals arrive in order: once a later new label is seen, a second invalidation for
        # the reads above would have come before it.
        now = datetime.datetime.now(datetime.timezone.utc)
        cache = os.path.join(self.home, ".claude", "rate-limits-cache.json")
        with open(cache + ".tmp", "w") as out:
            json.dump({"captured_at": now.strftime("%Y-%m-%dT%H:%M:%S.000Z"),
                       "rate_limits": {"five_hour": {"used_percentage": 50},
                                       "seven_day": {"used_percentage": 8}}}, out)
        os.rename(cache + ".tmp", cache)
        wait_for("the new label's announcement",
                 lambda: any('string "50%·8%"' in block for block in signals()))
        self.assertEqual(len(invalidations()), 1, signals())
        self.assertIsNone(program.poll())

    def test_the_program_reads_the_folder_claude_config_dir_names(self):
        config = os.path.join(self.home, "claude-elsewhere")
        os.makedirs(os.path.join(config, "projects"))
        captured = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z")
        with open(os.path.join(config, "rate-limits-cache.json"), "w") as cache:
            json.dump({"captured_at": captured,
                       "rate_limits": {"five_hour": {"used_percentage": 61},
                                       "seven_day": {"used_percentage": 62}}}, cache)
        self.session.env["CLAUDE_CONFIG_DIR"] = config
        _, name = self.start_program()
        wait_for("the configured folder's title as the label",
                 lambda: self.session.item_label(name) == "(<'61%·62%'>,)\n")

    def test_the_title_counts_another_machines_transcripts(self):
        os.remove(os.path.join(self.home, ".claude", "rate-limits-cache.json"))
        hour_ago = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=1)
        for claude, tokens in ((os.path.join(self.home, ".claude"), 4400000),
                               (os.path.join(self.home, "Sync", "desk-claude"), 8800000)):
            write_file(os.path.join(claude, "projects", "p", "a.jsonl"),
                       assistant_line(hour_ago, "claude-opus-4-6", tokens) + "\n")
        config = os.path.join(self.home, ".config")
        os.makedirs(os.path.join(config, "tidepool"))
        with open(os.path.join(config, "tidepool", "tidepool.conf"), "w") as conf:
            conf.write("[machines]\nfolders=~/Sync/desk-claude\n")
        self.session.env["XDG_CONFIG_HOME"] = config
        _, name = self.start_program()
        # 13.2 million tokens of both machines: 30 % of the 5-hour budget, 6 % of the 7-day one.
        label = lambda: self.session.item_label(name)
        wait_for("both machines' tokens in the label", lambda: label() == "(<'30%·6%'>,)\n")
        # A line written into the other machine's folder is seen as it comes, not at the next
        # five-minute refresh: 35.2 million tokens in all.
        with open(os.path.join(self.home, "Sync", "desk-claude", "projects", "p", "a.jsonl"),
                  "a") as out:
            out.write(assistant_line(hour_ago, "claude-opus-4-6", 22000000) + "\n")
        wait_for("the other machine's new line in the label",
                 lambda: label() == "(<'80%·16%'>,)\n")

    def write_conf(self, text):
        """tidepool.conf in the home's configuration folder, replaced whole as editors do."""
        conf = os.path.join(self.home, ".config", "tidepool", "tidepool.conf")
        os.makedirs(os.path.dirname(conf), exist_ok=True)
        with open(conf + ".new", "w") as out:
            out.write(text)
        os.rename(conf + ".new", conf)
        self.session.env["XDG_CONFIG_HOME"] = os.path.join(self.home, ".config")

    def test_a_machine_folder_listed_while_running_counts_at_once(self):
        os.remove(os.path.join(self.home, ".claude", "rate-limits-cache.json"))
        hour_ago = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=1)
        write_file(os.path.join(self.home, ".claude", "projects", "p", "a.jsonl"),
                   assistant_line(hour_ago, "claude-opus-4-6", 4400000) + "\n")
        desk = os.path.join(self.home, "Sync", "desk-claude", "projects", "p", "a.jsonl")
        write_file(desk, assistant_line(hour_ago, "claude-opus-4-6", 8800000) + "\n")
        self.write_conf("[crab]\nanimate=true\n")
        _, name = self.start_program()
        label = lambda: self.session.item_label(name)
        wait_for("this machine's tokens alone", lambda: label() == "(<'10%·2%'>,)\n")

        # Listed while the tray runs: counted, and watched, within two seconds each.
        self.write_conf("[crab]\nanimate=true\n[machines]\nfolders=~/Sync/desk-claude\n")
        wait_for("the listed machine's tokens", lambda: label() == "(<'30%·6%'>,)\n", 2.0)
        with open(desk, "a") as out:
            out.write(assistant_line(hour_ago, "claude-opus-4-6", 22000000) + "\n")
        wait_for("its appended line", lambda: label() == "(<'80%·16%'>,)\n", 2.0)

    def test_animate_written_while_running_stills_the_crab_and_sets_it_going(self):
        self.write_conf("[crab]\nanimate=true\n")
        monitor_log = self.start_signal_monitor()
        self.start_program()

        def frames():
            with open(monitor_log, errors="replace") as text:
                return text.read().count("member=NewIcon")

        moving = frames()
        wait_for("the crab's frames", lambda: frames() >= moving + 2)
        self.write_conf("[crab]\nanimate=false\n")
        # Still: no frame for three seconds, more than two of the relaxed crab's steps.
        seen = {"count": frames(), "since": time.monotonic()}

        def still_for_three_seconds():
            count = frames()
            if count != seen["count"]:
                seen.update(count=count, since=time.monotonic())
            return time.monotonic() - seen["since"] >= 3.0

        wait_for("the crab to stand still", still_for_three_seconds)
        self.write_conf("[crab]\nanimate=yes\n")
        wait_for("the crab's frames again", lambda: frames() >= seen["count"] + 2)

    def test_a_listed_machine_folder_made_after_the_start_is_counted_and_followed(self):
        os.remove(os.path.join(self.home, ".claude", "rate-limits-cache.json"))
        hour_ago = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=1)
        write_file(os.path.join(self.home, ".claude", "projects", "p", "a.jsonl"),
                   assistant_line(hour_ago, "claude-opus-4-6", 4400000) + "\n")
        self.write_conf("[machines]\nfolders=~/Sync/desk-claude\n")
        _, name = self.start_program()
        label = lambda: self.session.item_label(name)
        wait_for("this machine's tokens in the label", lambda: label() == "(<'10%·2%'>,)\n")
        # The folder appears, as a sync tool makes it: counted within seconds, not at the next
        # five-minute refresh, and its lines followed as they come.
        desk = os.path.join(self.home, "Sync", "desk-claude", "projects", "p", "a.jsonl")
        write_file(desk, assistant_line(hour_ago, "claude-opus-4-6", 8800000) + "\n")
        wait_for("the new machine's tokens in the label", lambda: label() == "(<'30%·6%'>,)\n",
                 5.0)
        with open(desk, "a") as out:
            out.write(assistant_line(hour_ago, "claude-opus-4-6", 22000000) + "\n")
        wait_for("its new line in the label", lambda: label() == "(<'80%·16%'>,)\n", 5.0)

    def start_with_a_stuck_machine_folder(self):
        """The program with this machine's line of 4.4 M tokens an hour ago and another
        machine's folder listed on a mount that stopped answering; (the process, its item)."""
        os.remove(os.path.join(self.home, ".claude", "rate-limits-cache.json"))
        self.hour_ago = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=1)
        write_file(os.path.join(self.home, ".claude", "projects", "p", "a.jsonl"),
                   assistant_line(self.hour_ago, "claude-opus-4-6", 4400000) + "\n")
        self.stuck_mount = StuckMount(os.path.join(self.home, "desk-claude"))
        self.write_conf("[machines]\nfolders=~/desk-claude\n")
        # LeakSanitizer's stop of every thread at exit would wait for the one blocked in the
        # mount, which the program's exit does not.
        options = self.session.env.get("ASAN_OPTIONS", "")
        self.session.env["ASAN_OPTIONS"] = (options + ":" if options else "") + "detect_leaks=0"
        return self.start_program()

    def test_a_stuck_machine_folder_holds_up_neither_the_title_nor_sigterm(self):
        program, name = self.start_with_a_stuck_machine_folder()
        label = lambda: self.session.item_label(name)
        # The first load waits ten seconds for the folder, then leaves it out.
        wait_for("this machine's tokens in the label", lambda: label() == "(<'10%·2%'>,)\n")
        with open(os.path.join(self.home, ".claude", "projects", "p", "a.jsonl"), "a") as out:
            out.write(assistant_line(self.hour_ago, "claude-opus-4-6", 4400000) + "\n")
        wait_for("the appended line in the label", lambda: label() == "(<'20%·4%'>,)\n", 5.0)
        program.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(timeout=5), -signal.SIGTERM)

    def test_quit_from_the_menu_ends_while_a_load_waits_for_a_stuck_folder(self):
        program, name = self.start_with_a_stuck_machine_folder()
        # The item is up within a second or two; the first load waits ten for the folder.
        self.assertIsNotNone(self.session.call(name, "/MenuBar", "com.canonical.dbusmenu.Event",
                                               "5", "clicked", '<"">', "0"))
        self.assertEqual(program.wait(timeout=5), 0)

    def test_two_accounts_the_title_follows_the_one_with_the_newest_line(self):
        # personal is ~/.claude, with no cache of its own: its figures are the transcripts'
        # estimate, never the work account's cache.
        os.remove(os.path.join(self.home, ".claude", "rate-limits-cache.json"))
        now = datetime.datetime.now(datetime.timezone.utc)
        personal = os.path.join(self.home, ".claude", "projects", "p", "a.jsonl")
        work_claude = os.path.join(self.home, ".claude-work")
        work = os.path.join(work_claude, "projects", "w", "a.jsonl")
        write_file(personal, assistant_line(now - datetime.timedelta(hours=1),
                                            "claude-opus-4-6", 4400000) + "\n")
        write_file(work, assistant_line(now - datetime.timedelta(hours=2),
                                        "claude-opus-4-6", 8800000) + "\n")
        with open(os.path.join(work_claude, "rate-limits-cache.json"), "w") as cache:
            json.dump({"captured_at": now.strftime("%Y-%m-%dT%H:%M:%S.000Z"),
                       "rate_limits": {"five_hour": {"used_percentage": 42},
                                       "seven_day": {"used_percentage": 7.5}}}, cache)
        config = os.path.join(self.home, ".config")
        os.makedirs(os.path.join(config, "tidepool"))
        with open(os.path.join(config, "tidepool", "tidepool.conf"), "w") as conf:
            conf.write("[account personal]\nfolder=~/.claude\n\n"
                       "[account work]\nfolder=~/.claude-work\n")
        self.session.env["XDG_CONFIG_HOME"] = config
        _, name = self.start_program()
        label = lambda: self.session.item_label(name)
        tooltip = lambda: self.session.get(name, "/StatusNotifierItem",
                                           "org.kde.StatusNotifierItem", "ToolTip") or ""
        # 4.4 million tokens: 10 % of the 5-hour budget, 2 % of the 7-day one.
        wait_for("personal's title", lambda: label() == "(<'personal 10%·2%'>,)\n")
        wait_for("both accounts in the tooltip",
                 lambda: "personal 10%·2%  ·  local" in tooltip()
                 and "work 42%·7%  ·  API" in tooltip())

        # Lines appended to each account in turn switch the title to it, with its own figures.
        with open(work, "a") as out:
            out.write(assistant_line(now, "claude-opus-4-6", 100) + "\n")
        wait_for("work's title", lambda: label() == "(<'work 42%·7%'>,)\n")
        with open(personal, "a") as out:
            out.write(assistant_line(datetime.datetime.now(datetime.timezone.utc),
                                     "claude-opus-4-6", 4400000) + "\n")
        wait_for("personal's title again", lambda: label() == "(<'personal 20%·4%'>,)\n")

    def test_registration_comes_once_with_every_property_a_host_reads_first(self):
        self.assertTrue(STAND_IN, "WATCHER_STAND_IN names the stand-in watcher")
        readings = os.path.join(self.home, "stand-in")
        with open(readings, "w") as out:
            self.session.start("watcher-stand-in", [STAND_IN], stdout=out)
        wait_for("the stand-in watcher", lambda: "org.kde.StatusNotifierWatcher" in self.session.names())
        host = self.start_host()

        def registrations():
            with open(readings, errors="replace") as text:
                return [block for block in text.read().split("end\n")[:-1]]
        first = wait_for("a registration", registrations)[0]
        # A second registration would follow within the retries' first second.
        time.sleep(2)
        self.assertEqual(len(registrations()), 1, registrations())

        lines = first.splitlines()
        argument, bus, path = lines[0].split()[1:]
        owner = self.session.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus.GetNameOwner", item_name(host.pid, 1))
        self.assertEqual((argument, path), ("/StatusNotifierItem", "/StatusNotifierItem"))
        self.assertEqual(owner, "('%s',)\n" % bus)
        self.assertNotIn("getall-error", first)
        properties = dict(line.split(" ", 2)[1:] for line in lines if line.startswith("property "))
        expected = {"Id": "QString:tidepool", "Title": "QString:Tidepool",
                    "Category": "QString:ApplicationStatus", "Status": "QString:Active",
                    "Menu": "path:/MenuBar", "ItemIsMenu": "bool:false",
                    "IconName": "QString:", "IconThemePath": "QString:",
                    "IconAccessibleDesc": "QString:", "AttentionAccessibleDesc": "QString:",
                    "IconPixmap": "pixmaps:[24x15/1440 48x30/5760]",
                    "XAyatanaLabelGuide": "QString:100%·100%"}
        for name, value in expected.items():
            self.assertEqual(properties.get(name), value, name)
        self.assertRegex(properties.get("XAyatanaLabel", ""), r"^QString:.+")
        self.assertRegex(properties.get("ToolTip", ""),
                         r"^tooltip:\|\[24x15/1440 48x30/5760\]\|.+\|")
        self.assertIn("menu-children 5", lines)
        self.assertIsNone(host.poll())

    def lose_the_bus(self):
        os.kill(self.session.bus.pid, signal.SIGTERM)
        return time.monotonic()

    def test_without_the_bus_and_any_tray_it_exits_with_status_one_and_leaves_the_unit(self):
        self.session.start_watcher()
        host = self.start_host()
        name = item_name(host.pid, 1)
        wait_for("the item in the watcher's list", lambda: name in self.session.registered_items())
        lost = self.lose_the_bus()
        self.assertEqual(host.wait(timeout=90), 1)
        waited = time.monotonic() - lost
        self.assertGreaterEqual(waited, 29, "it waits about 30 s for a way to show the item")
        self.assertLess(waited, 60)
        self.assertFalse(os.path.exists(self.stop_log), "the unit is left for its restart")

    def test_a_bus_that_goes_away_while_it_starts_ends_in_status_one_not_an_abort(self):
        # The bus ends at the first screen saver's owner lookup, so the next screen saver's
        # match is asked for on a connection already gone, as when the bus ends mid-start.
        self.session.start_watcher()
        bus = VanishingBus(self.session.env["DBUS_SESSION_BUS_ADDRESS"],
                           os.path.join(self.home, "vanishing-bus"),
                           [b"GetNameOwner", b"org.freedesktop.ScreenSaver"])
        self.addCleanup(bus.close)
        env = dict(self.session.env, DBUS_SESSION_BUS_ADDRESS=bus.address)
        with open(self.host_log, "w") as log:
            host = self.session.start("host", [HOST, self.stop_command], env=env, stderr=log)
        wait_for("the bus gone at the screen saver's owner lookup", bus.gone.is_set)
        self.assertEqual(host.wait(timeout=90), 1)
        self.assertFalse(os.path.exists(self.stop_log), "the unit is left for its restart")

    def test_without_the_bus_it_moves_to_the_xembed_tray_and_keeps_running(self):
        self.session.start("trayer", ["trayer", "--edge", "top", "--align", "right",
                                      "--widthtype", "request", "--height", "24"])
        self.session.start_watcher()
        host = self.start_host()
        name = item_name(host.pid, 1)
        wait_for("the item in the watcher's list", lambda: name in self.session.registered_items())
        self.assertEqual(self.session.run(["xdotool", "search", "--pid", str(host.pid)]).stdout, "")
        lost = self.lose_the_bus()
        wait_for("a window of the host in the XEmbed tray",
                 lambda: self.session.run(["xdotool", "search", "--pid", str(host.pid)]).stdout)
        # Past the time after which it would give up without a tray.
        time.sleep(max(0.0, lost + 35 - time.monotonic()))
        self.assertIsNone(host.poll())

    def test_without_a_watcher_the_tray_icon_is_used(self):
        self.session.start("trayer", ["trayer", "--edge", "top", "--align", "right",
                                      "--widthtype", "request", "--height", "24"])
        host = self.start_host()
        wait_for("a window of the host in the XEmbed tray",
                 lambda: self.session.run(["xdotool", "search", "--pid", str(host.pid)]).stdout)
        self.assertFalse([n for n in self.session.names()
                          if n.startswith("org.kde.StatusNotifierItem-%d-" % host.pid)])
        self.assertIsNone(host.poll())


if __name__ == "__main__":
    unittest.main()
