"""install-deps.sh --tests on releases that differ, with stand-ins for sudo, dpkg-query,
apt-cache, apt-get and clang: the sanitizers' runtime follows the clang version, and a tray host that the
archive lacks is left out with one line saying so, and named by --left-out."""

import os
import subprocess
import unittest

from script_sandbox import SOURCE_DIR, ScriptSandbox

# Installed is every package but those in STAND_IN_MISSING; the archive offers every package but
# those in STAND_IN_LACKING, and its clang package depends on clang-$STAND_IN_ARCHIVE_CLANG.
STAND_IN = r"""#!/bin/bash
name=$(basename "$0")
package=${!#}
case "$name" in
    sudo) exec "$@" ;;
    dpkg-query)
        case " $STAND_IN_MISSING " in *" $package "*) exit 1 ;; esac
        printf 'install ok installed'; exit 0 ;;
    clang) [ "$1" = -dumpversion ] && echo "$STAND_IN_INSTALLED_CLANG.1.7"; exit 0 ;;
    apt-cache)
        case "$1" in
            madison) echo " $package | 1.0 | http://mirror/debian release/main amd64 Packages" ;;
            policy)
                case " $STAND_IN_LACKING " in *" $package "*) exit 0 ;; esac
                printf '%s:\n  Installed: (none)\n  Candidate: 1.0\n' "$package" ;;
            show) echo "Depends: clang-$STAND_IN_ARCHIVE_CLANG (>= 1)" ;;
        esac
        exit 0 ;;
    apt-get) echo "apt-get $*" >> "$STAND_IN_LOG"; exit 0 ;;
esac
exit 0
"""
STAND_INS = ("sudo", "dpkg-query", "clang", "apt-cache", "apt-get")


class InstallDeps(unittest.TestCase):
    def setUp(self):
        sandbox = ScriptSandbox(self, "tidepool-install-deps-", (), STAND_IN, STAND_INS)
        self.root, self.log, self.env = sandbox.root, sandbox.log, sandbox.env

    def install_deps(self, mode, **release):
        if os.path.exists(self.log):
            os.remove(self.log)
        result = subprocess.run(["bash", os.path.join(SOURCE_DIR, "scripts", "install-deps.sh"),
                                 mode], env={**self.env, **release},
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        installs = []
        if os.path.exists(self.log):
            with open(self.log) as log:
                installs = [line.split() for line in log if " install " in line]
        asked = {word for call in installs for word in call[2:] if not word.startswith("-")
                 and "::" not in word and "=" not in word}
        return result.stdout, asked

    def test_package_names_follow_what_the_release_offers(self):
        host = "vala-panel vala-sntray-plugin"
        cases = [
            # (missing, lacking, installed clang, archive clang), asked for, asked for not
            ((host + " clang libclang-rt-14-dev", "", "14", "14"),
             {"libclang-rt-14-dev", "vala-panel", "vala-sntray-plugin"}, set()),
            # The runtime of the clang that is there, whatever the archive offers now.
            (("libclang-rt-14-dev", "", "14", "19"), {"libclang-rt-14-dev"}, set()),
            (("clang libclang-rt-19-dev " + host, "vala-sntray-plugin", "0", "19"),
             {"clang", "libclang-rt-19-dev"}, {"vala-panel", "vala-sntray-plugin"}),
            # Installed, the host stays whatever the archive says.
            (("git", "vala-sntray-plugin", "14", "14"), {"git"}, {"vala-sntray-plugin"}),
        ]
        for (missing, lacking, installed_clang, archive_clang), wanted, unwanted in cases:
            with self.subTest(missing=missing, lacking=lacking):
                release = {"STAND_IN_MISSING": missing, "STAND_IN_LACKING": lacking,
                           "STAND_IN_INSTALLED_CLANG": installed_clang,
                           "STAND_IN_ARCHIVE_CLANG": archive_clang}
                out, asked = self.install_deps("--tests", **release)
                self.assertLessEqual(wanted, asked)
                self.assertEqual(asked & unwanted, set())
                left_out = [line for line in out.splitlines() if "left out" in line]
                left, _ = self.install_deps("--left-out", **release)
                if lacking and "vala-sntray-plugin" in missing:
                    self.assertEqual(len(left_out), 1, out)
                    self.assertIn("vala-sntray-plugin", left_out[0])
                    self.assertEqual(left.split(), ["vala-sntray-plugin"])
                else:
                    self.assertEqual(left_out, [], out)
                    self.assertEqual(left, "")


if __name__ == "__main__":
    unittest.main()
