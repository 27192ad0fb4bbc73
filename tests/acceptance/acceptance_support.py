"""What the acceptance scripts share: a private set of XDG folders with a copy of the build's
all-users data, the program's settings files, the module registry, the simulated module and cloud
service as child processes, and the checks of the program's logs.

Written with Python's standard library and the openssl program only, apart from the program it
checks.
"""

import base64
import configparser
import fcntl
import hashlib
import json
import os
import re
import select
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid

PRODUCT_FOLDER = "Quarl4 v2"
START_WAIT = 30.0


class AcceptanceError(Exception):
    pass


class Folders:
    """HOME, XDG_DATA_HOME, XDG_DATA_DIRS (a copy of the build's share folder) and XDG_RUNTIME_DIR
    under one temporary folder, removed by close()."""

    def __init__(self, share):
        self.root = tempfile.mkdtemp(prefix="kandros-acceptance-")
        self.home = os.path.join(self.root, "home")
        self.share = os.path.join(self.root, "share")
        self.runtime = os.path.join(self.root, "runtime")
        self.session_runtime = os.path.join(self.root, "session-runtime")
        shutil.copytree(share, self.share)
        os.makedirs(self.home)
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.session_runtime, 0o700)

    @property
    def user_data(self):
        return os.path.join(self.home, ".local", "share")

    @property
    def appdata(self):
        return os.path.join(self.user_data, "VORN", PRODUCT_FOLDER)

    @property
    def common_appdata(self):
        return os.path.join(self.share, "VORN", PRODUCT_FOLDER)

    @property
    def common_data(self):
        return os.path.join(self.share, "VORN", "Common")

    @property
    def logs(self):
        return os.path.join(self.appdata, "Logs")

    def program_environment(self):
        """The program's own variables (the driver passes them on)."""
        return {
            "HOME": self.home,
            "XDG_DATA_HOME": self.user_data,
            "XDG_DATA_DIRS": self.share,
            "XDG_RUNTIME_DIR": self.runtime,
            "LC_ALL": "C",
        }

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def write_settings(file_name, values):
    """Sets {section: {key: value}} in an INI settings file, keeping what else it holds."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    if os.path.exists(file_name):
        parser.read(file_name, encoding="utf-8")
    for section, items in values.items():
        if not parser.has_section(section):
            parser.add_section(section)
        for key, value in items.items():
            parser.set(section, key, str(value))
    os.makedirs(os.path.dirname(file_name), exist_ok=True)
    with open(file_name, "w", encoding="utf-8") as file:
        parser.write(file, space_around_delimiters=False)


def encrypt_password(password, key):
    """A stored password as the registry keeps it: AES-128-CBC with a zero IV over the UTF-8 text
    padded with zero bytes to whole blocks, in Base64 (made by the openssl program)."""
    data = password.encode("utf-8")
    data += b"\0" * (-len(data) % 16)
    result = subprocess.run(
        ["openssl", "enc", "-aes-128-cbc", "-nopad", "-K", key.encode("latin-1").hex(), "-iv", "00" * 16],
        input=data, capture_output=True, check=True)
    return base64.b64encode(result.stdout).decode("ascii")


def md5_digest(password):
    return hashlib.md5(password.encode("latin-1")).hexdigest()


def new_identifier():
    return uuid.uuid4().hex[:10].upper()


class Registry:
    """The user's working copy of the module registry, seeded from the shipped one and brought to
    the current schema (the program finds nothing left to do)."""

    SERVER_TYPE_RELAY = "45B0413608"  # YUX and VORNMon relay receivers
    SERVER_TYPE_API = "FCBEFB21ED"
    SERVER_TYPE_QORNEXT = "5CEBAF651F"
    MODULE_TYPE_QUARL4 = "C65D5A2948"

    def __init__(self, folders):
        folder = os.path.join(folders.user_data, "VORN", "Common")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        self.file_name = os.path.join(folder, "ModuleManager.mm3")
        shutil.copyfile(os.path.join(folders.common_data, "ModuleManager.mm3"), self.file_name)
        os.chmod(self.file_name, 0o600)
        with self.open() as db:
            for column, kind in (("ICCID2", "VARCHAR2(20)"), ("PHONE_NUMER2", "VARCHAR2(30)"),
                                 ("MAC_IDENTIFIER", "VARCHAR2(50)"), ("PROTOCOL", "INTEGER")):
                if column not in [row[1] for row in db.execute("PRAGMA table_info(MODULE)")]:
                    db.execute(f"ALTER TABLE MODULE ADD COLUMN {column} {kind}")
            db.execute("CREATE TABLE IF NOT EXISTS SERVER_CONFIG_QORNEXT(UID VARCHAR2(10) PRIMARY KEY, "
                       "ADDRESS VARCHAR2(60), PORT INTEGER, COMPANY VARCHAR2(60), USER_NAME VARCHAR2(60), "
                       "USER_PASSWORD VARCHAR2(60), PROTOCOL INTEGER, PASSWORD VARCHAR(50))")
            db.execute("INSERT OR IGNORE INTO SERVER_TYPE(UID, NAME) VALUES (?, 'QOR.Next')",
                       (self.SERVER_TYPE_QORNEXT,))
            db.execute("CREATE TABLE IF NOT EXISTS FUNCTIONS (FUNCTION VARCHAR2(30))")
            for marker in ("BINORCOM", "QOR.NEXT", "MAC.ADDRESS"):
                if db.execute("SELECT 1 FROM FUNCTIONS WHERE FUNCTION = ?", (marker,)).fetchone() is None:
                    db.execute("INSERT INTO FUNCTIONS(FUNCTION) VALUES (?)", (marker,))

    def open(self):
        return sqlite3.connect(self.file_name)

    def add_server(self, name, server_type, config_table, config):
        """A server with its configuration row; its UID."""
        server, config_uid = new_identifier(), new_identifier()
        with self.open() as db:
            columns = ", ".join(["UID"] + list(config))
            marks = ", ".join("?" * (len(config) + 1))
            db.execute(f"INSERT INTO {config_table}({columns}) VALUES ({marks})", [config_uid] + list(config.values()))
            db.execute("INSERT INTO SERVER(UID, NAME, UID_SERVER_TYPE, BUILT_IN, UID_SERVER_CONFIG) "
                       "VALUES (?, ?, ?, 0, ?)", (server, name, server_type, config_uid))
        return server

    def add_module(self, name, server, identifier, mac, stored_password, protocol=None):
        module = new_identifier()
        with self.open() as db:
            db.execute("INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER, MAC_IDENTIFIER, "
                       "PASSWORD, PROTOCOL) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       (module, name, self.MODULE_TYPE_QUARL4, server, identifier, mac, stored_password, protocol))
        return module

    def modules(self, server):
        """(IDENTIFIER, MAC_IDENTIFIER, PROTOCOL) of the server's modules."""
        with self.open() as db:
            return db.execute("SELECT IDENTIFIER, MAC_IDENTIFIER, PROTOCOL FROM MODULE WHERE UID_SERVER = ? "
                              "ORDER BY IDENTIFIER", (server,)).fetchall()


