#!/usr/bin/python3
"""Acceptance run of Quarl4Kandros over UDP, as an installer meets the program.

The simulated module (sim_module) answers on UDP loopback; the registry holds it under the built-in
direct-connection network. Quarl4Kandros is started under Xvfb with temporary folders of its own and
with a command line that picks that module; this script then works through the accessibility bus
like a user:

  connect (the password typed on the connection page) -> read the whole configuration -> visit
  every page of the navigation -> change a channel name (a property page) and the fourth input's
  entry delay (a device table, through its dialog) -> write -> read back -> the event page (follow
  events where the window offers it) -> voice upload (where the module has a voice page) -> export
  the configuration archive (listed by unzip -l) -> upload a firmware image (the module restarts,
  which ends the connection) -> import the archive into the offline configurator -> close the
  window (SIGTERM, as its close button closes it).

A step the window does not offer for this module over UDP is logged as "SKIPPED: <step> (<why>)".

Afterwards: the program ended with 0 and logged "Done."; the module holds both changes and nothing
else; the firmware's restart wait lasted the 3 s the all-users settings give (a site's settings count
from the first start on); no error box came up that the run did not ask for; no password or digest of the run is in
any log or file the program wrote.

With --sigterm it checks instead that SIGTERM ends the program within a few seconds whatever it
does, as a session that logs out or a service manager stops it: three starts, each ended by SIGTERM
while a write runs, while a firmware upload runs, and while a box waits for its answer (the
question for the password, which the next start asks again: it shows nothing else left over from
the ends before). Nothing is asked, each start ends with 0 and logs "Done.", and the log tells
which work was stopped.

    tests/acceptance/quarl4kandros_udp.py [--build DIR] [--screenshots DIR] [--keep] [--sigterm]

--build: the build tree (default: build/ beside tests/); --screenshots: save PNG pictures of the
connection page, a property page and the event page there; --keep: keep the temporary folders.
It starts itself again inside an X server of its own (xvfb_session.py) and dbus-run-session; exit code 0 when every check passes.
"""

import argparse
import base64
import glob
import hashlib
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "ui", "driver"))
sys.path.insert(0, HERE)

import acceptance_support as support  # noqa: E402

MODULE_UID = "A1B2C3D4E5"
MODULE_PASSWORD = "Ks7#pw21"
PRODUCT = "Quarl4 v2"
MODULE_TYPE_QUARL4 = "C65D5A2948"
BUILT_IN_NETWORK_SERVER = "C72EBF0F7C"
# The X server's screen.
SCREEN = (1600, 1200)
# The whole run's limit; each step waits for its own condition well inside it.
RUN_LIMIT = 240


START = time.monotonic()


def log(text):
    print(f"[{time.monotonic() - START:6.1f}] {text}", flush=True)


class Folders:
    """The run's own HOME, XDG folders and a copy of the build's all-users data folder."""

    def __init__(self, build, keep):
        self.root = tempfile.mkdtemp(prefix="q4k-acceptance-")
        self.keep = keep
        self.share = os.path.join(self.root, "share")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "runtime")
        self.user_data = os.path.join(self.home, ".local", "share")
        shutil.copytree(os.path.join(build, "share"), self.share)
        os.makedirs(self.home)
        os.mkdir(self.runtime, 0o700)
        self.files = os.path.join(self.root, "files")
        os.makedirs(self.files)

    @property
    def common_appdata(self):
        return os.path.join(self.share, "VORN", PRODUCT)

    @property
    def appdata(self):
        return os.path.join(self.user_data, "VORN", PRODUCT)

    @property
    def logs(self):
        return os.path.join(self.appdata, "Logs")

    def environment(self):
        return {
            "HOME": self.home,
            "XDG_DATA_HOME": self.user_data,
            "XDG_DATA_DIRS": self.share,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "LC_ALL": "C",
        }

    def remove(self):
        if self.keep:
            log(f"folders kept in {self.root}")
        else:
            shutil.rmtree(self.root, ignore_errors=True)


