"""A temporary folder for running a command of scripts/ against stand-ins: copies of the named
scripts in checkout/scripts, executables in bin/ (first on PATH) that all run one script, and the
log that the stand-ins write to."""

import os
import shutil
import tempfile

SOURCE_DIR = os.environ["TIDEPOOL_SOURCE_DIR"]


def write_executable(path, text):
    with open(path, "w") as out:
        out.write(text)
    os.chmod(path, 0o755)


class ScriptSandbox:
    def __init__(self, test, prefix, scripts, stand_in, stand_in_names):
        self.root = tempfile.mkdtemp(prefix=prefix)
        test.addCleanup(shutil.rmtree, self.root)
        self.scripts = os.path.join(self.root, "checkout", "scripts")
        os.makedirs(self.scripts)
        for script in scripts:
            shutil.copy(os.path.join(SOURCE_DIR, "scripts", script), self.scripts)
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        for name in stand_in_names:
            write_executable(os.path.join(self.bin, name), stand_in)
        self.log = os.path.join(self.root, "log")
        self.env = {"PATH": self.bin + ":/usr/bin:/bin", "HOME": self.root,
                    "STAND_IN_LOG": self.log}

    def script(self, name):
        return os.path.join(self.scripts, name)
