#!/usr/bin/python3
"""Acceptance of Quarl4Kandros over the relay services and the cloud service.

For one connection mode of the table below it makes a private set of XDG folders with the
program's settings and module registry, starts the simulated module behind the simulated relay
(and the simulated cloud service), then runs the real program in an X server (Xvfb) and a D-Bus
session of its own and drives it through the accessibility bus: the command line connects, the whole
configuration is read (its progress window seen), the channels page shows the fixture's channel
name, the program disconnects and is closed. Over the cloud service the device list is fetched as
well. The program must end with 0 and log "Done.", show no error box, and no secret of the run may
reach a log or a file the program wrote, and nothing is logged as an error.

    relay_modes.py --mode {yux,vornmon,api,cloud} --bin BUILD/bin --share BUILD/share

Exit code 0 when the mode passed; the reason of a failure is on standard error.
"""

import argparse
import base64
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import acceptance_support as support  # noqa: E402

MODULE_PASSWORD = "Rl4#kq9Z"
PASSWORD_KEY = "aT5#vQ8nLm2Wx7Rc"  # Secrets.ini [Keys] PasswordKey of the run (not the built-in one)
CLOUD_USER = "installer"
CLOUD_COMPANY = "Acme Kft"
CLOUD_PASSWORD = "Cl0ud;pw\"7"
CLOUD_SESSION = "SESSION-acc-51d2e8"
# The relay services' values of the site: none is a built-in default, so a program that ignored its
# settings would not get through.
RELAY_KEYS = {
    "YuxHandshakeKey": "0F1E2D3C4B5A69788796A5B4C3D2E1F0",
    "YuxHandshakeByte": "5A",
    "YuxHandshakeBytes": "C0FFEE11",
    "YuxCheckRule": "SUM",
    "YuxCheckStart": "2B",
    "YuxTestReportBytes": "D4E5F6",
    "YuxChallengeOrder": "310524",
    "VORNMonCrcStart": "A55A",
    "VORNMonTagConstant": "1122334455AA77",
    "VORNMonKeyConstant": "99887766554433221100FFEEDDCC",
    "ApiRelayLoginLiteral": "R7x",
}
YUX_MODULE = "1030A5"  # group code 103, relay identifier 0A5
MODULE_MAC = "02:11:22:33:44:55"
KANDROS_ID = "7F3E21"  # the program's own YUX identifier the cloud service hands out
# The first IP channel's name in tests/e2e/whole-module.txt.
FIXTURE_CHANNEL_NAME = "Központ – ő ű 中心"
# A second device of the account, which the device list adds to the registry.
LISTED_MAC_DEVICE = "02A1B2C3D4E5F6"

# mode: the command line's CM, the relay in front of the simulated module, the registry's server.
MODES = {
    "yux": {"cm": "YUX", "relay": ["--yux-relay", YUX_MODULE], "server": "relay-yux"},
    "vornmon": {"cm": "VORNMon", "relay": ["--vornmon-relay"], "server": "relay-vornmon"},
    "api": {"cm": "VornApi", "relay": ["--api-relay", MODULE_MAC], "server": "api"},
    "cloud": {"cm": "YUX", "relay": ["--yux-relay", YUX_MODULE], "server": "cloud"},
}
CLOUD_PATHS = {
    "login": "/api/auth/login",
    "logout": "/api/auth/logout",
    "devices": "/api/devices/getDeviceList",
    "identifier": "/api/kandros/getKandrosIdentifier",
}
STEPS = ["connected", "progress window seen", "read", "fixture value shown", "disconnected",
         "window closed", "PROGRAM EXIT 0"]
CLOUD_STEPS = ["device list fetched"]
# Each answer of the module comes this late, so that the read's progress window stays up long enough
# to be seen through the accessibility bus.
ANSWER_DELAY_MS = 40
RUN_WAIT = 150.0  # the whole drive, within ctest's limit


def listed_mac():
    """The listed device's MAC address as the registry keeps it."""
    return ":".join(LISTED_MAC_DEVICE[i:i + 2] for i in range(2, 14, 2))


def cloud_routes(relay_port):
    def answer(body):
        return {"status": 200, "body": body}

    return {
        CLOUD_PATHS["login"]: answer({"successful": True, "errorMessage": None, "sessionId": CLOUD_SESSION}),
        CLOUD_PATHS["logout"]: answer({"successful": True, "errorMessage": None}),
        CLOUD_PATHS["devices"]: answer({"successful": True, "errorMessage": None, "hash": "h1", "devices": [
            {"id": "01000000" + YUX_MODULE, "deviceType": "QUARL4"},
            {"id": LISTED_MAC_DEVICE, "deviceType": "QUARL4 PRO"},
        ]}),
        CLOUD_PATHS["identifier"]: answer({"successful": True, "errorMessage": None, "kandrosId": KANDROS_ID,
                                           "serverHostName": "127.0.0.1", "serverPort": relay_port}),
    }