def set_ini(path, section, key, value):
    """Sets one key of an INI file, keeping the rest."""
    lines = open(path, encoding="utf-8").read().splitlines() if os.path.exists(path) else []
    out, in_section, done = [], False, False
    for line in lines:
        stripped = line.strip()
        if stripped.startswith("["):
            if in_section and not done:
                out.append(f"{key}={value}")
                done = True
            in_section = stripped == f"[{section}]"
        elif in_section and stripped.split("=", 1)[0] == key:
            if not done:
                out.append(f"{key}={value}")
                done = True
            continue
        out.append(line)
    if not done:
        if not in_section:
            out.append(f"[{section}]")
        out.append(f"{key}={value}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def seed_registry(folders):
    """The user's registry, copied from the shipped one, with the module under the built-in network
    (no password stored: the user types it)."""
    folder = os.path.join(folders.user_data, "VORN", "Common")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    target = os.path.join(folder, "ModuleManager.mm3")
    shutil.copyfile(os.path.join(folders.share, "VORN", "Common", "ModuleManager.mm3"), target)
    os.chmod(target, 0o600)
    with sqlite3.connect(target) as db:
        db.execute("INSERT INTO MODULE (UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER) VALUES (?, ?, ?, ?, ?)",
                   (MODULE_UID, "Loopback module", MODULE_TYPE_QUARL4, BUILT_IN_NETWORK_SERVER, "127.0.0.1"))
    db.close()


class SimModule(support.Child):
    """sim_module on a free UDP port of 127.0.0.1, the whole-configuration image loaded; each line
    it is waited for comes within a bound or fails the run."""

    def __init__(self, build):
        super().__init__([os.path.join(build, "bin", "sim_module"), "--image",
                          os.path.join(SOURCE, "tests", "e2e", "whole-module.txt"), "--super-admin-password",
                          MODULE_PASSWORD, "--delay", "15", "--write-delay", "1500"])
        line = self.read_line()
        if not line.startswith("PORT "):
            raise support.AcceptanceError(f"sim_module did not print its port: {line!r}")
        self.port = int(line[5:])

    def dump(self):
        """The module's image in fixture form: its lines up to "END"."""
        self.process.stdin.write(b"dump\n")
        self.process.stdin.flush()
        lines = []
        while True:
            line = self.read_line()
            if line == "END":
                return lines
            lines.append(line)


def argument_text(items):
    """The program's argument: every item "KEY|Base64(value);"."""
    return "".join(f"{key}|{base64.b64encode(value.encode()).decode()};" for key, value in items)


# ---- Driving the program (inside the X server and the D-Bus session) ----

import drive_quarl4kandros as drv  # noqa: E402  (the process test's driver: finding, clicking, waiting)

WARNING_CAPTION = "Figyelmeztetés"
MISSING_PASSWORD = "Kérem adja meg a jelszót kapcsolódás előtt!"


BOX_CAPTIONS = {"Kérdés", "Hiba", "Figyelmeztetés", "Információ"}


def labels_of(window):
    texts = []
    stack = [window]
    while stack:
        node = stack.pop()
        try:
            if node.getRoleName() == "label" and node.name:
                texts.append(node.name)
            stack.extend(node.getChildAtIndex(j) for j in range(node.childCount))
        except Exception:
            continue
    return texts


class Boxes:
    """The message boxes seen during the run: the ones the scenario expects are answered as it
    says; any other is recorded and closed with its first button, and fails the run."""

    def __init__(self, process):
        self.process = process
        self.expected = {}
        self.unexpected = []
        self.clicked = drv.ClickedBoxes()

    def expect(self, text, answer):
        self.expected[text] = answer

    def poll(self):
        """Answers an open message box; true when one was answered."""
        app = drv.application(self.process.pid)
        if app is None:
            return False
        boxes = []
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is None or window.name not in BOX_CAPTIONS or not showing(window):
                continue
            labels = labels_of(window)
            boxes.append(((window.name, tuple(labels)), window, labels))
        self.clicked.up([box[0] for box in boxes])
        for key, window, labels in boxes:
            if not self.clicked.due(key):
                continue
            for text, answer in self.expected.items():
                if text in labels:
                    button = drv.find(window, "push button", answer)
                    if button is not None:
                        log(f"answered '{answer}' to '{text}'")
                        self.clicked.click(key, button)
                        return True
            buttons = nodes(window, "push button")
            if buttons:
                entry = f"{window.name}: {' / '.join(labels)}"
                if entry not in self.unexpected:
                    self.unexpected.append(entry)
                    log(f"UNEXPECTED BOX {entry}")
                self.clicked.click(key, buttons[0])
                return True
        return False


def showing(node):
    return drv.has_state(node, drv.pyatspi.STATE_SHOWING)


def nodes(root, role, limit=20000):
    """Every accessible below root with this role, in the order of the tree."""
    found = []
    stack = [root]
    while stack and limit > 0:
        node = stack.pop()
        limit -= 1
        try:
            if node.getRoleName() == role:
                found.append(node)
            stack.extend(node.getChildAtIndex(j) for j in range(node.childCount - 1, -1, -1))
        except Exception:
            continue
    return found


class Run:
    def __init__(self, process, folders, options):
        self.process = process
        self.folders = folders
        self.options = options
        self.boxes = Boxes(process)
        self.app = None
        self.frame = None

    def wait(self, what, condition, timeout=drv.STEP_WAIT):
        """Waits for condition, answering message boxes meanwhile."""

        def check():
            self.boxes.poll()
            return condition()

        return drv.wait_for(what, check, timeout=timeout, process=self.process)

    def button(self, name):
        """The toolbar button of this caption; a shown one before a hidden one of the same caption
        (the toolbar keeps buttons of actions the page does not offer)."""
        return drv.find_shown(self.frame, "push button", name) or drv.find(self.frame, "push button", name)

    def connected(self):
        return drv.sensitive(self.button("Bontás")) and not drv.sensitive(self.button("Kapcsolódás"))

    def connect(self):
        """The command line picks the module and tries to connect; without a stored password the
        program asks for it; the user types it on the connection page and clicks Connect."""
        asked = []
        self.boxes.expect(MISSING_PASSWORD, "Rendben")
        original = self.boxes.poll

        def poll():
            answered = original()
            if answered:
                asked.append(True)
            return answered

        self.boxes.poll = poll
        self.wait("the question for the password", lambda: asked)
        self.boxes.poll = original
        del self.boxes.expected[MISSING_PASSWORD]
        field = self.wait("the password field", lambda: next(
            iter(drv.find_all_shown(self.frame, "password text", "Jelszó")), None))
        drv.click(field)
        self.wait("the password field focused", lambda: drv.has_state(field, drv.pyatspi.STATE_FOCUSED))
        for key in MODULE_PASSWORD:
            drv.pyatspi.Registry.generateKeyboardEvent(ord(key), None, drv.pyatspi.KEY_SYM)
        self.wait("the typed password", lambda: field.queryText().characterCount == len(MODULE_PASSWORD))
        self.screenshot("connection-page")
        drv.click(self.button("Kapcsolódás"))
        self.wait("the connection", self.connected)
        log("connected")

    def screenshot(self, name):
        if not self.options.screenshots:
            return
        os.makedirs(self.options.screenshots, exist_ok=True)
        target = os.path.join(self.options.screenshots, name + ".png")
        x, y, width, height = self.frame.queryComponent().getExtents(drv.pyatspi.DESKTOP_COORDS)
        # The part of the window on the screen.
        x, y = max(x, 0), max(y, 0)
        width, height = min(width, SCREEN[0] - x), min(height, SCREEN[1] - y)
        time.sleep(0.5)  # the last repaint
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", f"{width}x{height}",
                        "-i", f"{os.environ['DISPLAY']}+{x},{y}", "-frames:v", "1", target], check=True)
        log(f"screenshot {target}")

    def navigation(self):
        tree = self.wait("the navigation", lambda: drv.find(self.frame, "tree", ""))
        return [cell for cell in nodes(tree, "table cell") if cell.name not in NAVIGATION_GROUPS]

    def show_page(self, name, shown):
        """Clicks the navigation item name until shown() holds (the item takes clicks once the
        window is idle)."""
        item = self.wait(f"the navigation item {name}", lambda: (lambda c: c if drv.sensitive(c) else None)(
            drv.find(self.frame, "table cell", name)))
        last = [0.0]

        def check():
            if self.selected(name):
                return True
            if time.monotonic() - last[0] > 2.0:
                last[0] = time.monotonic()
                drv.click(item)
            return False

        self.wait(f"the page {name}", check)
        # The page's own content, once the window has laid it out.
        return self.wait(f"the content of the page {name}", shown)

    def selected(self, name):
        return drv.has_state(drv.find(self.frame, "table cell", name), drv.pyatspi.STATE_SELECTED)

    def visit_every_page(self):
        names = [cell.name for cell in self.navigation()]
        for name in names:
            self.show_page(name, lambda: True)
            log(f"page {name} shown")
        log(f"every page visited ({len(names)})")


    def type_keys(self, text):
        for key in text:
            drv.pyatspi.Registry.generateKeyboardEvent(ord(key), None, drv.pyatspi.KEY_SYM)

    def press(self, keysym, times=1):
        for _ in range(times):
            drv.pyatspi.Registry.generateKeyboardEvent(keysym, None, drv.pyatspi.KEY_SYM)

    def replace_text(self, field, text, leave_to):
        """Focuses field, replaces its text with text by keys, and leaves it for leave_to."""
        drv.click(field)
        self.wait("the field focused", lambda: drv.has_state(field, drv.pyatspi.STATE_FOCUSED))
        self.press(KEY_END)
        self.press(KEY_BACKSPACE, drv.text_of(field).__len__())
        self.wait("the field emptied", lambda: drv.text_of(field) == "")
        self.type_keys(text)
        self.wait(f"'{text}' in the field", lambda: drv.text_of(field) == text)
        if leave_to is not None:
            drv.click(leave_to)
            self.wait("the field left", lambda: not drv.has_state(field, drv.pyatspi.STATE_FOCUSED))

    def change_channel_name(self):
        """A property page: the second IP channel's name (the image leaves it empty)."""

        def fields():
            # The channels page's shown fields named "Név" are the IP channels' names (the e-mail
            # names are numbered).
            names = drv.find_all_shown(self.frame, "text", "Név")
            return names if len(names) >= 2 else None

        names = self.show_page("Értesítési csatornák", fields)
        self.replace_text(names[1], CHANNEL_NAME, names[0])
        self.screenshot("property-page")
        log("channel name changed")

    def change_input(self):
        """A device table: the fourth input's entry delay, through the input dialog."""

        def row():
            cells = drv.find_all_shown(self.frame, "table cell", "IN4")
            return cells[0] if cells else None

        cell = self.show_page("Bemenetek", row)
        last = [0.0]

        def chosen():
            state = cell.getState()
            if state.contains(drv.pyatspi.STATE_SELECTED) or state.contains(drv.pyatspi.STATE_FOCUSED):
                return True
            if time.monotonic() - last[0] > 1.0:
                last[0] = time.monotonic()
                drv.click(cell)
            return False

        self.wait("the fourth input's row chosen", chosen)
        modify = self.wait("Módosítás", lambda: (lambda b: b if drv.sensitive(b) else None)(self.button("Módosítás")))
        drv.click(modify)
        dialog = self.wait("the input dialog", lambda: self.window("Bemenet"))
        name = self.wait("the input's name", lambda: drv.find(dialog, "text", "Név"))
        if drv.text_of(name) != "IN4":
            raise drv.DriveError(f"the dialog shows the input '{drv.text_of(name)}', not IN4")
        field = self.wait("the entry delay", lambda: drv.find(dialog, "text", "Belépési"))
        self.replace_text(field, ENTRY_DELAY, drv.find(dialog, "text", "Kilépési"))
        drv.click(self.wait("the dialog's OK", lambda: drv.find(dialog, "push button", "Rendben")))
        self.wait("the dialog closed", lambda: not showing(dialog))
        log("input changed through its dialog")

    def window(self, caption):
        """A shown window of the program with this caption."""
        for i in range(self.app.childCount):
            window = self.app.getChildAtIndex(i)
            if window is not None and window.name == caption and showing(window):
                return window
        return None


    def read_back(self):
        """A second read; the channels page shows the written name again."""
        drv.transfer(self.process, self.frame, "Olvasás", "Olvasás", action="actRead")

        def fields():
            names = drv.find_all_shown(self.frame, "text", "Név")
            return names if len(names) >= 2 else None

        names = self.show_page("Értesítési csatornák", fields)
        if drv.text_of(names[1]) != CHANNEL_NAME:
            raise drv.DriveError(f"read back: the channel name is '{drv.text_of(names[1])}'")
        log("read back: the channel name came back")

    def follow_events(self):
        """Follows the module's events for a few seconds, then stops: the window offers it on the
        event page for a module on USB; over UDP the step is reported as skipped."""
        self.show_page("Események", lambda: True)
        self.screenshot("event-page")

        def offer():
            # The page's action rules offer following for a module on USB and the event status for
            # one on the network: one of the two shows once they are applied to the page.
            follow = self.button("Események követése")
            if showing(follow) and drv.sensitive(follow):
                return follow
            return "status" if showing(self.button("Események lekérdezése")) else None

        follow = self.wait("the event page's actions", offer)
        if follow == "status":
            log("SKIPPED: following events (the window offers it for a module on USB only)")
            return
        drv.click(follow)
        self.wait("following", lambda: drv.sensitive(self.button("Követés leállítása")))
        log("following events")
        end = time.monotonic() + FOLLOW_SECONDS
        self.wait("the following time", lambda: time.monotonic() > end)
        self.click_when_enabled("Követés leállítása")
        self.wait("the end of following", lambda: drv.sensitive(self.button("Események követése")))
        log("stopped following events")

    def answer_file_dialog(self, button, path):
        """Answers the program's file dialog: the path typed into its file name, then button."""

        def file_name_field(window):
            # Qt's file dialog speaks the program's language.
            return next((f for f in (drv.find_shown(window, "text", label) for label in ("File name:", "Fájl neve:"))
                         if f is not None), None)

        def typed():
            # The dialog and its name field are looked up afresh until the name is in: on a busy
            # machine the bus may still list the dialog of a step before, shown a moment longer, whose
            # field is gone by the time it is typed into.
            for i in range(self.app.childCount):
                window = self.app.getChildAtIndex(i)
                if window is None or not showing(window):
                    continue
                field = file_name_field(window)
                if field is None:
                    continue
                if drv.text_of(field) != path:
                    field.queryEditableText().setTextContents(path)
                if drv.text_of(field) == path:
                    return window, field
            return None

        window, field = self.wait("the file dialog with the file name typed", typed)
        confirm = next((b for b in (drv.find(window, "push button", label)
                                     for label in {"Open": ("Open", "Megnyitás"), "Save": ("Save", "Mentés")}[button])
                        if b is not None), None)
        last = [0.0]

        def closed():
            if not showing(window):
                return True
            # The button takes the click once the dialog knows the named file: its folder's listing
            # is read in the background, so the name is given again until then.
            if time.monotonic() - last[0] > 2.0:
                last[0] = time.monotonic()
                if drv.sensitive(confirm):
                    drv.click(confirm)
                else:
                    # Enter in the name field opens a named file that exists, listed or not.
                    drv.click(field)
                    self.press(KEY_RETURN)
            return False

        try:
            self.wait("the file dialog closed", closed)
        except drv.DriveError:
            log("\n".join(line for line in dump_tree(window) if "table cell" not in line and "list item" not in line))
            log(f"file name field: '{drv.text_of(field)}'")
            raise
        log(f"file dialog answered: {os.path.basename(path)}")

    def upload_firmware(self):
        """A firmware image for this module's type, from the connection page; the progress window
        comes and goes."""
        self.show_page("Kapcsolódási mód", lambda: True)
        self.click_when_enabled("Firmware frissítés")
        self.answer_file_dialog("Open", FIRMWARE)
        # The module restarts with its new firmware: the program ends the connection itself.
        self.wait_for_work("the firmware upload", lambda: drv.sensitive(self.button("Kapcsolódás")))
        log("firmware uploaded; the module restarts and the program disconnected")

    def wait_for_work(self, what, done=None):
        """Waits until the program's progress window is gone and done() holds (default: Disconnect
        takes clicks again)."""
        done = done or (lambda: drv.sensitive(self.button("Bontás")))
        seen = set()

        def idle():
            caption = drv.progress_window(self.process)
            if caption:
                seen.add(caption)
                return False
            return done()

        self.wait(f"the end of {what}", idle, timeout=drv.STEP_WAIT * 2)
        if seen:
            log(f"progress window seen: {', '.join(sorted(seen))}")

    def upload_voice(self):
        names = [cell.name for cell in self.navigation()]
        if "VoiceCaptions" not in names:
            log("SKIPPED: voice upload (this module's type has no voice page: a Wi-Fi module)")
            return

    def export_archive(self, path):
        self.show_page("Általános", lambda: True)
        self.click_when_enabled("Exportálás")
        self.answer_file_dialog("Save", path)
        self.wait("the archive written", lambda: os.path.exists(path))
        self.wait_for_work("the export")
        log("archive exported")

    def disconnect(self):
        self.click_when_enabled("Bontás")
        self.wait("the disconnection", lambda: drv.sensitive(self.button("Kapcsolódás")) and not drv.sensitive(
            self.button("Bontás")))
        log("disconnected")

    def import_into_configurator(self, path):
        """The offline configurator, then the archive imported into it; the channels page shows the
        archive's channel name."""
        self.show_page("Kapcsolódási mód", lambda: True)
        self.boxes.expect(RECONFIGURE_QUESTION, "Igen")
        self.boxes.expect(IMPORT_DONE, "Rendben")
        # The model is chosen in the menu of the configurator button, opened by its "ShowMenu" action.
        button = self.wait("Configurator enabled",
                           lambda: (lambda b: b if drv.sensitive(b) else None)(self.button("Konfigurátor")))

        opened = []

        def entry():
            for i in range(self.app.childCount):
                menu = self.app.getChildAtIndex(i)
                if menu is not None and showing(menu) and menu.name != drv.WINDOW_TITLE:
                    # The models are an exclusive group: radio (or check) menu items.
                    for role in ("radio menu item", "check menu item", "menu item"):
                        item = drv.find(menu, role, CONFIGURATOR_MODEL)
                        if item is not None:
                            return item
            # The menu is the main window's child on the bus.
            for menu in drv.find_all(self.frame, "menu", None):
                if showing(menu):
                    for role in ("radio menu item", "check menu item", "menu item"):
                        item = drv.find(menu, role, CONFIGURATOR_MODEL)
                        if item is not None:
                            return item
            if not opened:
                opened.append(True)
                open_menu(button)
            elif drv.has_state(button, drv.pyatspi.STATE_PRESSED):
                # A popup menu is not listed among the program's windows on the bus: the entry is
                # picked by keys in the open menu (the button shows pressed while its menu is up),
                # as a keyboard user does.
                self.press(KEY_DOWN, MODEL_INDEX + 1)
                self.press(KEY_RETURN)
                return "keys"
            return None

        item = self.wait("the configurator's model", entry, timeout=MENU_WAIT)
        if item != "keys":
            drv.click(item)
        log(f"offline configurator: {CONFIGURATOR_MODEL}")
        self.show_page("Általános", lambda: True)
        self.click_when_enabled("Importálás")
        self.answer_file_dialog("Open", path)

        def fields():
            names = drv.find_all_shown(self.frame, "text", "Név")
            return names if len(names) >= 2 and drv.text_of(names[1]) == CHANNEL_NAME else None

        self.show_page("Értesítési csatornák", fields)
        log("archive imported into the offline configurator")

    def click_when_enabled(self, name):
        button = self.wait(f"{name} enabled", lambda: (lambda b: b if drv.sensitive(b) else None)(self.button(name)))
        drv.click(button)
        return button


