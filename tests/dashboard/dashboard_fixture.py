"""Temporary homes with transcript trees, and runs of reefcount.py against them."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

from transcript_text import stamp

SOURCE_DIR = os.environ.get("TIDEPOOL_SOURCE_DIR",
                            os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
SNAPSHOT = os.environ.get("TIDEPOOL_SNAPSHOT_BINARY", "")
BUILD_DIR = os.environ.get("TIDEPOOL_BUILD_DIR", "")
SCRIPT = os.path.join(SOURCE_DIR, "dashboard", "reefcount.py")


def assistant_line(instant, model, input_tokens=10, output_tokens=20, cache_creation=30):
    return json.dumps({
        "parentUuid": None, "type": "assistant", "timestamp": stamp(instant),
        "message": {"model": model, "role": "assistant",
                    "usage": {"input_tokens": input_tokens, "output_tokens": output_tokens,
                              "cache_creation_input_tokens": cache_creation,
                              "cache_read_input_tokens": 5000}}})


def modelless_line(instant):
    return json.dumps({"type": "assistant", "timestamp": stamp(instant),
                       "message": {"role": "assistant", "content": []}})


def user_line(instant):
    return json.dumps({"type": "user", "timestamp": stamp(instant),
                       "message": {"role": "user", "usage": {"input_tokens": 999}}})


class TempHome:
    """A home folder for one test, removed afterwards."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tidepool-dashboard-test-")

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def transcript(self, relative, lines):
        """Writes lines to ~/.claude/projects/<relative>."""
        target = self.path(".claude", "projects", relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        return target

    def files(self):
        """Every file below the home, relative to it."""
        found = set()
        for folder, _, names in os.walk(self.root):
            for name in names:
                found.add(os.path.relpath(os.path.join(folder, name), self.root))
        return found


def environment(home, **overrides):
    """A child environment that points everything at `home` and at the built tool; an
    override of None removes the variable."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("XDG_CACHE_HOME", "TIDEPOOL_SNAPSHOT", "TZ", "CLAUDE_CONFIG_DIR")}
    env["HOME"] = home.root
    env["TZ"] = "UTC0"
    env["TIDEPOOL_SNAPSHOT"] = SNAPSHOT
    env.update(overrides)
    return {key: value for key, value in env.items() if value is not None}


def run_dashboard(env, *arguments):
    """Runs reefcount.py --no-open; returns (status, stdout, stderr)."""
    result = subprocess.run([sys.executable, SCRIPT, "--no-open", *arguments], env=env,
                            capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout, result.stderr


def run_history(env, *arguments):
    """The parsed output of tidepool-snapshot --history."""
    result = subprocess.run([SNAPSHOT, "--history", *arguments], env=env, capture_output=True,
                            text=True, timeout=120, check=True)
    return json.loads(result.stdout), result.stderr
