"""The run command on a terminal, with stand-ins for the build and the install into the home: the
autostart question comes before the build, and the answer reaches the install."""

import os
import select
import subprocess
import time
import unittest

from script_sandbox import ScriptSandbox, write_executable
PROMPT = b"Start Tidepool at each login"

# cmake and the home install log their arguments; dpkg-query finds every package installed.
STAND_IN = """#!/bin/bash
case "$(basename "$0")" in
    dpkg-query) printf 'install ok installed' ;;
    *) echo "$(basename "$0") $*" >> "$STAND_IN_LOG" ;;
esac
"""


class RunCommand(unittest.TestCase):
    def setUp(self):
        sandbox = ScriptSandbox(self, "tidepool-run-",
                                ("run.sh", "configure.sh", "install-deps.sh"), STAND_IN,
                                ("cmake", "dpkg-query"))
        write_executable(sandbox.script("install-home.sh"), STAND_IN)
        self.root, self.log = sandbox.root, sandbox.log
        self.command = sandbox.script("run.sh")
        home = os.path.join(self.root, "home")
        os.makedirs(home)
        # No graphical session: the run command installs and ends without starting Tidepool.
        self.env = {**sandbox.env, "HOME": home}

    def logged(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return log.read().splitlines()

    def test_the_autostart_question_comes_before_the_build(self):
        for answer, flags in ((b"y\n", " --autostart"), (b"\n", "")):
            with self.subTest(answer=answer):
                if os.path.exists(self.log):
                    os.remove(self.log)
                terminal, user_side = os.openpty()
                self.addCleanup(os.close, terminal)
                child = subprocess.Popen(["bash", self.command], env=self.env, stdin=user_side,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                os.close(user_side)
                asked = b""
                deadline = time.monotonic() + 60
                while PROMPT not in asked and time.monotonic() < deadline:
                    ready, _, _ = select.select([child.stderr], [], [], 1)
                    if ready:
                        chunk = os.read(child.stderr.fileno(), 4096)
                        if not chunk:
                            break
                        asked += chunk
                self.assertIn(PROMPT, asked)
                self.assertEqual(self.logged(), [], "built before asking")
                os.write(terminal, answer)
                _, rest = child.communicate(timeout=60)
                self.assertEqual(child.returncode, 0, (asked + rest).decode())
                calls = self.logged()
                self.assertTrue(calls[0].startswith("cmake -S "), calls)
                self.assertEqual(calls[-1], "install-home.sh build/release" + flags)


if __name__ == "__main__":
    unittest.main()