def open_menu(button):
    """The button's menu opened through its accessible "show menu" action, as a screen reader or a
    keyboard user opens it. The menu runs modally inside that call, so the call itself may not
    return before the bus's call limit: the menu is waited for on the bus instead."""
    actions = button.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    index = next((i for i, name in enumerate(names) if name.lower() == "showmenu"), None)
    if index is None:
        raise drv.DriveError(f"the button {button.name!r} offers no way to open its menu (actions: {names})")
    log(f"opening the menu of {button.name!r} (actions: {names})")
    try:
        actions.doAction(index)
    except Exception as error:  # the menu's own event loop keeps the reply until it closes
        log(f"  the action's call ended with: {error}")


FOLLOW_SECONDS = 3
# A firmware image for the simulated module's type (Quarl4_K6_PRO_WiFi).
FIRMWARE = os.path.join(SOURCE, "tests", "data", "firmware", "pro-wifi.tf3")
# The offline configurator's model for the archive of the simulated module.
CONFIGURATOR_MODEL = "Quarl4 K6 WiFi Pro"
RECONFIGURE_QUESTION = "Az újrakonfigurálással törli a korábbi beállításokat. Biztosan folytatja?"
IMPORT_DONE = "A beállítások importálása sikeres!"


def dump_tree(node, depth=0, out=None):
    out = [] if out is None else out
    try:
        out.append("  " * depth + f"{node.getRoleName()} '{node.name}'" + (" [sens]" if drv.sensitive(node) else ""))
        for i in range(node.childCount):
            dump_tree(node.getChildAtIndex(i), depth + 1, out)
    except Exception:
        pass
    return out
