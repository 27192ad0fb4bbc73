"""Shared pieces of the Mobrix acceptance script.

A script runs in two stages: started from a shell or by ctest it makes a temporary folder, starts
itself again inside an X server and a D-Bus session of its own (Xvfb through xvfb_session.py, dbus-run-session) with a
bounded time, and removes the folder afterwards; inside, it starts the programs, each with its own
HOME and XDG folders (the user's data and a copy of the build's all-users data folder), and drives
them through the accessibility bus. The generic accessibility helpers (waits, finding controls,
clicks) come from the Quarl4Kandros driver in tests/ui/driver.
"""

import configparser
import datetime
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile

from acceptance_support import stop  # noqa: F401 (the wizard scripts stop their program through this module)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "ui", "driver"))

# A screen large enough for every window: there is no window manager to fit them.
SCREEN = "-screen 0 1600x1200x24"


def log(text):
    print(text, flush=True)


def run_in_session(script, arguments, timeout):
    """Starts script again with --inner ROOT in an X server and a D-Bus session of its own; its exit
    code, or 1 when it does not end within timeout seconds (then everything it started is killed)."""
    for tool in ("Xvfb", "dbus-run-session"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing (scripts/deps installs it)", file=sys.stderr)
            return 1
    root = tempfile.mkdtemp(prefix="acceptance-")
    try:
        runtime = os.path.join(root, "runtime")
        os.mkdir(runtime, 0o700)
        environment = dict(os.environ)
        for key in ("QT_QPA_PLATFORM", "XDG_DATA_DIRS", "KANDROS_PROGRAM_DIR"):
            environment.pop(key, None)
        environment["XDG_RUNTIME_DIR"] = runtime
        command = ["/usr/bin/python3", os.path.join(HERE, "xvfb_session.py"), "-s", SCREEN, "dbus-run-session", "--", "/usr/bin/python3", script,
                   "--inner", root] + arguments
        # A session of its own, so that a run that hangs is ended whole.
        process = subprocess.Popen(command, env=environment, start_new_session=True)
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            print(f"the run did not end within {timeout} s", file=sys.stderr, flush=True)
            return 1
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
    finally:
        shutil.rmtree(root, ignore_errors=True)


class Folders:
    """The folders of one user: HOME with its XDG data folder, and an all-users data folder copied
    from the build's."""

    def __init__(self, root, name, build):
        self.root = os.path.join(root, name)
        self.home = os.path.join(self.root, "home")
        self.data = os.path.join(self.home, ".local", "share")
        self.share = os.path.join(self.root, "share")
        os.makedirs(self.data)
        shutil.copytree(os.path.join(build, "share"), self.share)

    def environment(self):
        environment = dict(os.environ)
        environment.update({
            "HOME": self.home,
            "XDG_DATA_HOME": self.data,
            "XDG_DATA_DIRS": self.share,
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        })
        environment.pop("KANDROS_PROGRAM_DIR", None)
        return environment

    def registry(self):
        return os.path.join(self.data, "VORN", "Common", "ModuleManager.mm3")

    def logs(self, product):
        return os.path.join(self.data, "VORN", product, "Logs")

    def daily_log(self, product, suffix):
        return os.path.join(self.logs(product), datetime.date.today().strftime("%Y%m%d") + suffix)


def log_lines(path):
    """The lines of a program log (UTF-8, CR LF, a byte-order mark at every flush)."""
    with open(path, "rb") as f:
        data = f.read().replace(b"\xef\xbb\xbf", b"")
    return [line for line in data.decode("utf-8").split("\r\n") if line]


def error_lines(lines):
    return [line for line in lines if line[12:22] == " | Error  |"]


def read_ini(path):
    """A settings or language file, read by Python's own INI parser (keys keep their case)."""
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    with open(path, encoding="utf-8-sig") as f:
        parser.read_file(f)
    return parser


def read_texts(path):
    """The [Constants] of a language file."""
    return dict(read_ini(path)["Constants"])


def query(registry, sql):
    """The rows of one query on a registry file, opened read-only by SQLite itself."""
    connection = sqlite3.connect(f"file:{registry}?mode=ro", uri=True)
    try:
        return connection.execute(sql).fetchall()
    finally:
        connection.close()


def nodes(root, role):
    """The accessibles below root with this role name, in the order of the tree."""
    import drive_quarl4kandros as drive
    return drive.matches(root, role, None)


def windows(app):
    """The top-level windows of an application on the bus: (role name, name, accessible)."""
    found = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None:
            found.append((window.getRoleName(), window.name, window))
    return found
