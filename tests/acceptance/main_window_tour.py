"""The main window's tour for the check of its texts (window_texts.py), inside an X server and a D-Bus
session of its own.

Quarl4Kandros starts in private folders with the language of the run, its command line picks the
simulated module over UDP (its password stored in the registry, so the program connects by itself),
the whole configuration is read, and then every page of the navigation is shown and every dialog its
toolbar offers there is opened and closed again without a change (Cancel, No, Back); on a list page its
first row is picked first, as the row dialogs are offered only for a picked row. The first file
dialog the toolbar offers (a configuration file to import, else the others) is opened and closed with
Cancel too: Qt's own texts in it must be in the run's language (file_dialogs.py). The texts of each
page and dialog are collected through the accessibility bus (shown_texts.collect) with the place they
were seen; the texts of the places that carry fixed captions are noted (observe).

Nothing here depends on a caption: a page is known by the navigation action the program logs for the
click (its debug lines are on), a toolbar button by its place in the toolbar (the order of the bar is
fixed), a dialog's way out by the place of its buttons (shown_texts.dismissal).
"""

import base64
import json
import os
import re
import sqlite3
import subprocess
import time
import unicodedata

import acceptance_support as support
import drive_quarl4kandros as drv
import file_dialogs
import mobrix_support
import shown_texts as shown
import text_rules
from fixed_captions import PAGES, TOOLBAR

pyatspi = drv.pyatspi

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
IMAGE = os.path.join(SOURCE, "tests", "e2e", "whole-module.txt")
MODULE_PASSWORD = "Ks7#pw21"
PASSWORD_KEY = "aT5#vQ8nLm2Wx7Rc"  # the run's [Keys] PasswordKey (not the built-in one)
DIRECT_NETWORK = "C72EBF0F7C"  # the built-in network for direct connections
MODULE_NAME = "Loopback module"
SCREEN = (1600, 1200)
# A click that opens a dialog is given again when no window has come by then.
DIALOG_WAIT = 15.0

PAGE_OF = {action: (page, picture) for action, page, picture, _ in PAGES}

# Toolbar actions that open a dialog or ask first, on every page that shows them (grid actions) or
# once; the answer that closes each changes nothing.
GRID_DIALOG_ACTIONS = ["actModify", "actDelete"]
# Pages whose dialog has buttons that open dialogs of their own.
EVENT_PAGES = {"tsInEvents", "tsServiceEvents", "tsUevCfg"}
ONCE_DIALOG_ACTIONS = ["actChangeAdminPassword", "actChangeSuperAdminPassword", "actRestartModule",
                       "actFactoryReset", "actScanGsmOperators", "actTimeSync", "actGenerateQrCode",
                       "actDataTrafficCalculator", "actVoiceUpload", "actResetLayout"]
# Toolbar actions that open a file dialog, the file opens first; the first one offered is opened once.
FILE_DIALOG_ACTIONS = ["actImport", "actFirmwareUpload", "actExport", "actSaveToFile"]
# Pictures of the main dialogs, by the action and page that open them.
DIALOG_PICTURES = {
    ("actModify", "tsShemas"): "template-dialog", ("actModify", "tsInputs"): "input-dialog",
    ("actModify", "tsInEvents"): "input-event-dialog", ("actModify", "tsServiceEvents"): "service-event-dialog",
    ("actModify", "tsUevCfg"): "sms-command-dialog", ("actModify", "tsVoiceCaptions"): "voice-caption-dialog",
    ("actModify", "tsModuleManager"): "module-dialog", ("actModify", "tsServers"): "server-dialog",
    ("actChangeAdminPassword", None): "admin-password-dialog", ("actTimeSync", None): "clock-dialog",
    ("actGenerateQrCode", None): "qr-code-dialog", ("actDataTrafficCalculator", None): "traffic-calculator-dialog",
    ("actVoiceUpload", None): "voice-upload-dialog",
}
# The dialogs an event dialog's buttons open, pictured under one name in both languages: the form whose
# caption is the dialog's title, its title in the built-in language, the picture.
NESTED_DIALOGS = [("frmCidListDlg", "Eseménykód-kereső", "dialog-esemenykod-kereso"),
                  ("frmRpEditorDlg", "Relé működés", "dialog-rele-mukodes")]
