"""The crab's rest on a real Wayland compositor: sway (through its x11 backend) or KWin, nested
in an Xvfb with XWayland, status-notifier-watcher as the tray and the stand-in screen saver under
another name counting the crab's frames (tests/shell/screen_saver_stand_in.cpp), and tidepool
with `[crab] rest_after=1` started with the compositor's WAYLAND_DISPLAY and DISPLAY (and, on
sway, SWAYSOCK), all as the user nobody (sway refuses root). With no input the frames must stop
once the compositor's idle notifier has told a minute without input (within 10 s more, the
crab's longest wait between looks), and pointer motion on the outer display must start them
again. Not part of the test command: it waits over a minute on the compositor's own timer.

    sudo PYTHONPATH=tests/support python3 tests/desktops/wayland_crab_rest.py \\
        --tidepool build/release/src/shell/tidepool \\
        --frame-counter build/release/tests/shell/screen_saver_stand_in [--compositor kwin]

Prints one JSON object (the idle notifiers the compositor offers, seconds from the item's
registration to the rest, frames in the three seconds after input) and exits 1 when the crab
did not rest or did not move again.
"""

import argparse
import json
import os
import re
import shutil
import socket
import struct
import sys
import tempfile
import time

from session import wait_for, write_fixture_home
from wayland_stand_in import split_messages
from wayland_hosts import SCREEN, Desktop, read_env, xwayland_of

COUNTER = "test.FrameCounter"
NOTIFIERS = ("ext_idle_notifier_v1", "org_kde_kwin_idle")
# The compositor's notification after a minute without input, and the crab's look at it at most
# 10 s on.
REST_BOUND = 60 + 10 + 20


def copy_executable(program, folder, name, desktop):
    target = os.path.join(folder, name)
    shutil.copy(program, target)
    os.chown(target, desktop.uid, desktop.gid)
    return target


def start_sway(desktop):
    d = desktop
    envfile = os.path.join(d.runtime, "session-env")
    config = os.path.join(d.user_dir("config"), "sway")
    with open(config, "w") as out:
        out.write("output * resolution %dx%d\n" % SCREEN)
        out.write("xwayland enable\n")
        out.write("exec sh -c 'env > %s.part && mv %s.part %s'\n" % (envfile, envfile, envfile))
    env = dict(d.env, DISPLAY=d.outer["DISPLAY"], WLR_BACKENDS="x11", WLR_RENDERER="pixman",
               WLR_X11_OUTPUTS="1")
    d.start("sway", ["sway", "-c", config], env=env)
    session = wait_for("sway's session environment", lambda: read_env(envfile), 30)
    d.env.update({k: session[k] for k in ("WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK")},
                 XAUTHORITY=session.get("XAUTHORITY", ""), XDG_CURRENT_DESKTOP="sway")


def start_kwin(desktop):
    d = desktop
    kwin = os.path.join(d.workdir, "kwin_wayland")
    shutil.copy("/usr/bin/kwin_wayland", kwin)
    env = dict(d.env, DISPLAY=d.outer["DISPLAY"], XDG_SESSION_TYPE="wayland")
    compositor = d.start("kwin", [kwin, "--xwayland", "--socket", "wayland-kwin", "--width",
                                  str(SCREEN[0]), "--height", str(SCREEN[1]),
                                  "--no-lockscreen", "--no-global-shortcuts"], env=env)
    inner = wait_for("KWin's Xwayland", lambda: xwayland_of(d, compositor.pid), 120)
    d.env.update(inner, WAYLAND_DISPLAY="wayland-kwin", XDG_CURRENT_DESKTOP="KDE")