class Run:
    """One mode's run: folders, peers, settings, registry; the drive; the checks."""

    def __init__(self, options):
        self.options = options
        self.mode = MODES[options.mode]
        self.children = []
        self.folders = support.Folders(options.share)
        self.stored_password = support.encrypt_password(MODULE_PASSWORD, PASSWORD_KEY)
        self.stored_cloud_password = support.encrypt_password(CLOUD_PASSWORD, PASSWORD_KEY)
        self.cloud = None
        self.server = None
        self.screen = None

    def close(self):
        for child in reversed(self.children):
            child.stop()
        self.folders.close()

    def prepare(self):
        folders = self.folders
        support.write_settings(os.path.join(folders.common_data, "Secrets.ini"), {"Keys": {"PasswordKey": PASSWORD_KEY}})
        common = os.path.join(folders.common_appdata, "Quarl4Kandros.common")
        support.write_settings(common, {"Connection": RELAY_KEYS})
        # Debug lines in clear, so that a secret in them would be seen.
        support.write_settings(os.path.join(folders.common_appdata, "Quarl4Kandros.local"),
                               {"Debug": {"Logging": 1, "Expert.Mode": 1}})
        module = support.SimModule(os.path.join(self.options.bin, "sim_module"), self.options.image, MODULE_PASSWORD,
                                   self.mode["relay"] + ["--relay-keys", common], delay_ms=ANSWER_DELAY_MS)
        self.children.append(module)
        self.module = module
        registry = support.Registry(folders)
        self.registry = registry
        kind = self.mode["server"]
        if kind == "relay-yux" or kind == "relay-vornmon":
            protocol = 1 if kind == "relay-yux" else 0
            self.server = registry.add_server("Relay " + self.options.mode, registry.SERVER_TYPE_RELAY,
                                              "SERVER_CONFIG_VORNMON",
                                              {"PROTOCOL": protocol, "ADDRESS": "127.0.0.1",
                                               "PORT": module.relay_port, "PASSWORD": ""})
            identifier, mac = (YUX_MODULE, None) if protocol == 1 else (MODULE_MAC, MODULE_MAC)
        elif kind == "api":
            self.server = registry.add_server("API relay", registry.SERVER_TYPE_API, "SERVER_CONFIG_CLOUD",
                                              {"ADDRESS": "127.0.0.1", "PORT": module.relay_port})
            identifier, mac = MODULE_MAC, MODULE_MAC
        else:
            pki = support.TestPki(folders.root)
            self.cloud = support.CloudService(os.path.join(SOURCE, "tests", "sim"), folders.root, pki,
                                              cloud_routes(module.relay_port))
            self.children.append(self.cloud)
            support.write_settings(common, {"Cloud": {"CaFile": pki.ca}})
            self.server = registry.add_server("Felho", registry.SERVER_TYPE_QORNEXT, "SERVER_CONFIG_QORNEXT",
                                              {"ADDRESS": "127.0.0.1", "PORT": self.cloud.port,
                                               "COMPANY": CLOUD_COMPANY, "USER_NAME": CLOUD_USER,
                                               "USER_PASSWORD": self.stored_cloud_password, "PROTOCOL": 1,
                                               "PASSWORD": ""})
            identifier, mac = YUX_MODULE, None
        self.module_uid = registry.add_module("Acceptance module", self.server, identifier, mac, self.stored_password,
                                              protocol=1 if self.options.mode == "cloud" else None)

    def drive(self):
        """The program under Xvfb and dbus-run-session, driven by this script's --drive part;
        its output."""
        argument = "".join(f"{key}|{base64.b64encode(value.encode()).decode()};"
                           for key, value in (("CM", self.mode["cm"]), ("UID", self.module_uid)))
        screen = support.XServer()
        self.screen = screen
        self.children.append(screen)
        command = ["dbus-run-session", "--", "/usr/bin/python3",
                   os.path.abspath(__file__), "--drive", "--mode", self.options.mode,
                   "--program", os.path.join(self.options.bin, "Quarl4Kandros"), "--argument", argument,
                   "--registry", self.registry.file_name]
        for key, value in self.folders.program_environment().items():
            command += ["--env", f"{key}={value}"]
        # The session keeps the system's folders (the accessibility bus needs them); the program gets
        # the run's folders through the driver.
        environment = dict(os.environ)
        environment.pop("QT_QPA_PLATFORM", None)
        environment.pop("XDG_DATA_DIRS", None)
        environment["XDG_RUNTIME_DIR"] = self.folders.session_runtime
        environment["DISPLAY"] = screen.display
        environment.pop("WAYLAND_DISPLAY", None)
        return self.session(command, environment)

    def session(self, command, environment):
        session = support.Child(command, env=environment, stderr=subprocess.STDOUT)
        self.children.append(session)
        session.process.stdin.close()
        output = []
        start = time.monotonic()
        deadline = start + RUN_WAIT
        try:
            while True:
                line = session.read_line(timeout=max(1.0, deadline - time.monotonic()))
                if not line[:2].isdigit():  # the program's own log lines go to its log
                    print(f"[{time.monotonic() - start:5.1f}] {line}", flush=True)
                output.append(line)
        except support.AcceptanceError:
            pass
        try:
            session.process.wait(timeout=max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            session.stop()
            raise support.AcceptanceError("the drive did not end in time:\n" + "\n".join(output[-40:]))
        return session.process.returncode, output

    def check(self, code, output):
        failures = []
        steps = STEPS + (CLOUD_STEPS if self.cloud else [])
        for step in steps:
            if not any(step in line for line in output):
                failures.append(f"step not seen: {step}")
        if code != 0:
            failures.append(f"the drive ended with {code}")
        if self.screen is not None and self.screen.state():
            failures.append(self.screen.state())
        text = support.log_text(self.folders)
        if not support.application_event("Done.").search(text):
            failures.append('"Done." is not logged')
        digest = support.md5_digest(MODULE_PASSWORD)
        secrets = [MODULE_PASSWORD, digest, digest.upper(), self.stored_password, self.stored_cloud_password,
                   CLOUD_PASSWORD, CLOUD_SESSION, PASSWORD_KEY] + \
            [RELAY_KEYS[key] for key in ("YuxHandshakeKey", "YuxHandshakeBytes", "VORNMonTagConstant",
                                         "VORNMonKeyConstant")]
        for secret in secrets:
            if secret in text:
                failures.append(f"a secret in the log: {secret}")
        # Nor in any file the program wrote in the user's folders (the registry keeps cipher text).
        for path, secret in support.files_holding(self.folders.home, [MODULE_PASSWORD, digest, digest.upper(),
                                                                      CLOUD_PASSWORD, CLOUD_SESSION]):
            failures.append(f"a secret in {path}: {secret}")
        if self.cloud:
            paths = self.cloud.paths()
            for name in ("login", "identifier", "devices", "logout"):
                if CLOUD_PATHS[name] not in paths:
                    failures.append(f"the cloud service got no {CLOUD_PATHS[name]} request: {paths}")
            macs = [row[1] for row in self.registry.modules(self.server)]
            listed = listed_mac()
            if listed not in macs:
                failures.append(f"the listed device {listed} is not in the registry: {macs}")
        # The scenario goes without a fault: nothing is logged as an error (warnings are shown).
        for line in text.splitlines():
            if " | Error  | " in line:
                failures.append("logged: " + line.strip())
            elif " | Warnin | " in line:
                print("logged: " + line.strip(), flush=True)
        if failures:
            tail = text[-6000:]
            raise support.AcceptanceError("\n".join(failures) + "\nprogram log (end):\n" + tail)


def outer(options):
    run = Run(options)
    try:
        run.prepare()
        code, output = run.drive()
        run.check(code, output)
    finally:
        run.close()
    print(f"{options.mode}: passed", flush=True)


# ---- The drive, inside the X server and the D-Bus session ----

def inner(options):
    import relay_drive
    return relay_drive.main(options, FIXTURE_CHANNEL_NAME, listed_mac())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True, choices=sorted(MODES))
    parser.add_argument("--bin")
    parser.add_argument("--share")
    parser.add_argument("--image", default=os.path.join(SOURCE, "tests", "e2e", "whole-module.txt"))
    parser.add_argument("--drive", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("--argument")
    parser.add_argument("--registry")
    parser.add_argument("--env", action="append", default=[])
    options = parser.parse_args()
    if options.drive:
        return inner(options)
    try:
        outer(options)
    except support.AcceptanceError as error:
        print(f"{options.mode}: FAILED\n{error}", file=sys.stderr, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