KEY_END = 0xFF57
KEY_ESCAPE = 0xFF1B
# The menu's action call itself may take the bus's reply limit (the menu runs inside it).
MENU_WAIT = drv.STEP_WAIT
KEY_DOWN = 0xFF54
# The model's place in the configurator's menu (the eight models in order, from 0).
MODEL_INDEX = 7
KEY_RETURN = 0xFF0D
KEY_BACKSPACE = 0xFF08
CHANNEL_NAME = "Raktar"
ENTRY_DELAY = "30"

NAVIGATION_GROUPS = {"Kapcsolat", "Modul", "Monitoring", "Kandros"}


def drive(process, folders, options):
    run = Run(process, folders, options)
    run.app = drv.wait_for("the program on the accessibility bus", lambda: drv.application(process.pid),
                           process=process)
    run.frame = drv.wait_for("the main window", lambda: drv.find(run.app, "frame", drv.WINDOW_TITLE),
                             process=process)
    log("window shown")
    run.connect()
    # Read and Write work from the module's pages.
    run.show_page("Általános", lambda: run.selected("Általános"))
    drv.transfer(process, run.frame, "Olvasás", "Olvasás", action="actRead")
    log("read")
    run.visit_every_page()
    run.change_channel_name()
    run.change_input()
    drv.transfer(process, run.frame, "Írás", "Írás", action="actWrite")
    log("written")
    run.read_back()
    run.follow_events()
    run.upload_voice()
    archive = os.path.join(folders.files, "acceptance.cfgk6")
    run.export_archive(archive)
    listing = subprocess.run(["unzip", "-l", archive], capture_output=True, text=True)
    log(listing.stdout)
    if listing.returncode != 0:
        raise drv.DriveError(f"unzip -l cannot list the archive: {listing.stderr}")
    # Last on the module: the firmware upload restarts it, which ends the connection.
    run.upload_firmware()
    run.import_into_configurator(archive)
    return run


