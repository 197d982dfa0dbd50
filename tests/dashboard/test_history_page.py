"""The history and the page that reefcount.py draws from it, on a small hand-counted tree."""

import datetime
import json
import os
import re
import subprocess
import unittest

import dashboard_fixture as fx


def at_noon(days_back, now, hours=0):
    day = (now - datetime.timedelta(days=days_back)).date()
    return datetime.datetime.combine(day, datetime.time(12 + hours),
                                     tzinfo=datetime.timezone.utc)


def add(expected, day, tokens, messages, model=None, model_tokens=0):
    entry = expected.setdefault(day.isoformat(), {"tokens": 0, "messages": 0, "models": {}})
    entry["tokens"] += tokens
    entry["messages"] += messages
    if model:
        count = entry["models"].setdefault(model, [0, 0])
        count[0] += model_tokens
        count[1] += 1


class HandCountedTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = fx.TempHome()
        now = datetime.datetime.now(datetime.timezone.utc)
        d1, d2, d5 = at_noon(1, now), at_noon(2, now), at_noon(5, now)
        recent = now - datetime.timedelta(seconds=60)
        cls.home.transcript("-home-me-reef/aaaa.jsonl", [
            fx.assistant_line(d1, "claude-opus-4-6", 10, 20, 30),
            fx.assistant_line(d1 + datetime.timedelta(hours=1), "claude-sonnet-4-6", 100, 0, 5),
            fx.user_line(d1),
            fx.assistant_line(d2, "claude-opus-4-6", 1000, 1, 1),
            fx.modelless_line(d2),
        ])
        cls.home.transcript("-home-me-kelp/bbbb.jsonl", [
            fx.assistant_line(d1 + datetime.timedelta(hours=2), "claude-opus-4-6", 3, 2, 2),
            fx.assistant_line(d5, "claude-haiku-4-5-20251001", 500, 0, 0),
            fx.assistant_line(d5, "claude-opus-4-6", 10, "20", 30),
            fx.assistant_line(now - datetime.timedelta(days=40), "claude-opus-4-6", 99999, 0, 0),
        ])
        cls.home.transcript("-home-me-kelp/sub/cccc.jsonl", [
            fx.assistant_line(recent, "claude-opus-4-6", 1, 1, 1)])
        cls.home.transcript(".hidden/dddd.jsonl", [fx.assistant_line(d1, "claude-opus-4-6")])
        cls.home.transcript("-home-me-reef/.old.jsonl", [fx.assistant_line(d1, "claude-opus-4-6")])

        # Counted by hand from the lines above: the user line, the line 40 days back and the
        # hidden files count for nothing; "20" as a string counts 0.
        cls.expected = {}
        add(cls.expected, d1.date(), 60, 1, "opus-4-6", 60)
        add(cls.expected, d1.date(), 105, 1, "sonnet-4-6", 105)
        add(cls.expected, d1.date(), 7, 1, "opus-4-6", 7)
        add(cls.expected, d2.date(), 1002, 1, "opus-4-6", 1002)
        add(cls.expected, d2.date(), 0, 1)
        add(cls.expected, d5.date(), 500, 1, "haiku-4-5", 500)
        add(cls.expected, d5.date(), 40, 1, "opus-4-6", 40)
        add(cls.expected, recent.date(), 3, 1, "opus-4-6", 3)

        env = fx.environment(cls.home)
        cls.history, cls.history_stderr = fx.run_history(env)
        cls.status, cls.stdout, cls.stderr = fx.run_dashboard(env)
        with open(cls.stdout.strip(), encoding="utf-8") as page:
            cls.page = page.read()

    @classmethod
    def tearDownClass(cls):
        cls.home.remove()

    def test_daily_buckets_and_model_stacks_match_the_hand_count(self):
        daily = self.history["daily"]
        self.assertEqual(len(daily), 30)
        found = {}
        for day in daily:
            self.assertEqual(day["tokens"], sum(row["tokens"] for row in day["byModel"]))
            if day["messages"]:
                found[day["date"]] = {
                    "tokens": day["tokens"], "messages": day["messages"],
                    "models": {row["name"]: [row["tokens"], row["messages"]]
                               for row in day["byModel"]}}
        self.assertEqual(found, self.expected)
        self.assertEqual(daily[-1]["date"], self.history["scannedAt"][:10])

    def test_windows_projects_and_sessions_match_the_hand_count(self):
        windows = self.history["windows5h"]
        self.assertEqual(len(windows), 34)
        self.assertEqual((windows[-1]["tokens"], windows[-1]["messages"]), (3, 1))
        self.assertEqual(sum(window["tokens"] for window in windows), 1717)
        projects = {p["name"]: (p["tokens"], p["messages"], p["sessions"])
                    for p in self.history["projects"]}
        self.assertEqual(projects, {"-home-me-reef": (1167, 4, 1), "-home-me-kelp": (550, 4, 2)})
        sessions = [(s["file"], s["tokens"]) for s in self.history["sessions"]]
        self.assertEqual(sessions, [("-home-me-reef/aaaa.jsonl", 1167),
                                    ("-home-me-kelp/bbbb.jsonl", 547),
                                    ("-home-me-kelp/sub/cccc.jsonl", 3)])
        snapshot = self.history["snapshot"]
        self.assertEqual((snapshot["w5h"]["tokens"], snapshot["w7d"]["tokens"]), (3, 1717))
        self.assertEqual(self.history["current"]["source"], "local")
        self.assertEqual(self.history_stderr, "")

    def test_page_shows_the_same_figures(self):
        self.assertEqual(self.status, 0, self.stderr)
        days = {day["date"]: day for day in self.history["daily"]}
        for date, entry in self.expected.items():
            text = days[date]["tokensText"]
            self.assertIn(f"<title>{date}: {text} tokens, {entry['messages']} messages",
                          self.page)
        # Legend in order of the models' totals: opus 1112, haiku 500, sonnet 105.
        legend = self.page[self.page.index('class="legend"'):]
        self.assertLess(legend.index("opus-4-6"), legend.index("haiku-4-5"))
        self.assertLess(legend.index("haiku-4-5"), legend.index("sonnet-4-6"))
        for text in ("-home-me-reef", "-home-me-kelp", "aaaa", "Source: <strong>local estimate",
                     "Tokens per day, last 30 days", "5-hour windows, last 7 days",
                     "Largest sessions"):
            self.assertIn(text, self.page)
        self.assertIn(self.history["scannedAt"][:10], self.page)

    def test_page_is_written_to_the_cache_folder_only(self):
        page = os.path.join(".cache", "tidepool", "dashboard.html")
        self.assertEqual(self.stdout.strip(), self.home.path(page))
        written = {path for path in self.home.files() if not path.startswith(".claude/")}
        # Beside the page, what tidepool-snapshot counted, kept for the next run.
        self.assertEqual(written, {page, os.path.join(".cache", "tidepool", "ledger-768h.bin")})


