"""The tray title drawn as text beside the crab by vala-panel's SNTray applet on a private display.

The applet is the StatusNotifierItem host and its own watcher; the test reads the panel's pixels
(and, through tesseract, the text) before and after the rate-limit cache changes.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from session import CRAB, Session, item_name, wait_for, write_cache

TIDEPOOL = os.environ.get("TIDEPOOL", "")
INSTALL_DEPS = os.environ.get("INSTALL_DEPS", "")
SHOTS = os.environ.get("SNI_SHOTS_DIR", "")
APPLET = "/usr/lib/vala-panel/applets/libsntray.so"
PANEL_HEIGHT = 32
ITEM_PATH, ITEM_IFACE = "/StatusNotifierItem", "org.kde.StatusNotifierItem"

# One panel along the top edge, white with black 14-pixel text, holding only the SNTray applet.
PROFILE = """[core-version-1]
units=['toplevel1','sntray']

[toplevel1]
object-type='toplevel'
panel-gravity='north-left'
monitor=-1
height=%d
width=100
is-dynamic=false
icon-size=24
dock=false
strut=false
autohide=false
use-toolbar-appearance=false
use-background-color=true
background-color='rgb(255,255,255)'
use-foreground-color=true
foreground-color='rgb(0,0,0)'
use-font=true
font='DejaVu Sans 14'

[sntray]
toplevel-id='toplevel1'
plugin-type='org.valapanel.sntray'
position=0
show-ayatana-labels=true
symbolic-icons=false
""" % PANEL_HEIGHT


def xwd_to_rgb(xwd):
    """Decodes the 24- or 32-bit ZPixmap dump that xwd writes of a TrueColor root window."""
    fields = struct.unpack(">25I", xwd[:100])
    header_size, byte_order, bits_per_pixel, bytes_per_line = (fields[0], fields[7], fields[11],
                                                               fields[12])
    width, height, ncolors = fields[4], fields[5], fields[19]
    masks = fields[14:17]
    data = xwd[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    rgb = bytearray()
    for y in range(height):
        row = data[y * bytes_per_line:(y * bytes_per_line) + width * step]
        for x in range(0, width * step, step):
            pixel = int.from_bytes(row[x:x + step], order)
            rgb += bytes((pixel & mask) >> shift for mask, shift in zip(masks, shifts))
    return width, height, bytes(rgb)


def write_png(path, width, height, rgb):
    """Writes RGB rows as an 8-bit PNG file."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height,
                                                                    8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def is_text(pixel):
    """Dark enough for the panel's black text; the white ground and the crab are far lighter."""
    return max(pixel) < 100


class Strip:
    """The panel's pixels: where the crab is and how far the text beside it runs."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def columns(self, test):
        return [x for x in range(self.width)
                if any(test(self.pixel(x, y)) for y in range(self.height))]

    def crab(self):
        """(left, right) columns holding the crab's colour, or None."""
        columns = self.columns(lambda pixel: pixel == CRAB)
        return (columns[0], columns[-1]) if columns else None

    def text_beside(self, crab_right):
        """(left, right) of the run of text columns starting within a few pixels right of the
        crab, letters at most a few pixels apart; None when there is none."""
        dark = [x for x in self.columns(is_text) if x > crab_right]
        if not dark or dark[0] - crab_right > 16:
            return None
        right = dark[0]
        for x in dark[1:]:
            if x - right > 10:
                break
            right = x
        return dark[0], right

    def crop(self, left, right):
        """The columns left..right as (width, height, RGB)."""
        rows = [self.rgb[(y * self.width + left) * 3:(y * self.width + right + 1) * 3]
                for y in range(self.height)]
        return right - left + 1, self.height, b"".join(rows)


def left_out_packages():
    """The test hosts' packages that this release's archive lacks, as install-deps.sh says."""
    out = subprocess.run(["bash", INSTALL_DEPS, "--left-out"], capture_output=True, text=True,
                         timeout=60, check=True)
    return out.stdout.split()


class LabelOnScreenTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(TIDEPOOL, "TIDEPOOL names the program")
        self.assertTrue(INSTALL_DEPS, "INSTALL_DEPS names scripts/install-deps.sh")
        # Where the release has no such applet the test cannot run, and says so; where it has
        # one, a missing applet is a failure.
        if not os.path.exists(APPLET) and "vala-sntray-plugin" in left_out_packages():
            self.skipTest("vala-sntray-plugin is not in the archive of this release")
        self.assertTrue(os.path.exists(APPLET), APPLET + " comes with vala-sntray-plugin")
        self.home = tempfile.mkdtemp(prefix="tidepool-label-")
        os.makedirs(os.path.join(self.home, ".claude", "projects"))
        write_cache(self.home, 42, 7)
        self.session = Session.on_private_bus(self.home, SHOTS or None)
        self.program_log = os.path.join(self.home, "program-stderr")

    def tearDown(self):
        self.session.close()
        result = getattr(self._outcome, "result", None)
        if result and (result.failures or result.errors) and os.path.exists(self.program_log):
            with open(self.program_log, errors="replace") as log:
                sys.stderr.write(log.read()[-4000:])
        shutil.rmtree(self.home, ignore_errors=True)

    def start_panel(self):
        config = os.path.join(self.home, ".config")
        os.makedirs(os.path.join(config, "vala-panel"))
        with open(os.path.join(config, "vala-panel", "tidepool"), "w") as profile:
            profile.write(PROFILE)
        # Debian installs the applet under /usr/lib/vala-panel/applets, but libvalapanel scans
        # the multiarch folder; a GIO module folder whose cache names the applet's extension
        # point lets GIO load it when the panel asks for its applets.
        modules = os.path.join(self.home, "gio-modules")
        os.makedirs(modules)
        os.symlink(APPLET, os.path.join(modules, os.path.basename(APPLET)))
        with open(os.path.join(modules, "giomodule.cache"), "w") as cache:
            cache.write("%s: vala-panel-applet-module\n" % os.path.basename(APPLET))
        env = dict(self.session.env, XDG_CONFIG_HOME=config, GIO_EXTRA_MODULES=modules,
                   GSETTINGS_BACKEND="memory")
        self.session.start("vala-panel", ["vala-panel", "--profile", "tidepool"], env=env)

    def panel_window(self):
        out = self.session.run(["xdotool", "search", "--onlyvisible", "--name", "^ValaPanel$"])
        windows = out.stdout.split()
        return windows[0] if len(windows) == 1 else None

    def strip(self, window):
        xwd = subprocess.run(["xwd", "-id", window, "-silent", "-display", self.session.display],
                             check=True, capture_output=True, timeout=30).stdout
        return Strip(*xwd_to_rgb(xwd))

    def label(self, name):
        return self.session.get(name, ITEM_PATH, ITEM_IFACE, "XAyatanaLabel")

    def ocr_digits(self, strip, left, right, name):
        """The digits tesseract reads in the columns left..right, smoothly enlarged and framed
        in white as it reads best."""
        cropped = os.path.join(self.home, name + ".png")
        write_png(cropped, *strip.crop(left, right))
        enlarged = os.path.join(self.home, name + "-large.png")
        subprocess.run(["convert", cropped, "-resize", "400%", "-bordercolor", "white",
                        "-border", "40", enlarged], check=True, timeout=30)
        out = subprocess.run(["tesseract", enlarged, "-", "--psm", "7"], capture_output=True,
                             text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        return "".join(c for c in out.stdout if c.isdigit())

    def drawn_label(self, window, shot, wider_than=None):
        """Waits until the crab and, beside it, text wider than `wider_than` pixels (the crab's
        own width unless given) are on the panel; returns the strip, the crab's columns and the
        text's columns."""
        def drawn():
            strip = self.strip(window)
            crab = strip.crab()
            text = crab and strip.text_beside(crab[1])
            if not text:
                return None
            least = crab[1] - crab[0] + 1 if wider_than is None else wider_than
            return (strip, crab, text) if text[1] - text[0] + 1 > least else None
        found = wait_for("the crab and a label wider than %s beside it"
                         % ("the crab" if wider_than is None else "%d pixels" % wider_than), drawn)
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            strip = found[0]
            write_png(os.path.join(SHOTS, shot + ".png"), strip.width, strip.height, strip.rgb)
        return found

    def test_the_title_is_drawn_beside_the_crab_and_follows_the_cache(self):
        self.start_panel()
        wait_for("the applet's watcher",
                 lambda: "org.kde.StatusNotifierWatcher" in self.session.names())
        window = wait_for("the panel window", self.panel_window)
        with open(self.program_log, "w") as log:
            program = self.session.start("tidepool", [TIDEPOOL], stderr=log)
        name = item_name(program.pid, 1)
        wait_for("the title 42%·7% as the label", lambda: self.label(name) == "(<'42%·7%'>,)\n")

        strip, crab, text = self.drawn_label(window, "label-42-7")
        text_width = text[1] - text[0] + 1
        self.assertLessEqual(crab[1], 40, "the crab starts the panel")
        self.assertLessEqual(text[1], 200, "the label is one short run of text")
        self.assertEqual(self.ocr_digits(strip, text[0], text[1], "ocr-42-7"), "427")

        # The cache is read again when the panel opens; close it before looking again.
        write_cache(self.home, 100, 100)
        self.session.call(name, ITEM_PATH, ITEM_IFACE + ".Activate", "0", "0")
        wait_for("the title 100%·100% as the label",
                 lambda: self.label(name) == "(<'100%·100%'>,)\n")
        self.session.call(name, ITEM_PATH, ITEM_IFACE + ".Activate", "0", "0")
        wait_for("the panel popover to close",
                 lambda: not self.session.run(["xdotool", "search", "--onlyvisible", "--pid",
                                               str(program.pid)]).stdout.split())

        after, crab_after, text_after = self.drawn_label(window, "label-100-100",
                                                         wider_than=text_width + 10)
        # Frames and glyphs differ by a pixel or so at their edges; the places stay.
        self.assertLessEqual(abs(crab_after[0] - crab[0]), 2, (crab, crab_after))
        self.assertLessEqual(abs(text_after[0] - text[0]), 3, (text, text_after))
        left, right = text[0], text_after[1]
        self.assertNotEqual(strip.crop(left, right), after.crop(left, right))
        self.assertEqual(self.ocr_digits(after, text_after[0], text_after[1], "ocr-100-100"),
                         "100100")
        self.assertIsNone(program.poll())
        with open(self.program_log, errors="replace") as log:
            self.assertNotRegex(log.read(), "Sanitizer|runtime error")


if __name__ == "__main__":
    unittest.main()