# The pictures show the window as a user of their language sees it: dates and numbers in the formats of
# the system's locale (which the program follows) for that language.
PICTURE_LOCALES = {"1038": "hu_HU.UTF-8", "1033": "en_GB.UTF-8"}
# The page whose values come from a status query of the module.
STATUS_PAGE = "tsModuleStatus"
KEY_HOME = 0xFF50
NAVIGATION_LINE = re.compile(r"\| (act[A-Za-z0-9]+)\(frmMain\) *\| Execute\.\.")


def log(text):
    print(text, flush=True)


def slug(text):
    """A file name made of a caption: ASCII letters and digits, words joined by "-"."""
    folded = unicodedata.normalize("NFKD", text).encode("ascii", "ignore").decode("ascii").lower()
    return re.sub(r"[^a-z0-9]+", "-", folded).strip("-") or "window"


class Tour:
    """One run of the program in one language; its findings go to out (JSON)."""

    def __init__(self, build, language, screenshots):
        self.build = build
        self.language = language
        self.screenshots = screenshots
        self.places = []
        self.observed = {}
        self.errors = []
        self.qt = []
        self.file_dialog_seen = False
        self.opened = set()
        self.process = None
        self.app = None
        self.frame = None
        self.toolbar = {}
        self.navigation_path = None
        self.program_log = None
        self.seen_windows = set()
        self.folders = support.Folders(os.path.join(build, "share"))
        self.module = None

    # ---- setting up ----

    def prepare(self):
        folders = self.folders
        support.write_settings(os.path.join(folders.common_data, "Secrets.ini"),
                               {"Keys": {"PasswordKey": PASSWORD_KEY}})
        self.module = support.SimModule(os.path.join(self.build, "bin", "sim_module"), IMAGE, MODULE_PASSWORD)
        support.write_settings(os.path.join(folders.common_appdata, "Quarl4Kandros.common"),
                               {"Connection": {"UdpModulePort": self.module.port}})
        # The debug lines name each action the window runs: that is how a page is known.
        support.write_settings(os.path.join(folders.common_appdata, "Quarl4Kandros.local"),
                               {"Debug": {"Logging": 1, "Expert.Mode": 1}, "UI": {"Language": self.language}})
        registry = support.Registry(folders)
        self.registry = registry
        stored = support.encrypt_password(MODULE_PASSWORD, PASSWORD_KEY)
        self.module_uid = registry.add_module(MODULE_NAME, DIRECT_NETWORK, "127.0.0.1", None, stored)

    def data(self):
        """What the run puts before the window as data: the image's values and the registry's rows."""
        with open(IMAGE, encoding="utf-8") as file:
            values = text_rules.image_values(file.read().splitlines())
        with sqlite3.connect(self.registry.file_name) as db:
            for table in ("MODULE", "SERVER", "SERVER_TYPE"):
                for row in db.execute(f"SELECT * FROM {table}"):
                    values += [str(value) for value in row if value is not None]
        # The run's folders, the program's own among them (the About page shows it): a random part of
        # their names may read as a word.
        values += [self.folders.root, self.folders.home, self.folders.share, self.folders.appdata]
        return sorted(text_rules.data_words(values))

    def start(self):
        argument = "".join(f"{key}|{base64.b64encode(value.encode()).decode()};"
                           for key, value in (("CM", "DirectIP"), ("UID", self.module_uid)))
        environment = dict(os.environ)
        environment.update(self.folders.program_environment())
        if self.screenshots:
            environment["LC_ALL"] = PICTURE_LOCALES[self.language]
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        environment["QT_QPA_PLATFORM"] = "xcb"
        self.process = subprocess.Popen([os.path.join(self.build, "bin", "Quarl4Kandros"), argument],
                                        env=environment, cwd=self.folders.root)
        self.app = self.wait("the program on the accessibility bus", lambda: drv.application(self.process.pid))
        self.frame = self.wait("the main window", lambda: next(
            (w for w in shown.windows(self.app) if w.getRoleName() == "frame"), None))
        self.program_log = drv.ProgramLog(self.process)
        log("window shown")

    # ---- helpers ----

    def wait(self, what, condition, timeout=drv.STEP_WAIT, interval=0.1):
        return shown.wait(what, condition, self.process, timeout=timeout, interval=interval)

    def record(self, place, texts):
        self.places.append({"place": place, "texts": [text.as_dict() for text in texts]})

    def observe(self, key, texts):
        self.observed.setdefault(key, [])
        self.observed[key] += [text for text in texts if text not in self.observed[key]]

    def others(self):
        """The program's shown windows other than the main window."""
        return [window for window in shown.windows(self.app) if window != self.frame]

    def find_toolbar(self):
        """The main toolbar's buttons by action: its children after the extension button, in the order
        of TOOLBAR."""
        bars = [bar for bar in shown.direct(self.frame, "tool bar")]
        for bar in bars:
            buttons = [bar.getChildAtIndex(i) for i in range(bar.childCount)]
            buttons = [b for b in buttons if b is not None and b.getRoleName() in ("push button", "check box",
                                                                                  "toggle button")]
            if len(buttons) == len(TOOLBAR) + 1:
                buttons = buttons[1:]
            if len(buttons) == len(TOOLBAR):
                self.toolbar = dict(zip(TOOLBAR, buttons))
                for action, button in self.toolbar.items():
                    self.observe("toolbar:" + action, [button.name or ""])
                return
        raise drv.DriveError(f"no toolbar with the {len(TOOLBAR)} buttons of the main bar")

    def button(self, action):
        return self.toolbar[action]

    def usable(self, action):
        button = self.toolbar.get(action)
        return button is not None and shown.showing(button) and drv.sensitive(button)

    def connected(self):
        return drv.sensitive(self.button("actDisconnect")) and not drv.sensitive(self.button("actConnect"))

    def screenshot(self, node, name):
        if not self.screenshots:
            return
        os.makedirs(self.screenshots, exist_ok=True)
        target = os.path.join(self.screenshots, name + ".png")
        x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = max(x, 0), max(y, 0)
        width, height = min(width, SCREEN[0] - x), min(height, SCREEN[1] - y)
        time.sleep(0.5)  # the last repaint: a picture, not a check, waits for it
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                        f"{width}x{height}",
                        "-i", f"{os.environ['DISPLAY']}+{x},{y}", "-frames:v", "1", target], check=True)
        log(f"picture {target}")

    # ---- windows that come and go ----

    def handle_windows(self, origin, unasked=False):
        """Collects the windows the program shows now; a message box among them is answered (the last
        shown first), a progress window is only collected. unasked: no box was to come here, one that
        does is a finding."""
        for _ in range(5):
            windows = self.others()
            boxes = [w for w in windows if shown.is_message_box(w)]
            for window in windows:
                key = (window.name, window.getRoleName())
                if window not in boxes and key not in self.seen_windows:
                    self.seen_windows.add(key)
                    self.record(f"window '{window.name}' ({origin})", shown.collect(window))
            if not boxes:
                return
            box = boxes[-1]
            if unasked:
                self.errors.append(f"{origin}: a box came unasked: '{box.name}': "
                                   + " | ".join(text.text for text in shown.collect(box)))
            self.visit_dialog(box, origin, None, f"box:{origin}")

    # ---- the steps ----

    def connect(self):
        """The command line connects; a question on the way (the stored password) is answered No."""
        first = shown.collect(self.frame)
        self.record("main window at start (connection page)", first)
        configurator = self.button("actConfigurator")
        self.observe("menu:actConfigurator", [(item.name or "").strip() for role in shown.MENU_ITEM_ROLES
                                              for item in drv.find_all(configurator, role, None)])

        def done():
            self.handle_windows("while connecting")
            return self.connected()

        self.wait("the connection", done, timeout=drv.STEP_WAIT * 2)
        log("connected")

    def navigation_tree(self):
        tree = self.wait("the navigation", lambda: next(
            (t for t in shown.direct(shown.direct(self.frame, "filler")[0], "tree")), None))
        return tree

    def items(self):
        """The navigation's page items (not its group captions), in order."""
        return [cell for cell in shown.navigation_cells(self.navigation_tree()) if not shown.is_group(cell)]

    def show_item(self, index, previous):
        """Clicks the index-th page item until it is selected; the page's navigation action, known
        from the program's log (a different one from previous)."""
        last = [0.0]
        found = []

        def selected():
            self.handle_windows(f"showing navigation item {index + 1}", unasked=True)
            for line in self.program_log.lines():
                match = NAVIGATION_LINE.search(line)
                if match and match.group(1) in PAGE_OF:
                    found.append(match.group(1))
            cell = self.items()[index]
            arrived = found and found[-1] != previous
            if arrived and drv.has_state(cell, pyatspi.STATE_SELECTED):
                return cell
            # Clicked again only when neither the page nor its action came (the item takes clicks
            # once the window is idle); the log has the action within about a second.
            if not arrived and time.monotonic() - last[0] > 2.0:
                last[0] = time.monotonic()
                drv.click(cell)
            return None

        cell = self.wait(f"the page of navigation item {index + 1}", selected)
        return found[-1], cell

    def read(self):
        """Reads the whole configuration from a page that offers Read; the progress window is
        collected while it is up."""
        button = self.button("actRead")
        started = []

        def sign():
            for line in self.program_log.lines():
                if "| actRead(frmMain) " in line and line.rstrip().endswith("Execute.."):
                    started.append(line)
            self.handle_windows("while reading", unasked=True)
            return started or not drv.sensitive(button) or self.others()

        drv.click(button)
        self.wait("a sign that Read started", sign, interval=0.05)

        def ended():
            self.handle_windows("while reading", unasked=True)
            return not self.others() and drv.sensitive(button)

        self.wait("the end of the read", ended, timeout=drv.STEP_WAIT * 2, interval=0.05)
        log("read")

    def get_status(self):
        """Asks the module for its status on the status page and waits until the page's tree shows
        more texts than before (the values), so its picture shows them; the progress window is
        collected while it is up. The tree keeps its last row current, scrolled to the end: a click on
        a row and Home bring its first row back into view, so the picture starts with the module's own
        items."""
        navigation = self.navigation_tree()
        trees = [tree for tree in shown.find_showing(self.frame, "tree") if tree != navigation]
        if not trees:
            self.errors.append("the status page shows no status tree")
            return

        def cells():
            return [cell for cell in (trees[0].getChildAtIndex(i) for i in range(trees[0].childCount))
                    if cell is not None and cell.getRoleName() == "table cell"]

        before = sum(1 for cell in cells() if (cell.name or "").strip())
        drv.click(self.button("actGetStatus"))

        def filled():
            self.handle_windows("while asking for the status", unasked=True)
            return not self.others() and sum(1 for cell in cells() if (cell.name or "").strip()) > before

        self.wait("the status values", filled, timeout=drv.STEP_WAIT * 2, interval=0.1)
        log("status read")
        # A cell the view shows (a row scrolled out still reports itself as showing): inside the tree,
        # below its header.
        area = trees[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

        def in_view(cell):
            box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return box.width > 0 and box.y >= area.y + box.height and box.y + box.height <= area.y + area.height

        def first_row_shown():
            first = next((cell for cell in cells() if shown.width(cell) > 0), None)
            return first is not None and in_view(first)

        # The tree keeps its place when its table is read anew: opened at its top, it is there still.
        if first_row_shown():
            return
        shown_cell = next((cell for cell in cells() if in_view(cell)), None)
        if shown_cell is None:
            return
        last = [0.0]


        def chosen():
            state = shown_cell.getState()
            if state.contains(pyatspi.STATE_SELECTED) or state.contains(pyatspi.STATE_FOCUSED):
                return True
            if time.monotonic() - last[0] > 1.0:
                last[0] = time.monotonic()
                drv.click(shown_cell)
            return False

        self.wait("a status row chosen", chosen)
        pyatspi.Registry.generateKeyboardEvent(KEY_HOME, None, pyatspi.KEY_SYM)
        self.wait("the status tree's first row shown", first_row_shown)

    def tour(self):
        tree = self.navigation_tree()
        self.navigation_path = None
        # The navigation's path from the window down, for collect().
        filler = shown.direct(self.frame, "filler")[0]
        frame_index = next(i for i in range(self.frame.childCount) if self.frame.getChildAtIndex(i) == filler)
        tree_index = next(i for i in range(filler.childCount) if filler.getChildAtIndex(i) == tree)
        self.navigation_path = f"frame/filler[{frame_index}]/tree[{tree_index}]"
        groups = [cell.name for cell in shown.navigation_cells(tree) if shown.is_group(cell)]
        for index, name in enumerate(groups):
            self.observe(f"navigation group:{index}", [name])
        # Read from the first page that offers it, then every page from the top.
        previous = None
        for index in range(len(self.items())):
            action, _ = self.show_item(index, previous)
            previous = action
            if self.usable("actRead"):
                self.read()
                break
        else:
            raise drv.DriveError("no page of the navigation offers Read")
        for index in range(len(self.items())):
            action, cell = self.show_item(index, previous)
            previous = action
            page, picture = PAGE_OF[action]
            self.observe("navigation:" + action, [cell.name or ""])
            texts = shown.collect(self.frame, self.navigation_path)
            self.record(f"page {action[3:]} ({page})", texts)
            self.observe(f"page:{page}", ["shown"])
            self.observe_page(page, texts)
            log(f"page {page}: {len(texts)} texts")
            if page == STATUS_PAGE and self.usable("actGetStatus"):
                self.get_status()
            self.screenshot(self.frame, picture)
            self.dialogs(page)
        if not self.file_dialog_seen:
            self.errors.append("no page offered a file dialog (" + ", ".join(FILE_DIALOG_ACTIONS) + ")")

    def observe_page(self, page, texts):
        for text in texts:
            if text.kind in ("caption", "title", "menu entry") and not text.path.startswith("frame/tool bar"):
                self.observe(f"page:{page}:{text.role}", [text.text.strip()])

    def dialogs(self, page):
        offered = [f"{action[3:]}{'' if drv.sensitive(button) else ' (off)'}" for action, button in self.toolbar.items()
                   if shown.showing(button)]
        log(f"  the toolbar offers: {', '.join(offered)}")
        # A list's row dialogs are offered once a row is picked; after a read none is.
        if shown.showing(self.button("actModify")) and not self.usable("actModify") and self.select_row(0):
            self.wait("Modify offered for the picked row", lambda: self.usable("actModify"))
        for action in GRID_DIALOG_ACTIONS + ONCE_DIALOG_ACTIONS:
            key = (action, page) if action in GRID_DIALOG_ACTIONS else (action, None)
            if key in self.opened or not self.usable(action):
                continue
            self.opened.add(key)
            self.open_dialog(action, page, DIALOG_PICTURES.get(key))
            # An event dialog opens the relay program editor for an event that drives a relay: the
            # last event of the grid is opened too.
            if action == "actModify" and page in EVENT_PAGES and self.select_last_row() and self.usable(action):
                self.open_dialog(action, page, None)
        if not self.file_dialog_seen:
            action = next((action for action in FILE_DIALOG_ACTIONS if self.usable(action)), None)
            if action is not None:
                self.file_dialog(action, page)

    def file_dialog(self, action, page):
        """Opens the file dialog of a toolbar action, collects its texts, notes those of Qt's that are
        not in the run's language, and closes it with Cancel (the action then does nothing)."""
        origin = f"{action} on {page}"
        button = self.button(action)
        window = self.click_for_window(button, origin, [])
        if window is None:
            return
        self.file_dialog_seen = True
        self.wait(f"the file dialog of {action}", lambda: file_dialogs.is_file_dialog(window))
        texts = shown.collect(window)
        place = f"file dialog '{window.name}' ({origin})"
        self.record(place, texts)
        finding = file_dialogs.check(texts, self.language, place)
        if finding:
            self.qt.append(finding)
        log(f"{place}: {len(texts)} texts")
        file_dialogs.close(window, self.process)
        self.wait(f"the main window back after {action}", lambda: (self.handle_windows(origin), not self.others())[1])
        self.wait(f"{action} back", lambda: drv.sensitive(button) or not shown.showing(button))

    def open_dialog(self, action, page, picture):
        """Opens the dialog of a toolbar action on this page, collects it (and, in an event dialog, the
        dialogs its own buttons open), and closes it without a change."""
        origin = f"{action} on {page}"
        button = self.button(action)
        window = self.click_for_window(button, origin, [])
        if window is None:
            return
        where = page if action in GRID_DIALOG_ACTIONS else None
        self.visit_dialog(window, origin, picture, f"dialog:{action}:{where}",
                          nested=action == "actModify" and page in EVENT_PAGES)
        # A box that follows (a question of the cancel), then the window takes clicks again.
        self.wait(f"the main window back after {action}", lambda: (self.handle_windows(origin), not self.others())[1])
        self.wait(f"{action} back", lambda: drv.sensitive(button) or not shown.showing(button))

    def click_for_window(self, button, origin, known):
        """Clicks button and returns the window it opened (the last shown one that is not in known);
        the click is given once more when none has come (the window was still busy)."""
        for attempt in (1, 2):
            drv.click(button)
            try:
                return self.wait(f"a window after {origin}", lambda: ([w for w in self.others() if w not in known]
                                                                        or [None])[-1], timeout=DIALOG_WAIT)
            except drv.DriveError as error:
                if attempt == 2:
                    self.errors.append(f"{origin}: {error}")
        return None

    def visit_dialog(self, window, origin, picture, key, nested=False):
        title = window.name or ""
        texts = shown.collect(window)
        self.record(f"dialog '{title}' ({origin})", texts)
        self.observe(f"{key}:title", [title])
        for text in texts:
            self.observe(f"{key}:{text.role}", [text.text.strip()])
        if picture:
            self.screenshot(window, picture)
        if nested:
            self.nested_dialogs(window, origin)
        button = shown.dismissal(window)
        if button is None:
            self.errors.append(f"{origin}: the window '{title}' has no button that closes it")
            return
        log(f"dialog '{title}' ({origin}) closed by '{button.name}'")
        shown.press(button)
        self.wait(f"the dialog '{title}' closed", lambda: not shown.showing(window))

    def nested_dialogs(self, window, origin):
        """The dialogs an event dialog's own buttons open (the event code picker, the relay program
        editor when the event drives a relay), each once."""
        row = shown.button_row(window)
        for index, button in enumerate(drv.find_all(window, "push button", None)):
            if button in row or not shown.showing(button) or not drv.sensitive(button):
                continue
            key = (window.name, index)
            if key in self.opened:
                continue
            self.opened.add(key)
            inner = f"button {index} of '{window.name}' ({origin})"
            opened = self.click_for_window(button, inner, [window])
            if opened is not None:
                self.visit_dialog(opened, inner, self.nested_picture(opened.name or ""), f"dialog:nested:{opened.name}")

    def nested_picture(self, title):
        """The picture's name of a dialog an event dialog opened: the same in both languages (English
        titles come from the shipped language file); another dialog's is made of its title."""
        english = mobrix_support.read_texts(os.path.join(self.build, "bin", "Localization", "English.lng"))
        for form, caption, picture in NESTED_DIALOGS:
            if title in (caption, english.get(form + ".Caption")):
                return picture
        return "dialog-" + slug(title)

    def select_last_row(self):
        """Chooses the last row of the page's grid (a click on its first shown cell)."""
        return self.select_row(-1, 2)

    def select_row(self, row, least=1):
        """Chooses a row of the page's grid (from its end when row is negative) by a click on its first
        shown cell, when the grid has at least least rows."""
        grids = shown.find_showing(self.frame, "table")
        if not grids:
            return False
        table = grids[0].queryTable()
        if table.nRows < least:
            return False
        for column in range(table.nColumns):
            cell = table.getAccessibleAt(row % table.nRows, column)
            if cell is not None and shown.width(cell) > 0:
                last = [0.0]

                def chosen():
                    state = cell.getState()
                    if state.contains(pyatspi.STATE_SELECTED) or state.contains(pyatspi.STATE_FOCUSED):
                        return True
                    if time.monotonic() - last[0] > 1.0:
                        last[0] = time.monotonic()
                        drv.click(cell)
                    return False

                self.wait(f"the grid's row {row} chosen", chosen)
                return True
        return False

    def close(self):
        if self.process is None:
            return
        support.end_program(self.process, drv.STEP_WAIT, self.errors)

    def run(self):
        try:
            self.prepare()
            self.start()
            self.find_toolbar()
            self.connect()
            self.tour()
            # The toolbar's captions once more, now that the window has applied its own.
            self.find_toolbar()
        except BaseException as error:  # a failed step or the end of the time: reported with what was collected
            self.errors.append(f"drive failed: {type(error).__name__}: {error}")
            try:
                log(drv.describe_windows(self.process))
            except Exception:
                pass
        finally:
            self.close()
            if self.module is not None:
                self.module.stop()
        try:
            data = self.data()
        except Exception as error:  # the run did not get as far as its registry
            data = []
            self.errors.append(f"no data of the run: {error}")
        result = {"program": "Quarl4Kandros", "language": self.language, "places": self.places,
                  "observed": self.observed, "errors": self.errors, "qt": self.qt, "data": data}
        self.folders.close()
        return result


def run(build, language, screenshots, out):
    result = Tour(build, language, screenshots).run()
    with open(out, "w", encoding="utf-8") as file:
        json.dump(result, file, ensure_ascii=False, indent=1)
    return 0