class Child:
    """A child process in a process group of its own, whose output lines are read as they come."""

    def __init__(self, command, **options):
        self.command = command
        self.pending = b""
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        start_new_session=True, **options)

    def read_line(self, timeout=START_WAIT):
        """The next line of its output; raises when none comes in time or the output ends."""
        deadline = time.monotonic() + timeout
        descriptor = self.process.stdout.fileno()
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([descriptor], [], [], left)[0]:
                raise AcceptanceError(f"no output from {self.command[0]} within {timeout:.0f} s")
            data = os.read(descriptor, 4096)
            if not data:
                raise AcceptanceError(f"the output of {self.command[0]} ended")
            self.pending += data
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode("utf-8", "replace").strip()

    def stop(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=10)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            if stream:
                stream.close()


class SimModule(Child):
    """sim_module with its configuration image, the super admin password and, with relay options, a
    relay in front of it; port is its UDP port, relay_port the relay's."""

    def __init__(self, program, image, password, relay_options=(), delay_ms=0):
        super().__init__([program, "--image", image, "--super-admin-password", password,
                          "--delay", str(delay_ms)] + list(relay_options))
        self.port = self._number("PORT")
        self.relay_port = self._number("RELAY") if relay_options else None

    def _number(self, word):
        line = self.read_line()
        if not line.startswith(word + " "):
            raise AcceptanceError(f"sim_module said '{line}', not {word}")
        return int(line.split()[1])