def secrets():
    digest = hashlib.md5(MODULE_PASSWORD.encode("latin-1")).hexdigest()
    return [MODULE_PASSWORD, digest, digest.upper()]


def prepare(build, folders, module):
    """The registry, the settings of the run and the program's command line and environment."""
    seed_registry(folders)
    set_ini(os.path.join(folders.common_appdata, "Quarl4Kandros.common"), "Connection", "UdpModulePort",
            module.port)
    set_ini(os.path.join(folders.common_appdata, "Quarl4Kandros.local"), "Debug", "Expert.Mode", "1")
    # The firmware's notice stays for a short restart wait, not the built-in half minute.
    set_ini(os.path.join(folders.common_appdata, "Quarl4Kandros.local"), "UI", "FirmwareRestartWaitMs", "3000")
    environment = dict(os.environ)
    environment.update(folders.environment())
    environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    environment["QT_QPA_PLATFORM"] = "xcb"
    command = [os.path.join(build, "bin", "Quarl4Kandros"), argument_text([("CM", "DirectIP"), ("UID", MODULE_UID)])]
    return command, environment


def inside(options):
    """The run itself, inside the X server and the D-Bus session."""
    if options.sigterm:
        return inside_sigterm(options)
    build = os.path.abspath(options.build)
    folders = Folders(build, options.keep)
    module = None
    process = None
    failures = []
    try:
        module = SimModule(build)
        command, environment = prepare(build, folders, module)
        before = module.dump()
        process = subprocess.Popen(command, env=environment, cwd=folders.files)
        try:
            run = drive(process, folders, options)
            failures += [f"unexpected message box: {box}" for box in run.boxes.unexpected]
        except Exception as error:  # a failed step or a broken tool: reported, the program still closed
            failures.append(f"drive failed: {type(error).__name__}: {error}")
            try:
                log(drv.describe_windows(process))
            except Exception:
                pass
        if process.poll() is None:
            # The window closes as its close button closes it.
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=drv.STEP_WAIT)
            except subprocess.TimeoutExpired:
                failures.append("the program did not end on SIGTERM")
        log(f"PROGRAM EXIT {process.returncode}")
        if process.returncode != 0:
            failures.append(f"exit code {process.returncode}")
        failures += check_module(before, module.dump())
        failures += check_logs(folders)
    finally:
        kill(process)
        if module is not None:
            module.stop()
        folders.remove()
    return verdict(failures)