class NowCardResets(unittest.TestCase):
    """The service's reset instants and the projection, from a fresh rate-limit cache, shown
    in the page's time zone (UTC+9 here, while the snapshot writes UTC)."""

    def write_cache(self, home, rate_limits):
        now = datetime.datetime.now(datetime.timezone.utc)
        path = home.path(".claude", "rate-limits-cache.json")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            json.dump({"captured_at": fx.stamp(now - datetime.timedelta(minutes=5)),
                       "rate_limits": rate_limits}, out)

    def page(self, home):
        status, stdout, stderr = fx.run_dashboard(fx.environment(home, TZ="JST-9"))
        self.assertEqual(status, 0, stderr)
        with open(stdout.strip(), encoding="utf-8") as page:
            return page.read()

    def test_resets_and_projection_in_local_time(self):
        home = fx.TempHome()
        self.addCleanup(home.remove)
        now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        # Half the 5-hour budget in its first hour runs out an hour from now, before the reset;
        # a tenth of the week's in six days does not.
        reset5h = now + datetime.timedelta(hours=4)
        reset7d = now + datetime.timedelta(days=1)
        self.write_cache(home, {
            "five_hour": {"used_percentage": 50, "resets_at": int(reset5h.timestamp())},
            "seven_day": {"used_percentage": 10, "resets_at": reset7d.isoformat()}})
        html_text = self.page(home)
        tokyo = datetime.timezone(datetime.timedelta(hours=9))
        pattern = "%a %d %b %H:%M"
        line5h = re.search(r'<div class="muted" id="resets5h">resets (.+?) · '
                           r'<span class="warn" id="projected5h">runs out (.+?)</span></div>',
                           html_text)
        self.assertIsNotNone(line5h, html_text)
        self.assertEqual(line5h.group(1), reset5h.astimezone(tokyo).strftime(pattern))

        def near(text, expected, seconds):
            # The page names no year; the one of `expected` serves.
            shown = datetime.datetime.strptime(f"{expected.year} {text}", "%Y " + pattern)
            shown = shown.replace(tzinfo=tokyo)
            return abs((shown - expected).total_seconds()) <= seconds

        self.assertTrue(near(line5h.group(2), now + datetime.timedelta(hours=1), 180),
                        line5h.group(2))
        self.assertIn('<div class="muted" id="resets7d">resets '
                      f'{reset7d.astimezone(tokyo).strftime(pattern)}</div>', html_text)
        self.assertNotIn('id="projected7d"', html_text)
        # The update time too is local.
        updated = re.search(r"as of (\d\d):(\d\d):\d\d", html_text)
        self.assertIsNotNone(updated)
        local_now = now.astimezone(tokyo)
        minutes = (int(updated.group(1)) * 60 + int(updated.group(2))
                   - local_now.hour * 60 - local_now.minute) % 1440
        self.assertLessEqual(min(minutes, 1440 - minutes), 3, updated.group(0))

    def test_no_lines_without_reset_instants(self):
        home = fx.TempHome()
        self.addCleanup(home.remove)
        for cache in (None, {"five_hour": {"used_percentage": 50, "resets_at": "soon"}}):
            with self.subTest(cache=cache):
                if cache is not None:
                    self.write_cache(home, cache)
                html_text = self.page(home)
                self.assertIn('<section id="current">', html_text)
                self.assertNotIn("resets", html_text)
                self.assertNotIn("runs out", html_text)