class XServer:
    """Xvfb on a free display, with a screen large enough for the whole main window; display is
    ":<n>". The display is chosen here, not by the server: a server that picks its own display takes
    no lock file, so the next one to start sees the display as free and removes its socket file. Here
    every server gets an explicit display whose lock file and socket are both absent, and Xvfb takes
    the lock file itself; the choices and starts of the runs are taken one at a time (a lock of the
    machine's), so runs started together never pick the same display.

    The server is ready when it writes its display number to the pipe given with -displayfd, which it
    does once its screen and keyboard are set up. Its socket file appears well before that, and a
    server that fails while setting up (a keymap it cannot compile, say) removes it again, so the
    socket alone does not say a client can connect. Such a server is reported and the next display
    is tried; what a server printed is kept for the run's report (output()).

    The server runs with -noreset: by default an X server resets itself when its last client leaves,
    and a client that connects during the reset (the program, just after the accessibility bus's
    launcher has looked at the display and gone) is dropped before its setup is answered, so the
    program ends with "could not connect to display"."""

    # One lock for the whole machine, whatever TMPDIR a run has.
    LOCK = "/tmp/.kandros-acceptance-xvfb.lock"
    FIRST_DISPLAY = 20
    LAST_DISPLAY = 400
    ATTEMPTS = 3

    def __init__(self, screen="1600x1200x24", own_session=True):
        self.process = None
        self.display = None
        self._output = None
        with open(self.LOCK, "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            self._start(screen, own_session)

    @staticmethod
    def _abstract_sockets():
        """The names of the listening sockets in the abstract namespace: an X server listens there
        too, and that namespace belongs to the network, so a server of another container that shares
        it holds a display that leaves no file in this /tmp."""
        try:
            with open("/proc/net/unix", encoding="utf-8", errors="replace") as table:
                return {line.split()[-1] for line in table if line.rstrip().endswith(tuple("0123456789"))
                        and "@/tmp/.X11-unix/X" in line}
        except OSError:
            return set()

    @staticmethod
    def _taken(number, abstract=frozenset()):
        return (os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}")
                or f"@/tmp/.X11-unix/X{number}" in abstract)

    def _start(self, screen, own_session):
        failures = []
        abstract = self._abstract_sockets()
        for number in range(self.FIRST_DISPLAY, self.LAST_DISPLAY):
            if self._taken(number, abstract):
                continue
            if self._start_on(number, screen, own_session):
                self.display = f":{number}"
                return
            if not self._taken(number, self._abstract_sockets()) and "already" not in self.output():
                # It failed on its own, not because another server took the display meanwhile.
                failures.append(f"Xvfb on :{number} ended with {self.process.returncode} while starting: "
                                + self.output())
                print(failures[-1], file=sys.stderr, flush=True)
                if len(failures) == self.ATTEMPTS:
                    raise AcceptanceError("\n".join(failures))
        raise AcceptanceError("no free X display")

    def _start_on(self, number, screen, own_session):
        """Starts Xvfb on the display; True once it is ready, False when it ended first."""
        if self._output is not None:
            self._output.close()
        self._output = tempfile.TemporaryFile()
        ready_read, ready_write = os.pipe()
        try:
            self.process = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", screen, "-nolisten", "tcp",
                                             "-noreset", "-displayfd", str(ready_write)],
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=self._output, pass_fds=(ready_write,),
                                            start_new_session=own_session)
            os.close(ready_write)
            ready_write = None
            said = b""
            deadline = time.monotonic() + START_WAIT
            while b"\n" not in said:
                left = deadline - time.monotonic()
                if left <= 0:
                    self.stop()
                    raise AcceptanceError(f"Xvfb on :{number} was not ready in {START_WAIT:.0f} s: "
                                          + self.output())
                readable, _, _ = select.select([ready_read], [], [], left)
                if readable:
                    part = os.read(ready_read, 64)
                    if not part:  # the server ended, or closed the pipe without saying it is ready
                        break
                    said += part
            if b"\n" in said and self.process.poll() is None:
                return True
            self.stop()
            return False
        finally:
            os.close(ready_read)
            if ready_write is not None:
                os.close(ready_write)

    def output(self):
        """What the server printed (the end of it), for a report."""
        if self._output is None:
            return ""
        self._output.seek(0)
        text = self._output.read().decode("utf-8", "replace").strip()
        return text[-3000:] if text else "(nothing printed)"

    def state(self):
        """None while the server runs; else a line on how it ended and what it printed."""
        if self.process is None or self.process.poll() is None:
            return None
        return f"the X server on {self.display} ended with {self.process.returncode}: {self.output()}"

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class TestPki:
    """A CA and a server certificate for 127.0.0.1 from it, made by openssl in folder."""

    def __init__(self, folder):
        self.ca = os.path.join(folder, "ca.pem")
        self.cert = os.path.join(folder, "server.pem")
        self.key = os.path.join(folder, "server.key")
        ca_key = os.path.join(folder, "ca.key")
        curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2"]
        self._openssl(["req", "-x509"] + curve + ["-keyout", ca_key, "-out", self.ca, "-subj", "/CN=Acceptance CA",
                                                  "-addext", "basicConstraints=critical,CA:TRUE",
                                                  "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
        self._openssl(["req", "-x509"] + curve + ["-keyout", self.key, "-out", self.cert, "-subj", "/CN=server",
                                                  "-CA", self.ca, "-CAkey", ca_key,
                                                  "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                                                  "-addext", "basicConstraints=CA:FALSE",
                                                  "-addext", "extendedKeyUsage=serverAuth",
                                                  "-addext", "keyUsage=digitalSignature"])

    @staticmethod
    def _openssl(arguments):
        result = subprocess.run(["openssl"] + arguments, capture_output=True, text=True)
        if result.returncode != 0:
            raise AcceptanceError("openssl " + " ".join(arguments) + ": " + result.stderr)


class CloudService(Child):
    """tests/sim/SimQorNextServer.py answering routes ({path: answer}); port is its HTTPS port."""

    def __init__(self, script_folder, folder, pki, routes):
        self.script = os.path.join(folder, "cloud-routes.json")
        self.request_log = os.path.join(folder, "cloud-requests.log")
        with open(self.script, "w", encoding="utf-8") as file:
            json.dump({"routes": routes}, file)
        super().__init__(["/usr/bin/python3", os.path.join(script_folder, "SimQorNextServer.py"), "--cert", pki.cert,
                          "--key", pki.key, "--script", self.script, "--log", self.request_log])
        words = self.read_line().split()
        if len(words) != 3 or words[0] != "PORT":
            raise AcceptanceError("the cloud service did not say its ports: " + " ".join(words))
        self.port = int(words[1])

    def paths(self):
        """The paths of the requests received, in order."""
        if not os.path.exists(self.request_log):
            return []
        with open(self.request_log, encoding="utf-8") as file:
            return [json.loads(line).get("path") for line in file if line.strip()]


def log_text(folders):
    """Every log file of the program, without the byte-order marks of its flushes."""
    text = ""
    if os.path.isdir(folders.logs):
        for name in sorted(os.listdir(folders.logs)):
            with open(os.path.join(folders.logs, name), "rb") as file:
                text += file.read().replace(b"\xef\xbb\xbf", b"").decode("utf-8", "replace") + "\n"
    return text


def application_event(text):
    """The log line an event of the sender "Application" writes."""
    return re.compile(r"^\d\d:\d\d:\d\d:\d\d\d \| Event  \| " + re.escape("Application".ljust(45)) + r" \| "
                      + re.escape(text) + r"\r?$", re.MULTILINE)


def files_holding(folder, secrets):
    """(file, secret) for every file below folder that holds one of the secrets."""
    found = []
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            try:
                with open(path, "rb") as file:
                    data = file.read()
            except OSError:
                continue
            found.extend((path, secret) for secret in secrets if secret and secret.encode("utf-8") in data)
    return found


def stop(process, timeout):
    """SIGTERM, as closing the window; the exit code, or None when the program had to be killed."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


def end_program(process, timeout, errors):
    """Stops the program as closing its window does; a program that had to be killed or ended with
    an error is reported in errors."""
    code = stop(process, timeout)
    if code is None:
        errors.append("the program did not end on SIGTERM")
    elif code != 0:
        errors.append(f"the program ended with {code}")


def wait_until(what, condition, timeout):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AcceptanceError(f"timed out waiting for {what}")
        time.sleep(0.1)