def idle_notifiers(path):
    """The idle notifiers among the globals the compositor at `path` lists, with their
    versions: wl_display.get_registry and a sync, read up to the sync's answer."""
    offered = {}
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
        client.settimeout(10)
        client.connect(path)
        client.sendall(struct.pack("=III", 1, 12 << 16 | 1, 2) +
                       struct.pack("=III", 1, 12 << 16 | 0, 3))
        unread = b""
        while True:
            chunk = client.recv(4096)
            if not chunk:
                return offered
            messages, unread = split_messages(unread + chunk)
            for object_id, opcode, body in messages:
                if object_id == 3:
                    return offered
                if object_id == 2 and opcode == 0:
                    (length,) = struct.unpack_from("=I", body, 4)
                    interface = body[8:8 + length - 1].decode()
                    (version,) = struct.unpack_from("=I", body, 8 + (length + 3) // 4 * 4)
                    if interface in NOTIFIERS:
                        offered[interface] = version


def write_home(desktop):
    home = desktop.home
    write_fixture_home(home, 60, 10)
    folder = os.path.join(home, ".config", "tidepool")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "tidepool.conf"), "w") as conf:
        conf.write("[crab]\nrest_after=1\n")
    for root, dirs, files in os.walk(home):
        for path in [root] + [os.path.join(root, name) for name in dirs + files]:
            os.chown(path, desktop.uid, desktop.gid)


def run(args, workdir):
    d = Desktop(args.compositor + "-crab-rest", workdir, workdir)
    try:
        d.start_xvfb()
        d.start_bus()
        {"sway": start_sway, "kwin": start_kwin}[args.compositor](d)
        display = d.env["WAYLAND_DISPLAY"]
        notifiers = idle_notifiers(display if display.startswith("/") else
                                   os.path.join(d.runtime, display))
        d.start_watcher()
        d.start(COUNTER, [copy_executable(args.frame_counter, workdir, "frame-counter", d),
                          COUNTER, "/FrameCounter"])
        wait_for("the frame counter", lambda: COUNTER in d.names())
        write_home(d)
        d.env["HOME"] = d.home
        program = copy_executable(args.tidepool, workdir, "tidepool", d)
        process, _ = d.start_item(program, os.path.join(workdir, "tidepool.log"))
        started = time.monotonic()

        def frames():
            out = d.call(COUNTER, "/Control", "test.ScreenSaver.Control.Frames")
            return int(re.search(r"uint32 (\d+)", out).group(1))

        def stopped():
            before = frames()
            time.sleep(1.0)
            return frames() == before

        result = {"compositor": args.compositor, "idleNotifiers": notifiers,
                  "moving": frames() > 0}
        try:
            wait_for("the crab at rest", stopped, REST_BOUND)
            result["restAfterSeconds"] = round(time.monotonic() - started, 1)
        except AssertionError:
            result["restAfterSeconds"] = None
        # Input: the pointer moves over sway's window on the outer display.
        for step in range(5):
            d.run(["xdotool", "mousemove", str(200 + 30 * step), str(300 + 20 * step)],
                  env=d.outer)
        before = frames()
        time.sleep(3.0)
        result["framesAfterInput"] = frames() - before
        result["running"] = process.poll() is None
        return result
    finally:
        d.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tidepool", required=True)
    parser.add_argument("--frame-counter", required=True)
    parser.add_argument("--compositor", choices=("sway", "kwin"), default="sway")
    args = parser.parse_args()
    for tool in (args.compositor + ("_wayland" if args.compositor == "kwin" else ""), "Xvfb", "dbus-daemon", "status-notifier-watcher", "xdotool", "gdbus"):
        if not shutil.which(tool):
            sys.exit("wayland_crab_rest.py: %s is needed" % tool)
    workdir = tempfile.mkdtemp(prefix="tidepool-crab-rest-")
    os.chmod(workdir, 0o755)
    try:
        result = run(args, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print(json.dumps(result), flush=True)
    rested = result["restAfterSeconds"] is not None and result["moving"]
    return 0 if rested and result["framesAfterInput"] >= 3 and result["running"] else 1


if __name__ == "__main__":
    sys.exit(main())
