"""The test command's tiers, with stand-ins for cmake, ctest and the Debian 13 run: every tier
runs whichever failed before it, the summary names each outcome, the command fails if any tier
did, and the Debian 13 root is made beside the tiers before its own."""

import os
import subprocess
import unittest

from script_sandbox import ScriptSandbox, write_executable
TIERS = ("release", "sanitize", "fuzz")

# Each stand-in logs its arguments and fails where the test asked, by build folder.
STAND_IN = """#!/bin/bash
echo "$(basename "$0") $*" >> "$STAND_IN_LOG"
case "$(basename "$0")" in
    cmake) [ "$1" = --build ] && [ "$2" = "$FAIL_BUILD" ] && exit 3 ;;
    ctest)
        if [ "$2" = "$FAIL_CTEST" ]; then
            mkdir -p "$2/Testing/Temporary"
            echo "7:gui_case" > "$2/Testing/Temporary/LastTestsFailed.log"
            printf '%s\n' "7/9 Testing: gui_case" "Output:" "----" "the bar was not drawn" \
                "<end of output>" "8/9 Testing: other_case" "Output:" "----" "other's words" \
                "<end of output>" > "$2/Testing/Temporary/LastTest.log"
            exit 8
        fi ;;
    dpkg-query) printf 'install ok installed' ;;
esac
exit 0
"""

# The Debian 13 run: with --prepare it waits, with a bound, until the release tier's build has
# started, which it does only if it runs beside that tier, and ends as the test asked.
TRIXIE_STAND_IN = """#!/bin/bash
echo "test-on-trixie $*" >> "$STAND_IN_LOG"
[ "$1" = --prepare ] || exit 0
echo "making the root"
for _ in $(seq 600); do
    grep -q '^cmake --build build/release ' "$STAND_IN_LOG" && break
    sleep 0.05
done
echo "test-on-trixie prepared" >> "$STAND_IN_LOG"
exit "$PREPARE_STATUS"
"""


class Tiers(unittest.TestCase):
    def setUp(self):
        sandbox = ScriptSandbox(self, "tidepool-tiers-",
                                ("test.sh", "configure.sh", "install-deps.sh"), STAND_IN,
                                ("cmake", "ctest", "dpkg-query"))
        self.root, self.log = sandbox.root, sandbox.log
        self.env = {**sandbox.env, "FAIL_BUILD": "", "FAIL_CTEST": "", "PREPARE_STATUS": "0"}
        self.test_command = sandbox.script("test.sh")
        write_executable(sandbox.script("test-on-trixie.sh"), TRIXIE_STAND_IN)

    def run_tiers(self, **failures):
        result = subprocess.run(["bash", self.test_command], env={**self.env, **failures},
                                capture_output=True, text=True, timeout=60)
        with open(self.log) as log:
            return result, log.read().splitlines()

    def test_a_failing_tier_hides_no_other_tiers_result(self):
        cases = [
            ({}, ()),
            ({"FAIL_BUILD": "build/release"}, ("release",)),
            ({"FAIL_CTEST": "build/sanitize"}, ("sanitize",)),
            ({"FAIL_CTEST": "build/fuzz"}, ("fuzz",)),
            ({"FAIL_BUILD": "build/release", "FAIL_CTEST": "build/fuzz"}, ("release", "fuzz")),
        ]
        for failures, failing in cases:
            with self.subTest(failures=failures):
                if os.path.exists(self.log):
                    os.remove(self.log)
                result, calls = self.run_tiers(**failures)
                self.assertEqual(result.returncode, 1 if failing else 0, result.stdout)
                summary = result.stdout[result.stdout.index("test: summary"):]
                for tier in TIERS:
                    outcome = "FAILED" if tier in failing else "passed"
                    self.assertIn(f"test:   {tier}: {outcome}", summary)
                    # Each tier's tests ran, except where its own build failed first.
                    ran = any(call.startswith(f"ctest --test-dir build/{tier} ")
                              for call in calls)
                    self.assertEqual(ran, failures.get("FAIL_BUILD") != f"build/{tier}", tier)

    def test_the_summary_ends_with_the_output_of_the_tests_that_failed_in_this_run(self):
        # An earlier run's list in a folder whose build fails now is not shown.
        stale = os.path.join(self.root, "checkout", "build", "release", "Testing", "Temporary")
        os.makedirs(stale)
        with open(os.path.join(stale, "LastTestsFailed.log"), "w") as old_list:
            old_list.write("3:stale_case\n")
        os.utime(os.path.join(stale, "LastTestsFailed.log"), (1, 1))
        result, _ = self.run_tiers(FAIL_BUILD="build/release", FAIL_CTEST="build/sanitize")
        summary = result.stdout[result.stdout.index("test: summary"):]
        self.assertIn("test:   failed in build/sanitize: gui_case\n"
                      "test:     the bar was not drawn\n", summary)
        self.assertNotIn("other's words", summary)
        self.assertNotIn("stale_case", summary)

    def test_named_tiers_run_alone_and_an_unknown_one_is_a_usage_error(self):
        result, calls = self.run_tiers_named("core-sanitize")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        configures = [call for call in calls if call.startswith("cmake -S ")]
        self.assertEqual(len(configures), 1, calls)
        # The Qt-free core under the sanitizers, and no other tier's folder.
        for option in ("-B build/core-sanitize", "-DTIDEPOOL_WITH_QT=OFF",
                       "-DTIDEPOOL_SANITIZE=ON", "-DTIDEPOOL_TESTS=ON"):
            self.assertIn(option, configures[0])
        self.assertEqual([call.split()[2] for call in calls if call.startswith("ctest ")],
                         ["build/core-sanitize"])
        self.assertIn("test:   core-sanitize: passed", result.stdout)

        result = subprocess.run(["bash", self.test_command, "releas"], env=self.env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage: test.sh", result.stderr)

    def test_the_debian_13_root_is_made_beside_the_tiers_before_it(self):
        prepared = ["test-on-trixie --prepare", "test-on-trixie prepared"]
        run = "test-on-trixie release core-sanitize"
        for tiers, status, calls_expected in (
                (("release", "trixie"), "0", prepared + [run]),
                (("release", "trixie"), "1", prepared + [run]),
                (("trixie",), "0", [run])):
            with self.subTest(tiers=tiers, status=status):
                result, calls = self.run_tiers_named(*tiers, PREPARE_STATUS=status)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual([call for call in calls if call.startswith("test-on-trixie")],
                                 calls_expected)
                self.assertIn("test:   trixie: passed", result.stdout)
                if len(tiers) == 1:
                    continue
                # Made while the release tier built, and its output shown in the trixie tier.
                release_build = next(call for call in calls
                                     if call.startswith("cmake --build build/release"))
                self.assertLess(calls.index(release_build), calls.index("test-on-trixie prepared"))
                output = result.stdout
                start = output.index("test: tier trixie: starting")
                self.assertLess(start, output.index("making the root"))
                self.assertLess(output.index("making the root"),
                                output.index("test: tier trixie: passed"))
                self.assertEqual("making the Debian 13 root beforehand failed" in output,
                                 status != "0")

    def run_tiers_named(self, *tiers, **env):
        if os.path.exists(self.log):
            os.remove(self.log)
        result = subprocess.run(["bash", self.test_command, *tiers], env={**self.env, **env},
                                capture_output=True, text=True, timeout=60)
        with open(self.log) as log:
            return result, log.read().splitlines()


if __name__ == "__main__":
    unittest.main()