def kill(process):
    """Ends the program at once when it still runs."""
    if process is not None and process.poll() is None:
        process.kill()
        process.wait()


def verdict(failures):
    for failure in failures:
        log(f"FAILED: {failure}")
    log("ACCEPTANCE PASSED" if not failures else "ACCEPTANCE FAILED")
    return 0 if not failures else 1


# ---- SIGTERM: the program ends within a few seconds whatever it does ----

# From SIGTERM to the program's end.
TERMINATE_WAIT = 8.0


class Start:
    """One start of the program for the SIGTERM checks: its window found on the bus, and every box
    it shows recorded (none is answered unless the step expects it)."""

    def __init__(self, command, environment, folders):
        self.process = subprocess.Popen(command, env=environment, cwd=folders.files)
        self.run = Run(self.process, folders, argparse.Namespace(screenshots=None))
        self.boxes = []
        self.run.app = drv.wait_for("the program on the accessibility bus", lambda: drv.application(self.process.pid),
                                    process=self.process)
        self.run.frame = drv.wait_for("the main window", lambda: drv.find(self.run.app, "frame", drv.WINDOW_TITLE),
                                      process=self.process)
        self.log = drv.ProgramLog(self.process)
        self.lines = []

    def shown_boxes(self):
        """The texts of the message boxes on the screen now."""
        app = drv.application(self.process.pid)
        found = []
        for i in range(app.childCount if app is not None else 0):
            window = app.getChildAtIndex(i)
            if window is not None and window.name in BOX_CAPTIONS and showing(window):
                found.append(" / ".join(labels_of(window)))
        return found

    def start_work(self, button, caption):
        """Clicks the toolbar button and waits until its work runs (the progress window with this
        caption shows); a click that shows nothing is given again."""
        for _ in range(drv.TRANSFER_CLICKS):
            self.run.click_when_enabled(button)
            try:
                drv.wait_for(f"the progress window {caption}",
                             lambda: drv.progress_window(self.process) == caption, timeout=drv.CLICK_TAKEN_WAIT,
                             process=self.process, interval=0.05)
                return
            except drv.DriveError:
                continue
        raise drv.DriveError(f"{button} did not start its work")

    def terminate(self, state):
        """SIGTERM; the failures: a box that came up afterwards (a question), an end later than
        TERMINATE_WAIT or with a code other than 0."""
        failures = []
        before = set(self.shown_boxes())
        self.process.send_signal(signal.SIGTERM)
        sent = time.monotonic()
        while self.process.poll() is None and time.monotonic() - sent < TERMINATE_WAIT:
            try:
                for box in self.shown_boxes():
                    if box not in before and box not in self.boxes:
                        self.boxes.append(box)
                        log(f"BOX after SIGTERM ({state}): {box}")
            except Exception:  # the program is going: its accessible tree goes with it
                pass
            time.sleep(0.1)
        took = time.monotonic() - sent
        if self.process.poll() is None:
            failures.append(f"{state}: the program still runs {TERMINATE_WAIT:.0f} s after SIGTERM")
            kill(self.process)
        else:
            log(f"{state}: the program ended {took:.1f} s after SIGTERM with {self.process.returncode}")
            if self.process.returncode != 0:
                failures.append(f"{state}: exit code {self.process.returncode}")
        failures += [f"{state}: a box came up after SIGTERM: {box}" for box in self.boxes]
        self.lines = self.log.lines()
        return failures

    def logged(self, sender, text):
        return any(f"| {sender}" in line and line.rstrip().endswith("| " + text) for line in self.lines)


