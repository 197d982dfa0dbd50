"""The uninstall command after the run command's install into a home: nothing of the run
command's stays, and Claude Code's folder and what belongs to others keep their bytes."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ["TIDEPOOL_SOURCE_DIR"]
BUILD_DIR = os.environ["TIDEPOOL_BUILD_ROOT"]
INSTALL = os.path.join(SOURCE_DIR, "scripts", "install-home.sh")
UNINSTALL = os.path.join(SOURCE_DIR, "scripts", "uninstall.sh")
ENTRY = os.path.join(".config", "autostart", "com.reefcount.menubar.kelp.desktop")


class Home:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tidepool-home-")
        self.env = {"HOME": self.root, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def write(self, relative, text):
        os.makedirs(os.path.dirname(self.path(relative)), exist_ok=True)
        with open(self.path(relative), "w") as out:
            out.write(text)

    def read(self, relative):
        with open(self.path(relative)) as source:
            return source.read()

    def files(self):
        found = set()
        for folder, _, names in os.walk(self.root):
            found.update(os.path.relpath(os.path.join(folder, name), self.root) for name in names)
        return found

    def run(self, command, stdin="", path=None):
        env = dict(self.env, PATH=path) if path else self.env
        return subprocess.run(command, env=env, input=stdin, capture_output=True, text=True,
                              timeout=120)

    def must(self, command, stdin="", path=None):
        result = self.run(command, stdin, path)
        if result.returncode != 0:
            raise AssertionError(" ".join(command) + " failed:\n" + result.stdout + result.stderr)
        return result


SETTINGS = '{\n  "model": "opus",\n  "theme": "dark",\n  "permissions": {"allow": ["Bash(ls)"]}\n}\n'
TRANSCRIPT = os.path.join(".claude", "projects", "-work-reef", "session.jsonl")


class Uninstall(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(shutil.rmtree, self.home.root)
        self.home.write(os.path.join(".claude", "settings.json"), SETTINGS)
        self.home.write(TRANSCRIPT, '{"type": "user"}\n')
        self.claude_before = {name for name in self.home.files() if name.startswith(".claude")}

    def install_and_use(self):
        """The run command's install, then what its tools leave in the home when used."""
        home = self.home
        home.must(["bash", INSTALL, BUILD_DIR, "--autostart"])
        statusline = home.path(".local", "bin", "tidepool-statusline")
        home.must([statusline, "--install"])
        home.must([statusline], stdin='{"session_id": "s"}')
        home.must(["/usr/bin/python3", home.path("shoalkit", "reefcount.py"), "--no-open"])

    def kept_settings_backups(self):
        return {name for name in self.home.files() if ".claude/settings.json.bak-" in name}

    def test_nothing_of_the_run_command_stays_and_the_settings_come_back(self):
        self.install_and_use()
        home = self.home
        self.assertTrue(os.path.exists(home.path(ENTRY)))
        # man finds the pages once ~/.local/bin is on PATH, as from the next login.
        man = shutil.which("man")
        if man is None:
            raise AssertionError("man is not on PATH; Debian's man-db package provides it")
        for page in ("tidepool", "tidepool-snapshot", "tidepool-statusline"):
            found = home.must([man, "-w", page], path=home.path(".local", "bin") + ":/usr/bin:/bin")
            self.assertEqual(found.stdout.strip(), home.path(".local", "share", "man", "man1",
                                                             page + ".1"))
        self.assertTrue(os.path.exists(home.path(".cache", "tidepool", "dashboard.html")))
        self.assertTrue(os.path.exists(home.path(".cache", "tidepool",
                                                 "statusline-estimate.json")))
        self.assertIn("statusLine", json.loads(home.read(".claude/settings.json")))

        result = home.must(["bash", UNINSTALL])
        self.assertEqual(home.files(), self.claude_before | self.kept_settings_backups(),
                         result.stdout)
        self.assertEqual(home.read(".claude/settings.json"), SETTINGS)
        self.assertFalse(os.path.exists(home.path("shoalkit")))
        self.assertFalse(os.path.exists(home.path(".cache", "tidepool")))

    def test_the_users_own_status_line_comes_back_as_it_was(self):
        own = '{\n  "statusLine": {"type": "command", "command": "printf mine"},\n  "model": "opus"\n}\n'
        self.home.write(".claude/settings.json", own)
        self.install_and_use()
        self.assertIn("tidepool-statusline -- ",
                      json.loads(self.home.read(".claude/settings.json"))["statusLine"]["command"])
        self.home.must(["bash", UNINSTALL])
        self.assertEqual(self.home.read(".claude/settings.json"), own)

    def test_what_is_not_the_run_commands_stays(self):
        home = self.home
        package_line = ('{"statusLine": {"type": "command", '
                        '"command": "/usr/bin/tidepool-statusline"}}\n')
        override = "[Desktop Entry]\nType=Application\nName=Tidepool\nHidden=true\n"
        home.must(["bash", INSTALL, BUILD_DIR])
        home.write(".claude/settings.json", package_line)
        home.write(ENTRY, override)
        home.write(os.path.join(".local", "bin", "other-tool"), "#!/bin/sh\n")
        # A dashboard the user changed is kept beside the new one when the install runs again.
        home.write(os.path.join("shoalkit", "reefcount.py"), "# my own dashboard\n")
        home.must(["bash", INSTALL, BUILD_DIR])
        kept = [name for name in os.listdir(home.path("shoalkit")) if ".bak-" in name]
        self.assertEqual(len(kept), 1)

        result = home.must(["bash", UNINSTALL])
        self.assertIn("holds files of yours", result.stdout)
        self.assertEqual(home.read(".claude/settings.json"), package_line)
        self.assertEqual(home.read(ENTRY), override)
        left = home.files() - self.claude_before
        self.assertEqual(left, {ENTRY, os.path.join(".local", "bin", "other-tool"),
                                os.path.join("shoalkit", kept[0])})

    def test_a_settings_file_it_cannot_edit_keeps_everything(self):
        self.install_and_use()
        home = self.home
        broken = home.read(".claude/settings.json") + "// a comment\n"
        home.write(".claude/settings.json", broken)
        before = home.files()
        result = home.run(["bash", UNINSTALL])
        self.assertEqual(result.returncode, 1)
        self.assertIn("still runs", result.stderr)
        self.assertEqual(home.files(), before)
        self.assertEqual(home.read(".claude/settings.json"), broken)

    def test_a_second_run_finds_nothing_to_do(self):
        self.install_and_use()
        self.home.must(["bash", UNINSTALL])
        after = self.home.files()
        result = self.home.must(["bash", UNINSTALL])
        self.assertIn("nothing of the run command's", result.stdout)
        self.assertEqual(self.home.files(), after)


if __name__ == "__main__":
    unittest.main()
