"""The test command's configure steps: each tier configures and holds tests, also in a release
folder that the run command configured first, as a user who runs both from one checkout does."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ["TIDEPOOL_SOURCE_DIR"]
CONFIGURE = os.path.join(SOURCE_DIR, "scripts", "configure.sh")


def configure(step, build_dir):
    result = subprocess.run(["bash", "-c", 'source "$0" && "$1" "$2"', CONFIGURE, step, build_dir],
                            capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(step + " failed:\n" + result.stdout + result.stderr)


def listed_tests(build_dir):
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "-N"], capture_output=True,
                             text=True, timeout=60, check=True).stdout
    return int(re.search(r"Total Tests: (\d+)", listing).group(1))


class TestCommandTiers(unittest.TestCase):
    def setUp(self):
        self.build_dir = tempfile.mkdtemp(prefix="tidepool-configure-")
        self.addCleanup(shutil.rmtree, self.build_dir)

    def test_a_release_folder_of_the_run_command_gets_its_tests_back(self):
        configure("configure_release_for_running", self.build_dir)
        self.assertEqual(listed_tests(self.build_dir), 0)
        # A tier without tests fails rather than passing with nothing run.
        empty = subprocess.run(["ctest", "--test-dir", self.build_dir, "--no-tests=error"],
                               capture_output=True, text=True, timeout=60)
        self.assertNotEqual(empty.returncode, 0)

        configure("configure_release_for_tests", self.build_dir)
        self.assertGreater(listed_tests(self.build_dir), 0)
        with open(os.path.join(self.build_dir, "CMakeCache.txt")) as cache:
            options = dict(re.findall(r"^(TIDEPOOL_\w+):BOOL=(\w+)$", cache.read(), re.M))
        self.assertEqual(options["TIDEPOOL_TESTS"], "ON")
        self.assertEqual(options["TIDEPOOL_BENCH"], "ON")

    def test_every_other_tier_configures_and_holds_tests(self):
        # Each tier's own options (no tests in the fuzz build, a sanitizer build) must still
        # give a folder that configures and registers its tests.
        for step in ("configure_sanitize_for_tests", "configure_fuzz_for_tests"):
            with self.subTest(step=step):
                build_dir = os.path.join(self.build_dir, step)
                configure(step, build_dir)
                self.assertGreater(listed_tests(build_dir), 0)


if __name__ == "__main__":
    unittest.main()