def terminate_during(start, work, state):
    """SIGTERM while the work runs; the log must say that it was stopped."""
    log(f"the {work} runs")
    failures = start.terminate(state)
    if not start.logged("FormClose (frmMain)", f"The {work} is stopped."):
        failures.append(f"{state}: the log does not say that the {work} was stopped")
    return failures


def sigterm_write(start):
    """SIGTERM while a write runs: the write stops without the question a close asks."""
    start.run.connect()
    start.run.show_page("Általános", lambda: start.run.selected("Általános"))
    drv.transfer(start.process, start.run.frame, "Olvasás", "Olvasás", action="actRead")
    start.run.change_channel_name()
    start.start_work("Írás", "Írás")
    return terminate_during(start, "write", "during a write")


def sigterm_upload(start):
    """SIGTERM while a firmware upload runs."""
    start.run.connect()
    start.run.show_page("Kapcsolódási mód", lambda: True)
    start.run.click_when_enabled("Firmware frissítés")
    start.run.answer_file_dialog("Open", FIRMWARE)
    drv.wait_for("the upload's progress window", lambda: drv.progress_window(start.process), process=start.process,
                 interval=0.05)
    return terminate_during(start, "upload", "during an upload")


def sigterm_box(start):
    """The next start shows the question for the password and nothing else; SIGTERM while it waits
    for its answer."""
    drv.wait_for("the question for the password", lambda: any(MISSING_PASSWORD in box for box in start.shown_boxes()),
                 process=start.process)
    failures = [f"the next start shows a box left over: {box}" for box in start.shown_boxes()
                if MISSING_PASSWORD not in box]
    return failures + start.terminate("while a box waits")


