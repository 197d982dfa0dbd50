"""The package path on a system that lacks packages, with stand-ins for apt-get, sudo, dpkg-query,
cmake and cpack that record what is asked: everything that building the package needs is
installed first, apt-get runs non-interactively through sudo too, and the build goes on to the
package and installs it."""

import os
import subprocess
import unittest

from script_sandbox import ScriptSandbox

# Each stand-in logs one line: its name, what apt-get saw of DEBIAN_FRONTEND, and its arguments.
STAND_IN = r"""#!/bin/bash
name=$(basename "$0")
case "$name" in
    id) [ "$1" = -u ] && { echo "$STAND_IN_UID"; exit 0; }; exec /usr/bin/id "$@" ;;
    dpkg-query)
        # Installed is every package but those in STAND_IN_MISSING (all when it is "*").
        package=${!#}
        case " $STAND_IN_MISSING " in *" $package "*|" * ") exit 1 ;; esac
        printf 'install ok installed'; exit 0 ;;
esac
echo "$name frontend=${DEBIAN_FRONTEND-unset} $*" >> "$STAND_IN_LOG"
case "$name" in
    # Like sudo's env_reset: the command gets a fresh environment.
    sudo) exec env -i PATH="$PATH" STAND_IN_LOG="$STAND_IN_LOG" "$@" ;;
    cpack)
        while [ $# -gt 0 ]; do [ "$1" = -B ] && out=$2; shift; done
        mkdir -p "$out" && touch "$out/tidepool_0.1.0_amd64.deb" ;;
esac
exit 0
"""
STAND_INS = ("id", "dpkg-query", "sudo", "apt-get", "cmake", "cpack")


class PackagePath(unittest.TestCase):
    def setUp(self):
        sandbox = ScriptSandbox(self, "tidepool-package-path-",
                                ("install-package.sh", "configure.sh", "install-deps.sh"),
                                STAND_IN, STAND_INS)
        self.root, self.log, self.env = sandbox.root, sandbox.log, sandbox.env
        self.command = sandbox.script("install-package.sh")

    def install(self, uid, missing):
        if os.path.exists(self.log):
            os.remove(self.log)
        result = subprocess.run(["bash", self.command],
                                env={**self.env, "STAND_IN_UID": uid, "STAND_IN_MISSING": missing},
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(self.log) as log:
            return [line.split() for line in log]

    def test_the_package_path_installs_what_it_needs_and_then_the_package(self):
        cases = [
            # user id, packages missing, packages apt-get must be asked for at least
            ("0", "*", {"file", "dpkg-dev", "cmake", "qt6-base-dev", "libsimdjson-dev"}),
            ("1000", "*", {"file", "dpkg-dev", "cmake", "qt6-base-dev", "libsimdjson-dev"}),
            ("1000", "file", {"file"}),
        ]
        for uid, missing, wanted in cases:
            with self.subTest(uid=uid, missing=missing):
                calls = self.install(uid, missing)
                names = [call[0] for call in calls]
                installs = [i for i, call in enumerate(calls)
                            if call[0] == "apt-get" and "install" in call]
                self.assertEqual(len(installs), 2, calls)
                deps, package = (calls[i] for i in installs)
                asked = {word for word in deps[3:] if not word.startswith("-") and "::" not in word}
                self.assertLessEqual(wanted, asked)
                if missing != "*":
                    self.assertEqual(asked, wanted)
                self.assertEqual(package[-1], "./build/package/tidepool_0.1.0_amd64.deb")
                # What the build needs comes before the build, and the package after it.
                self.assertLess(installs[0], names.index("cmake"))
                self.assertLess(names.index("cpack"), installs[1])
                # No debconf question or complaint: apt-get runs non-interactively, through
                # sudo only when not root.
                for i in installs:
                    self.assertEqual(calls[i][1], "frontend=noninteractive")
                    self.assertEqual(names[i - 1] == "sudo", uid != "0", calls[i - 1])
                self.assertEqual("sudo" in names, uid != "0")


if __name__ == "__main__":
    unittest.main()
