"""Other machines' Claude folders as every tool sees them: tidepool-snapshot, its --history and
the dashboard, and tidepool-statusline count their transcripts with this machine's, take the
newest fresh cache of any of them, and learn the budgets from the newest cache of any age."""
import datetime
import json
import select
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from stuck_mount import StuckMount
from transcript_text import assistant_line, stamp, write_file

SNAPSHOT = os.environ["TIDEPOOL_SNAPSHOT"]
STATUSLINE = os.environ["TIDEPOOL_STATUSLINE"]
DASHBOARD = os.path.join(os.environ["TIDEPOOL_SOURCE_DIR"], "dashboard", "reefcount.py")
HOUR = datetime.timedelta(hours=1)


class Home:
    """A temporary home with this machine's ~/.claude and other machines' folders."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tidepool-machines-")
        self.now = datetime.datetime.now(datetime.timezone.utc)
        self.extra_env = {}

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def transcript(self, claude, name, lines):
        """Lines of (hours ago, model, input tokens) in `claude`/projects/p/`name`."""
        write_file(os.path.join(claude, "projects", "p", name), "".join(
            assistant_line(self.now - hours * HOUR, model, tokens) + "\n"
            for hours, model, tokens in lines))

    def cache(self, claude, age, five_hour, seven_day):
        """A cache captured `age` before now; each window a dict of its members."""
        write_file(os.path.join(claude, "rate-limits-cache.json"), json.dumps(
            {"captured_at": stamp(self.now - age),
             "rate_limits": {"five_hour": five_hour, "seven_day": seven_day}}))

    def configure(self, text):
        write_file(self.path(".config", "tidepool", "tidepool.conf"), text)

    def env(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("CLAUDE_CONFIG_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME")}
        env.update(HOME=self.root, TZ="UTC0", TIDEPOOL_SNAPSHOT=SNAPSHOT, **self.extra_env)
        return env

    def run(self, *command, stdin=""):
        result = subprocess.run(command, env=self.env(), input=stdin, capture_output=True,
                                text=True, timeout=120)
        return result

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class StuckFolder(unittest.TestCase):
    """Another machine's folder on a mount that stopped answering holds up nothing of this
    machine's: each tool answers without it and says so."""

    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.remove)
        # LeakSanitizer stops every thread at exit, and waits for ever on the one blocked in the
        # mount; the programs' exit must not wait for it.
        options = os.environ.get("ASAN_OPTIONS", "")
        self.home.extra_env = {"ASAN_OPTIONS": (options + ":" if options else "") +
                               "detect_leaks=0"}
        self.own = self.home.path(".claude")
        self.home.transcript(self.own, "a.jsonl", [(1, "claude-opus-4-6", 4400000)])
        self.stuck = self.home.path("desk-claude")
        self.mount = StuckMount(self.stuck)
        self.addCleanup(self.mount.release)
        self.home.configure("[machines]\nfolders=%s\n" % self.stuck)

    def follow(self):
        """tidepool-snapshot --follow in JSON, killed at the end if it is still running."""
        follower = subprocess.Popen([SNAPSHOT, "--follow"], env=self.home.env(),
                                    stdout=subprocess.PIPE, text=True)
        self.addCleanup(follower.stdout.close)
        self.addCleanup(follower.wait, 30)
        self.addCleanup(follower.kill)
        return follower

    def next_snapshot(self, follower, within):
        ready, _, _ = select.select([follower.stdout], [], [], within)
        self.assertTrue(ready, "no line within %g s" % within)
        return json.loads(follower.stdout.readline())

    def test_a_snapshot_answers_without_the_folder_and_names_it(self):
        # The run's own timeout of 120 s is what a hang would meet.
        data = json.loads(self.home.run(SNAPSHOT).stdout)
        self.assertEqual((data["w5h"]["tokens"], data["leftOut"]), (4400000, [self.stuck]))
        tooltip = json.loads(self.home.run(SNAPSHOT, "--format", "waybar").stdout)["tooltip"]
        self.assertIn("local  \u00b7  desk-claude left out", tooltip)

    def test_the_status_line_answers_with_this_machines_estimate(self):
        line = self.home.run(STATUSLINE, stdin='{"session_id": "s"}')
        self.assertEqual((line.returncode, line.stdout), (0, "5h 10% \u00b7 7d 2% (est.)\n"))

    def test_follow_answers_follows_this_machine_heals_and_ends_on_sigterm(self):
        follower = self.follow()
        # At most a second to resolve the folder's path, one to set up its watch and ten to
        # read it; its watch is set up on a thread of its own, not where the lines are printed.
        first = self.next_snapshot(follower, 15)
        self.assertEqual((first["w5h"]["tokens"], first["leftOut"]), (4400000, [self.stuck]))
        self.home.transcript(self.own, "b.jsonl", [(1, "claude-opus-4-6", 4400000)])
        second = self.next_snapshot(follower, 5)
        self.assertEqual((second["w5h"]["tokens"], second["leftOut"]), (8800000, [self.stuck]))

        def until(expected, within):
            deadline = time.monotonic() + within
            seen = None
            while seen != expected:
                latest = self.next_snapshot(follower, max(0, deadline - time.monotonic()))
                seen = (latest["w5h"]["tokens"], latest["leftOut"])

        # The mount answers again (as the plain folder it covered): the folder counts again
        # within seconds with nothing written there, though the refresh its watch's late set-up
        # brings may come before its blocked read has ended; then a line written there is seen.
        self.mount.release()
        until((8800000, []), 6)
        self.home.transcript(self.stuck, "c.jsonl", [(2, "claude-opus-4-6", 2200000)])
        until((11000000, []), 5)

        # Taken by the loop that waits for it, while the folder's read may still be blocked.
        follower.send_signal(signal.SIGTERM)
        self.assertEqual(follower.wait(timeout=5), 0)

    def test_sigterm_ends_follow_while_its_first_load_waits_for_the_folder(self):
        follower = self.follow()

        def stop_signals_held():
            # From here on SIGTERM is the program's to take, not its default action's. Every
            # signal is held only for a moment: before the program runs, and while a thread
            # starts.
            if os.readlink("/proc/%d/exe" % follower.pid) != os.path.realpath(SNAPSHOT):
                return False
            with open("/proc/%d/status" % follower.pid) as status:
                mask = int(next(line for line in status
                                if line.startswith("SigBlk:")).split()[1], 16)
            held = lambda number: mask & (1 << (number - 1))
            return held(signal.SIGTERM) and not held(signal.SIGHUP)

        deadline = time.monotonic() + 10
        while not stop_signals_held():
            self.assertLess(time.monotonic(), deadline, "SIGTERM never held for --follow")
            time.sleep(0.02)
        # Before the first line, which waits up to ten seconds for the folder's read.
        follower.send_signal(signal.SIGTERM)
        self.assertEqual(follower.wait(timeout=5), 0)
        self.assertEqual(follower.stdout.read(), "")

    def test_the_history_and_the_dashboard_answer_without_the_folder(self):
        history = json.loads(self.home.run(SNAPSHOT, "--history", "--days", "7").stdout)
        self.assertEqual([machine["folder"] for machine in history["machines"]], [self.own])
        self.assertEqual(history["snapshot"]["leftOut"], [self.stuck])
        self.assertEqual(sum(day["tokens"] for day in history["daily"]), 4400000)
        # Longer than the kept ledgers reach: each folder scanned afresh.
        longer = json.loads(self.home.run(SNAPSHOT, "--history", "--days", "90").stdout)
        self.assertEqual((longer["snapshot"]["leftOut"], len(longer["machines"])),
                         ([self.stuck], 1))
        page = subprocess.run([sys.executable, DASHBOARD, "--no-open"], env=self.home.env(),
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(page.returncode, 0, page.stderr)
        self.assertTrue(os.path.isfile(page.stdout.strip()))


class ThreeMachines(unittest.TestCase):
    """This machine, a desktop's folder by absolute path and a laptop's by ~/, with a relative
    entry, a missing folder and this machine's own folder listed too."""

    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.remove)
        home = self.home
        self.own = home.path(".claude")
        self.desktop = home.path("sync", "desktop-claude")
        self.laptop = home.path("Sync", "laptop-claude")
        home.transcript(self.own, "a.jsonl", [(1, "claude-opus-4-6", 1000000)])
        home.transcript(self.desktop, "b.jsonl", [(2, "claude-sonnet-4-6", 2000000)])
        home.transcript(self.laptop, "c.jsonl", [(3, "claude-opus-4-6", 4000000),
                                                 (30, "claude-opus-4-6", 40000000)])
        home.configure("[machines]\nfolders=%s, ~/Sync/laptop-claude, Sync/laptop-claude, "
                       "/nowhere/at-all, ~/.claude, %s/\n" % (self.desktop, self.desktop))

    def snapshot(self, *args):
        result = self.home.run(SNAPSHOT, *args)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return result.stdout

    def test_every_figure_counts_every_machine_and_the_newest_fresh_cache_wins(self):
        home = self.home
        # Fresh, fresher, and stale: the desktop's five-minute-old figure wins.
        home.cache(self.own, 30 * 60 * datetime.timedelta(seconds=1),
                   {"used_percentage": 20}, {"used_percentage": 40})
        home.cache(self.desktop, datetime.timedelta(minutes=5),
                   {"used_percentage": 30}, {"used_percentage": 50})
        home.cache(self.laptop, 2 * HOUR, {"used_percentage": 90}, {"used_percentage": 90})

        data = json.loads(self.snapshot())
        self.assertEqual((data["isAPISource"], data["pct5h"], data["pct7d"]), (True, 0.3, 0.5))
        self.assertEqual(data["w5h"], {"tokens": 7000000, "messages": 3, "byModel": [
            {"name": "opus-4-6", "tokens": 5000000}, {"name": "sonnet-4-6", "tokens": 2000000}]})
        self.assertEqual((data["w7d"]["tokens"], data["w7d"]["messages"]), (47000000, 4))
        tooltip = json.loads(self.snapshot("--format", "waybar"))["tooltip"]
        self.assertIn("API  \u00b7  3 machines", tooltip)

        line = home.run(STATUSLINE, stdin='{"session_id": "s"}')
        self.assertEqual((line.returncode, line.stdout), (0, "5h 30% \u00b7 7d 50%\n"))

        history = json.loads(self.snapshot("--history", "--days", "7"))
        self.assertEqual([(m["name"], m["folder"], m["tokens"], m["messages"])
                          for m in history["machines"]],
                         [(socket.gethostname(), self.own, 1000000, 1),
                          ("desktop-claude", os.path.realpath(self.desktop), 2000000, 1),
                          ("laptop-claude", os.path.realpath(self.laptop), 44000000, 2)])
        self.assertEqual(sum(day["tokens"] for day in history["daily"]), 47000000)
        self.assertEqual(history["current"]["percent5h"], 30)
        self.assertEqual(history["snapshot"]["w5h"]["tokens"], 7000000)

        page_path = subprocess.run([sys.executable, DASHBOARD, "--no-open"], env=home.env(),
                                   capture_output=True, text=True, timeout=120, check=True)
        with open(page_path.stdout.strip(), encoding="utf-8") as page:
            html = page.read()
        self.assertIn('<section id="machines">', html)
        for name in ("desktop-claude", "laptop-claude"):
            self.assertIn(name, html)

    def test_without_a_fresh_cache_the_estimate_counts_every_machine(self):
        data = json.loads(self.snapshot())
        self.assertFalse(data["isAPISource"])
        self.assertEqual(data["pct5h"], 7000000 / 44000000)
        self.assertEqual(data["budgetSource"], "default")
        line = self.home.run(STATUSLINE, stdin='{"session_id": "s"}')
        self.assertEqual(line.stdout, "5h 15% \u00b7 7d 21% (est.)\n")

    def test_follow_sees_a_line_written_to_another_machines_folder(self):
        follower = subprocess.Popen([SNAPSHOT, "--follow", "--format", "text"],
                                    env=self.home.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(follower.wait, 30)
        self.addCleanup(follower.terminate)

        def next_line():
            ready, _, _ = select.select([follower.stdout], [], [], 60)
            return follower.stdout.readline() if ready else None

        self.assertEqual(next_line(), "15%\u00b721%\n")
        with open(os.path.join(self.laptop, "projects", "p", "c.jsonl"), "a") as out:
            out.write(assistant_line(self.home.now, "claude-opus-4-6", 22000000) + "\n")
        ready, _, _ = select.select([follower.stdout], [], [], 5)
        self.assertTrue(ready, "no line within 5 s of the change")
        self.assertEqual(follower.stdout.readline(), "65%\u00b731%\n")

    def test_follow_keeps_up_as_folders_come_and_go(self):
        """Each step changes the figures; --follow must print what a one-shot run prints within
        a few seconds, long before its minute's re-tally."""
        later = self.home.path("later-claude")
        self.home.configure("[machines]\nfolders=%s, ~/Sync/laptop-claude, ~/later-claude\n"
                            % self.desktop)
        follower = subprocess.Popen([SNAPSHOT, "--follow", "--format", "text"],
                                    env=self.home.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(follower.wait, 30)
        self.addCleanup(follower.terminate)
        ready, _, _ = select.select([follower.stdout], [], [], 60)
        self.assertTrue(ready, "no first line")
        self.assertEqual(follower.stdout.readline(), self.snapshot("--format", "text"))

        def step(what, change):
            change()
            expected = self.snapshot("--format", "text")
            line = None
            deadline = datetime.datetime.now() + datetime.timedelta(seconds=5)
            while line != expected:
                left = (deadline - datetime.datetime.now()).total_seconds()
                ready, _, _ = select.select([follower.stdout], [], [], max(left, 0))
                if not ready:
                    break
                line = follower.stdout.readline()
            self.assertEqual(line, expected, what)

        own_projects = os.path.join(self.own, "projects")
        step("this machine's projects removed", lambda: shutil.rmtree(own_projects))
        step("and made again", lambda: self.home.transcript(
            self.own, "n.jsonl", [(0, "claude-opus-4-6", 8000000)]))
        step("a listed folder made after the start", lambda: self.home.transcript(
            later, "d.jsonl", [(0, "claude-opus-4-6", 9000000)]))
        step("a line in it", lambda: self.home.transcript(
            later, "e.jsonl", [(0, "claude-opus-4-6", 10000000)]))
        step("a machine unlisted", lambda: self.home.configure(
            "[machines]\nfolders=%s, ~/later-claude\n" % self.desktop))
        step("a line in the laptop's folder, no longer counted, then in the desktop's", lambda: (
            self.home.transcript(self.laptop, "f.jsonl", [(0, "claude-opus-4-6", 1000000)]),
            self.home.transcript(self.desktop, "g.jsonl", [(0, "claude-opus-4-6", 7000000)])))

    def follow_json(self):
        self.maxDiff = None
        """--follow as JSON, and a function that waits up to 5 s for `pick` of its newest line
        (the figures, by default) to match a one-shot run that counts afresh (a cache folder of
        its own), failing with `what`."""
        follower = subprocess.Popen([SNAPSHOT, "--follow"], env=self.home.env(),
                                    stdout=subprocess.PIPE, text=True)
        self.addCleanup(follower.stdout.close)
        self.addCleanup(follower.wait, 30)
        self.addCleanup(follower.terminate)
        fresh = tempfile.mkdtemp(prefix="tidepool-fresh-cache-")
        self.addCleanup(shutil.rmtree, fresh, True)
        def figures(snapshot):
            return {key: snapshot[key] for key in ("w5h", "w7d", "pct5h", "pct7d", "menuTitle",
                                                   "isAPISource")}

        def afresh():
            shutil.rmtree(os.path.join(fresh, "tidepool"), ignore_errors=True)
            result = subprocess.run([SNAPSHOT], env=dict(self.home.env(), XDG_CACHE_HOME=fresh),
                                    capture_output=True, text=True, timeout=60)
            return json.loads(result.stdout)

        seen = {"line": None}

        def agrees(what, pick=figures):
            expected = pick(afresh())
            deadline = datetime.datetime.now() + datetime.timedelta(seconds=5)
            while seen["line"] is None or pick(seen["line"]) != expected:
                left = (deadline - datetime.datetime.now()).total_seconds()
                ready, _, _ = select.select([follower.stdout], [], [], max(left, 0))
                if not ready:
                    break
                seen["line"] = json.loads(follower.stdout.readline())
            self.assertEqual(seen["line"] and pick(seen["line"]), expected, what)

        agrees("the first line")
        return agrees

    def test_follow_counts_a_folder_once_when_this_machines_projects_become_a_link_to_it(self):
        # The laptop's cache is the freshest; read only while the laptop counts as a machine.
        self.home.cache(self.laptop, datetime.timedelta(minutes=1), {"used_percentage": 55},
                        {"used_percentage": 66})
        agrees = self.follow_json()
        own_projects = os.path.join(self.own, "projects")
        laptop_projects = os.path.join(self.laptop, "projects")
        shutil.rmtree(own_projects)
        agrees("this machine's projects removed")
        os.symlink(laptop_projects, own_projects)
        agrees("made again as a link to the laptop's: the laptop's lines count once")
        os.remove(own_projects)
        os.mkdir(own_projects)
        agrees("made again as a folder of its own: the laptop's count again")

    def test_follow_keeps_what_it_read_when_a_root_comes_or_goes(self):
        """A root that comes or goes has --follow decide again which folders count; what it
        read since it started stands, and the ledger kept on disk at the start does not come
        back."""
        # A file of 16 KiB: a line deep inside it, more than 4 KiB from either end.
        big = os.path.join(self.own, "projects", "p", "big.jsonl")
        lines = [assistant_line(self.home.now - HOUR, "claude-opus-4-6", 1000 + i) + " " * 200
                 for i in range(64)]
        write_file(big, "".join(line + "\n" for line in lines))
        agrees = self.follow_json()
        with open(big, "rb") as handle:
            data = handle.read()
        deep = data.index(b'"input_tokens": 1032')
        # 1032 becomes 9032 and a line is appended, in one write: --follow may miss the first
        # until it reads the file whole again.
        changed = data[:deep] + b'"input_tokens": 9032' + data[deep + 20:] + \
            (assistant_line(self.home.now - HOUR, "claude-opus-4-6", 1) + "\n").encode()
        descriptor = os.open(big, os.O_WRONLY)
        os.pwrite(descriptor, changed[deep:], deep)
        os.close(descriptor)
        agrees("the appended line counted", lambda snapshot: snapshot["w5h"]["messages"])
        # A file that shrank is read again whole.
        os.truncate(big, len(changed) - 1)
        with open(big, "ab") as out:
            out.write(b"\n")
        agrees("the file shrank and grew again: read whole")
        shutil.rmtree(os.path.join(self.laptop, "projects"))
        agrees("a machine's projects removed")
        with open(big, "a") as out:
            out.write(assistant_line(self.home.now - HOUR, "claude-opus-4-6", 2) + "\n")
        agrees("a line appended after that")

    def test_a_missing_or_emptied_folder_changes_nothing_else(self):
        shutil.rmtree(self.laptop)
        data = json.loads(self.snapshot())
        self.assertEqual(data["w7d"]["tokens"], 3000000)
        history = json.loads(self.snapshot("--history"))
        self.assertEqual([m["name"] for m in history["machines"]],
                         [socket.gethostname(), "desktop-claude"])

    def test_a_folder_whose_projects_are_read_already_counts_once_and_quotes_are_kept(self):
        home = self.home
        mirror = home.path("sync", "mirror")
        os.makedirs(mirror)
        os.symlink(os.path.join(self.own, "projects"), os.path.join(mirror, "projects"))
        quoted = home.path("sync", 'say "hi"')
        home.transcript(quoted, "d.jsonl", [(1, "claude-opus-4-6", 8000000)])
        home.configure('[machines]\nfolders=%s, "%s"\n' % (mirror, quoted.replace('"', '\\"')))
        history = json.loads(self.snapshot("--history", "--days", "7"))
        self.assertEqual([(m["name"], m["tokens"]) for m in history["machines"]],
                         [(socket.gethostname(), 1000000), ('say "hi"', 8000000)])
        self.assertEqual(json.loads(self.snapshot())["w5h"]["tokens"], 9000000)


class CalibratedBudgets(unittest.TestCase):
    """A stale cache still tells the budget: the service called the tokens of its window so far
    a quarter of the 5-hour budget."""

    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.remove)
        home = self.home
        claude = home.path(".claude")
        # The 5-hour window began an hour before the capture, two hours ago.
        captured = home.now - 2 * HOUR
        home.transcript(claude, "a.jsonl", [(3.5, "claude-opus-4-6", 6000000),
                                            (2.5, "claude-opus-4-6", 5000000),
                                            (0.5, "claude-opus-4-6", 250000)])
        home.cache(claude, 2 * HOUR,
                   {"used_percentage": 25, "resets_at": int((captured + 4 * HOUR).timestamp())},
                   {"used_percentage": 3, "resets_at": int((captured + 48 * HOUR).timestamp())})

    def test_the_estimate_divides_by_the_budget_the_cache_implies(self):
        data = json.loads(self.home.run(SNAPSHOT).stdout)
        self.assertFalse(data["isAPISource"])
        self.assertEqual((data["budget5h"], data["budget7d"], data["budgetSource"]),
                         (20000000, 220000000, "service"))
        self.assertEqual(data["pct5h"], 11250000 / 20000000)
        tooltip = json.loads(self.home.run(SNAPSHOT, "--format", "waybar").stdout)["tooltip"]
        self.assertIn("local \u00b7 calibrated", tooltip)
        self.assertNotIn("machines", tooltip)
        line = self.home.run(STATUSLINE, stdin='{"session_id": "s"}')
        self.assertEqual(line.stdout, "5h 56% \u00b7 7d 5% (est.)\n")

    def test_calibration_can_be_turned_off(self):
        self.home.configure("[estimate]\ncalibrate=false\n")
        data = json.loads(self.home.run(SNAPSHOT).stdout)
        self.assertEqual((data["budget5h"], data["budgetSource"]), (44000000, "default"))
        self.assertEqual(data["pct5h"], 11250000 / 44000000)


if __name__ == "__main__":
    unittest.main()
