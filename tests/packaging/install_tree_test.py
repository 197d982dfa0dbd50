"""What `cmake --install` and the Debian package put down for the desktop.

The build tree is named by TIDEPOOL_BUILD_DIR; installs go to temporary folders only.
"""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("TIDEPOOL_BUILD_DIR", "")
LABEL = "com.reefcount.menubar.kelp"
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
PROGRAMS = ["bin/tidepool", "bin/tidepool-snapshot", "bin/tidepool-statusline"]
MANUAL_PAGES = ["share/man/man1/%s.1.gz" % name
                for name in ("tidepool", "tidepool-snapshot", "tidepool-statusline")]
DOCUMENTS = ["share/doc/tidepool/copyright", "share/doc/tidepool/changelog.gz"]
DESKTOP = "share/applications/%s.desktop" % LABEL
AUTOSTART = "etc/xdg/autostart/%s.desktop" % LABEL
UNIT = "lib/systemd/user/%s.service" % LABEL
ICONS = ["share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, LABEL) for n in ICON_SIZES]
DASHBOARD = "share/tidepool/reefcount.py"
DASHBOARD_PACKAGE = ["share/tidepool/tidepool_dashboard/%s.py" % name
                     for name in ("__init__", "cache_folder", "charts", "page", "snapshot_tool")]


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    return struct.unpack(">II", head[16:24])


def entry_values(path):
    values = {}
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                values[key] = value
    return values


class InstallTreeTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(BUILD, "TIDEPOOL_BUILD_DIR names the build tree")
        self.work = tempfile.mkdtemp(prefix="tidepool-install-")
        self.prefix = os.path.join(self.work, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", self.prefix], check=True,
                       capture_output=True, timeout=120)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_every_file_is_installed(self):
        for relative in (PROGRAMS + [DESKTOP, AUTOSTART, UNIT, DASHBOARD] + ICONS
                         + DASHBOARD_PACKAGE + MANUAL_PAGES + DOCUMENTS):
            self.assertTrue(os.path.isfile(self.path(relative)), relative)
        for relative in PROGRAMS + [DASHBOARD]:
            self.assertTrue(os.access(self.path(relative), os.X_OK), relative)
        self.assertEqual([name for _, _, names in os.walk(self.path("share/tidepool"))
                          for name in names if not name.endswith(".py")], [])

    def test_installed_dashboard_finds_the_installed_snapshot_tool(self):
        home = os.path.join(self.work, "home")
        empty = os.path.join(self.work, "empty-bin")
        os.makedirs(empty)
        os.makedirs(os.path.join(home, ".claude", "projects"))
        env = {"HOME": home, "PATH": empty, "TZ": "UTC0"}
        result = subprocess.run(["/usr/bin/python3", self.path(DASHBOARD), "--no-open"],
                                env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        page = os.path.join(home, ".cache", "tidepool", "dashboard.html")
        self.assertEqual(result.stdout.strip(), page)
        with open(page, encoding="utf-8") as html:
            self.assertIn('id="no-data"', html.read())
        for size, relative in zip(ICON_SIZES, ICONS):
            self.assertEqual(png_size(self.path(relative)), (size, size), relative)

    def test_entries_validate_and_start_the_unit_or_the_installed_program(self):
        for relative in (DESKTOP, AUTOSTART):
            result = subprocess.run(["desktop-file-validate", self.path(relative)],
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""), relative)
            values = entry_values(self.path(relative))
            self.assertEqual(values["Type"], "Application")
            self.assertEqual(values["Icon"], LABEL)
            self.assertIn("systemctl --user start %s.service" % LABEL, values["Exec"])
            self.assertIn("|| exec %s" % self.path("bin/tidepool"), values["Exec"])
        self.assertEqual(entry_values(self.path(AUTOSTART))["NoDisplay"], "true")

    def test_unit_restarts_on_failure_and_runs_the_installed_program(self):
        values = entry_values(self.path(UNIT))
        self.assertEqual(values["ExecStart"], self.path("bin/tidepool"))
        self.assertEqual(values["Restart"], "on-failure")
        self.assertEqual(values["WantedBy"], "graphical-session.target")

    def test_unit_passes_systemd_analyze_verify(self):
        self.assertIsNotNone(shutil.which("systemd-analyze"),
                             "systemd-analyze is not installed (Debian's systemd package)")
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)

        def verify(unit):
            return subprocess.run(["systemd-analyze", "--user", "verify", unit], env=env,
                                  capture_output=True, text=True, timeout=60)
        # A unit with faults first, so a tool that checks nothing here cannot pass the real one.
        broken = os.path.join(self.work, LABEL + ".service")
        with open(self.path(UNIT)) as good, open(broken, "w") as bad:
            bad.write(re.sub(r"ExecStart=.*", "ExecStart=/nonexistent/tidepool", good.read()))
        control = verify(broken)
        if "Failed to initialize manager" in control.stderr:
            self.skipTest("systemd-analyze cannot run a user manager here: "
                          + control.stderr.strip().splitlines()[-1])
        self.assertNotEqual(control.returncode, 0, control.stderr)
        result = verify(self.path(UNIT))
        self.assertEqual((result.returncode, result.stderr), (0, ""))