def inside_sigterm(options):
    """The SIGTERM checks, inside the X server and the D-Bus session."""
    build = os.path.abspath(options.build)
    folders = Folders(build, options.keep)
    module = None
    failures = []
    try:
        module = SimModule(build)
        command, environment = prepare(build, folders, module)
        for step in (sigterm_write, sigterm_upload, sigterm_box):
            start = Start(command, environment, folders)
            try:
                failures += step(start)
            except Exception as error:  # a failed step: reported, the program stopped
                failures.append(f"{step.__name__} failed: {type(error).__name__}: {error}")
            kill(start.process)
            if not any("| Application " in line and line.rstrip().endswith("| Done.") for line in start.lines):
                failures.append(f"{step.__name__}: no \"Done.\" in the log")
    finally:
        if module is not None:
            module.stop()
        folders.remove()
    return verdict(failures)


def expected_image(before):
    """The module's image as the run leaves it: the second IP channel named, the fourth input's
    entry delay set."""
    expected = []
    table = None
    for line in before:
        if line.startswith("[TABLE "):
            table = line.split()[1]
        if table == "CFG" and "<IPC2:CFG>" in line:
            line = line.replace("NAME^}", f"NAME^{CHANNEL_NAME}}}")
        elif table == "INCF" and line.startswith("<3><IN4>"):
            cells = line[1:-1].split("><")
            cells[6] = ENTRY_DELAY  # ed: the entry delay
            line = "<" + "><".join(cells) + ">"
        expected.append(line)
    return expected


def check_module(before, after):
    """The module's image differs from before by the run's two changes only."""
    expected = expected_image(before)
    if expected == before:
        return ["the module's image has no line the run changes"]
    if after == expected:
        log("the module holds both changes and nothing else")
        return []
    diff = [f"- {line}" for line in expected if line not in after] + [f"+ {line}" for line in after
                                                                      if line not in expected]
    return ["the module's image differs from the expected one:\n" + "\n".join(diff[:20])]


def check_restart_wait(text):
    """The firmware's restart wait lasted the site's 3 s of the all-users settings, which count from
    the program's first start on, not the built-in half minute."""
    times = {}
    for line in text.splitlines():
        parts = [part.strip() for part in line.split(" | ")]
        if len(parts) == 4 and parts[2] == "RestartWait (ConnectionManager)" and parts[3] in ("Waiting for restrat..",
                                                                                               "Finished."):
            hours, minutes, seconds, millis = (int(part) for part in parts[0].split(":"))
            times.setdefault(parts[3], ((hours * 60 + minutes) * 60 + seconds) + millis / 1000)
    if len(times) != 2:
        return ["the firmware's restart wait is not in the log"]
    span = (times["Finished."] - times["Waiting for restrat.."]) % 86400
    log(f"restart wait: {span:.1f} s")
    return [] if span < 15 else [f"the restart wait took {span:.1f} s, not the site's 3 s"]


def check_logs(folders):
    failures = []
    text = ""
    for name in sorted(glob.glob(os.path.join(folders.logs, "*"))):
        text += open(name, "rb").read().replace(b"\xef\xbb\xbf", b"").decode("utf-8", "replace")
    if not any("| Application " in line and line.rstrip().endswith("| Done.") for line in text.splitlines()):
        failures.append("no \"Done.\" in the log")
    else:
        log("\"Done.\" logged")
    failures += check_restart_wait(text)
    for secret in secrets():
        if secret in text:
            failures.append(f"a secret of the run in the log: {secret[:2]}...")
    for root, _, files in os.walk(folders.home):
        for name in files:
            data = open(os.path.join(root, name), "rb").read()
            for secret in secrets():
                if secret.encode() in data:
                    failures.append(f"a secret of the run in {os.path.join(root, name)}")
    return failures


def main():
    parser = argparse.ArgumentParser(description="Acceptance run of Quarl4Kandros over UDP.")
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--screenshots")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--sigterm", action="store_true", help="the SIGTERM checks instead of the tour")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.screenshots:
        options.screenshots = os.path.abspath(options.screenshots)
    if options.inside:
        return inside(options)
    for tool in ("Xvfb", "dbus-run-session"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing (scripts/deps installs it)", file=sys.stderr)
            return 2
    command = ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), "xvfb_session.py"),
               "-s", f"-screen 0 {SCREEN[0]}x{SCREEN[1]}x24", "dbus-run-session", "--", "/usr/bin/python3",
               os.path.abspath(__file__), "--inside", "--build", os.path.abspath(options.build)]
    if options.screenshots:
        command += ["--screenshots", options.screenshots]
    if options.keep:
        command.append("--keep")
    if options.sigterm:
        command.append("--sigterm")
    environment = dict(os.environ)
    environment.pop("QT_QPA_PLATFORM", None)
    child = subprocess.Popen(command, env=environment, start_new_session=True)
    try:
        return child.wait(timeout=RUN_LIMIT)
    except subprocess.TimeoutExpired:
        print(f"the run took longer than {RUN_LIMIT} s", file=sys.stderr)
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
        return 1


if __name__ == "__main__":
    sys.exit(main())