class TranscriptTextIsEscaped(unittest.TestCase):
    def test_model_and_folder_names_cannot_inject_markup(self):
        home = fx.TempHome()
        self.addCleanup(home.remove)
        now = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=5)
        home.transcript("<i>x&y</i>/s.jsonl",
                        [fx.assistant_line(now, '<script>alert("m")</script>&model')])
        status, stdout, stderr = fx.run_dashboard(fx.environment(home))
        self.assertEqual(status, 0, stderr)
        with open(stdout.strip(), encoding="utf-8") as page:
            html_text = page.read()
        self.assertNotIn("<script", html_text)
        self.assertNotIn("<i>x", html_text)
        self.assertIn("&lt;script&gt;alert(&quot;m&quot;)&lt;/script&gt;&amp;model", html_text)
        self.assertIn("&lt;i&gt;x&amp;y&lt;/i&gt;", html_text)



class NamesThatAreNotUtf8(unittest.TestCase):
    """A project folder and a transcript named in Latin-1 (caf\xe9) still count, and the history
    stays valid UTF-8 JSON with U+FFFD in their place."""

    def test_history_is_valid_json_and_the_page_is_written(self):
        home = fx.TempHome()
        self.addCleanup(home.remove)
        now = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=5)
        projects = os.path.join(os.fsencode(home.root), b".claude", b"projects")
        for folder, name, tokens in ((b"caf\xe9", b"s.jsonl", 10), (b"ok", b"caf\xe9.jsonl", 100),
                                     (b"ok", b"fine.jsonl", 1000)):
            os.makedirs(os.path.join(projects, folder), exist_ok=True)
            with open(os.path.join(projects, folder, name), "w", encoding="utf-8") as out:
                out.write(fx.assistant_line(now, "claude-opus-4-6", input_tokens=tokens,
                                            output_tokens=0, cache_creation=0) + "\n")
        result = subprocess.run([fx.SNAPSHOT, "--history"], env=fx.environment(home),
                                capture_output=True, timeout=120)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        history = json.loads(result.stdout.decode("utf-8", errors="strict"))
        self.assertEqual((history["files"], history["sessionCount"]), (3, 3))
        # Summed over the days: five minutes back is yesterday just after midnight.
        self.assertEqual(sum(day["tokens"] for day in history["daily"]), 1110)
        self.assertEqual({(p["name"], p["tokens"]) for p in history["projects"]},
                         {("caf\ufffd", 10), ("ok", 1100)})
        self.assertEqual({(s["file"], s["tokens"]) for s in history["sessions"]},
                         {("caf\ufffd/s.jsonl", 10), ("ok/caf\ufffd.jsonl", 100),
                          ("ok/fine.jsonl", 1000)})

        status, stdout, stderr = fx.run_dashboard(fx.environment(home))
        self.assertEqual(status, 0, stderr)
        with open(stdout.strip(), encoding="utf-8", errors="strict") as page:
            html_text = page.read()
        self.assertIn("caf\ufffd", html_text)
        self.assertIn("Largest sessions", html_text)

if __name__ == "__main__":
    unittest.main()