class DebianPackageTest(unittest.TestCase):
    """One package built for all of its checks."""

    @classmethod
    def setUpClass(cls):
        assert BUILD, "TIDEPOOL_BUILD_DIR names the build tree"
        cls.work = tempfile.mkdtemp(prefix="tidepool-deb-")
        subprocess.run(["cpack", "-G", "DEB", "--config",
                        os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.work],
                       check=True, capture_output=True, timeout=600)
        packages = [name for name in os.listdir(cls.work) if name.endswith(".deb")]
        assert len(packages) == 1, packages
        cls.deb = os.path.join(cls.work, packages[0])
        cls.tree = os.path.join(cls.work, "tree")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.tree], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], check=True,
                              capture_output=True, text=True, timeout=60).stdout.strip()

    def test_package_holds_the_installed_files_under_usr_and_etc(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], check=True, capture_output=True,
                                 text=True, timeout=60).stdout
        files = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
        for relative in (PROGRAMS + [DESKTOP, UNIT, DASHBOARD] + ICONS + DASHBOARD_PACKAGE
                         + MANUAL_PAGES + DOCUMENTS):
            self.assertIn("/usr/" + relative, files)
        self.assertIn("/" + AUTOSTART, files)
        self.assertEqual(self.field("Package"), "tidepool")
        self.assertEqual(entry_values(os.path.join(self.tree, "usr", UNIT))["ExecStart"],
                         "/usr/bin/tidepool")
        autostart = entry_values(os.path.join(self.tree, AUTOSTART))
        self.assertIn("|| exec /usr/bin/tidepool", autostart["Exec"])
        # The entry is a conffile that outlives a removal; it must then start nothing.
        self.assertEqual(autostart["TryExec"], "/usr/bin/tidepool")

    def test_depends_on_its_libraries_a_cjk_font_and_python(self):
        depends = [item.strip() for item in self.field("Depends").split(",")]
        self.assertIn("fonts-ipafont-gothic | fonts-noto-cjk", depends)
        self.assertIn("python3", depends)
        self.assertTrue(any(item.startswith("libqt6dbus6") for item in depends), depends)

    def test_lintian_reports_no_error_and_no_warning(self):
        lintian = shutil.which("lintian")
        self.assertIsNotNone(lintian, "lintian is not installed (bash scripts/install-deps.sh --tests)")
        result = subprocess.run([lintian, "--fail-on", "error,warning", self.deb],
                                capture_output=True, text=True, timeout=300)
        tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual((result.returncode, tags), (0, []), result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
