"""Mobrix's tour for the check of its texts (window_texts.py), inside an X server and a D-Bus session of
its own.

Mobrix starts in private folders (a registry as Quarl4Kandros leaves it) with the language of the
run, and every page of its wizard is shown: the main menu; the migration of an older registry file
through its file, module type, servers, modules and import-log pages; the export's file page and its
message; the import's file page, the file dialog its button opens (Qt's own texts in it must be in the
run's language: file_dialogs.py), and its log; the backup's file page; the restore's file page and the
error a missing file gives. The texts of each page are collected through the accessibility bus.

Nothing here depends on a caption: the five operations are the main menu's radio buttons in their
order, Back and Next the window's two buttons in theirs, and a page is known to have changed when the
labels shown change.
"""

import json
import os
import subprocess
import time

import acceptance_support as support
import drive_quarl4kandros as drv
import file_dialogs
import mobrix_wizard
import shown_texts as shown

pyatspi = drv.pyatspi

OPERATIONS = ["migration", "export", "import", "backup", "restore"]


def log(text):
    print(text, flush=True)


class Tour:
    def __init__(self, build, language):
        self.build = build
        self.language = language
        self.places = []
        self.observed = {}
        self.errors = []
        self.qt = []
        self.process = None
        self.window = None
        self.folders = support.Folders(os.path.join(build, "share"))
        self.files = os.path.join(self.folders.root, "files")

    def prepare(self):
        os.makedirs(self.files)
        self.registry = support.Registry(self.folders)
        support.write_settings(os.path.join(self.folders.share, "VORN", "Mobrix", "Mobrix.common"),
                               {"UI": {"Language": self.language}})

    def start(self):
        environment = dict(os.environ)
        environment.update(self.folders.program_environment())
        environment.update({"LC_ALL": "C.UTF-8", "QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        self.process = subprocess.Popen([os.path.join(self.build, "bin", "Mobrix")], env=environment,
                                        cwd=self.files)
        app = self.wait("the program on the accessibility bus", lambda: drv.application(self.process.pid))
        self.window = self.wait("the wizard window", lambda: next(
            (app.getChildAtIndex(i) for i in range(app.childCount)
             if (app.getChildAtIndex(i).name or "").startswith("Mobrix (")), None))
        buttons = shown.direct(self.window, "push button")
        if len(buttons) != 2:
            raise drv.DriveError(f"the wizard shows {len(buttons)} buttons below its pages, not Back and Next")
        self.back, self.next = buttons
        log("wizard shown")

    def wait(self, what, condition, timeout=drv.STEP_WAIT):
        return shown.wait(what, condition, self.process, timeout=timeout)

    def labels(self):
        return tuple(node.name for node in drv.find_all_shown(self.window, "label", None))

    def record(self, place):
        texts = shown.collect(self.window)
        self.places.append({"place": place, "texts": [text.as_dict() for text in texts]})
        self.check_boxes(place)
        log(f"{place}: {len(texts)} texts")
        return texts

    def check_boxes(self, place):
        """A box of the program (an error it did not expect to show) is recorded and closed."""
        app = drv.application(self.process.pid)
        for window in shown.windows(app):
            if window.getRoleName() in ("dialog", "alert"):
                texts = shown.collect(window)
                self.places.append({"place": f"box '{window.name}' ({place})", "texts": [t.as_dict() for t in texts]})
                self.errors.append(f"{place}: a box '{window.name}': " + " | ".join(t.text for t in texts))
                button = shown.dismissal(window)
                if button is not None:
                    shown.press(button)

    def step(self, button, what):
        """Clicks Back or Next and waits for the next page (its labels change) with its buttons set."""
        before = self.labels()
        self.wait(f"{what}: the button takes clicks", lambda: drv.sensitive(button))
        drv.click(button)
        self.wait(f"{what}: the next page", lambda: self.labels() != before)

    def choose(self, index):
        """Chooses the index-th operation of the main menu and goes on to its first page."""
        radios = self.wait("the main menu", lambda: drv.find_all_shown(self.window, "radio button", None) or None)
        radio = radios[index]
        last = [0.0]

        def chosen():
            if drv.has_state(radio, pyatspi.STATE_CHECKED):
                return True
            if time.monotonic() - last[0] > 1.0:
                last[0] = time.monotonic()
                drv.click(radio)
            return False

        self.wait(f"the operation {OPERATIONS[index]} chosen", chosen)
        self.step(self.next, OPERATIONS[index])

    def file_dialog(self, place):
        """Opens the file dialog of the page's button (the one beside its field), collects its texts,
        notes those of Qt's that are not in the run's language, and closes it with Cancel."""
        pick = self.wait("the page's file button", lambda: next(
            (button for button in drv.find_all_shown(self.window, "push button", None)
             if button not in (self.back, self.next)), None))
        drv.click(pick)
        app = drv.application(self.process.pid)
        dialog = self.wait("the file dialog", lambda: next(
            (window for window in shown.windows(app) if window.getRoleName() != "frame"
             and file_dialogs.is_file_dialog(window)), None))
        texts = shown.collect(dialog)
        where = f"file dialog '{dialog.name}' ({place})"
        self.places.append({"place": where, "texts": [text.as_dict() for text in texts]})
        finding = file_dialogs.check(texts, self.language, where)
        if finding:
            self.qt.append(finding)
        file_dialogs.close(dialog, self.process)
        log(f"{where}: {len(texts)} texts")

    def type_file(self, path):
        edit = self.wait("the page's file field", lambda: next(
            (t for t in drv.find_all_shown(self.window, "text", None) if drv.has_state(t, pyatspi.STATE_EDITABLE)),
            None))
        edit.queryEditableText().setTextContents(path)
        self.wait("the file name in its field", lambda: drv.text_of(edit) == path)

    def tour(self):
        menu = self.record("main menu")
        radios = [text.text for text in menu if text.role == "radio button"]
        for index, caption in enumerate(radios):
            self.observed[f"mobrix:operation:{index}"] = [caption]
        main = self.labels()
        # Migration of an older registry file: every page of the import.
        self.choose(0)
        self.record("migration: file page")
        self.type_file(mobrix_wizard.migration_file(self.files))
        for page in ("module type page", "servers page", "modules page"):
            self.step(self.next, page)
            self.record(f"migration: {page}")
        finish = self.next.name
        self.step(self.next, "the import")
        self.wait("the end of the import", lambda: self.next.name != finish and drv.sensitive(self.next))
        self.record("migration: import-log page")
        self.step(self.next, "back to the menu")
        # Export, and its message.
        exported = os.path.join(self.files, "registry.mm3ex")
        self.choose(1)
        self.record("export: file page")
        self.type_file(exported)
        self.step(self.next, "the export")
        self.wait("the export's message", lambda: drv.sensitive(self.next))
        self.record("export: message page")
        self.step(self.next, "back to the menu")
        # Import of that file: its log.
        self.choose(2)
        self.record("import: file page")
        self.file_dialog("import: file page")
        self.type_file(exported)
        finish = self.next.name
        self.step(self.next, "the import")
        self.wait("the end of the import", lambda: self.next.name != finish and drv.sensitive(self.next))
        self.record("import: import-log page")
        self.step(self.next, "back to the menu")
        # Backup: its file page.
        self.choose(3)
        self.record("backup: file page")
        self.step(self.back, "back to the menu")
        # Restore: its file page, and the error of a file that is not there.
        self.choose(4)
        self.record("restore: file page")
        self.type_file(os.path.join(self.files, "missing.mm3back"))
        self.step(self.next, "the restore")
        self.wait("the restore's message", lambda: drv.sensitive(self.next))
        self.record("restore: message page")
        if self.labels() == main:
            self.errors.append("the wizard came back to its menu without a message after the restore")

    def close(self):
        if self.process is None:
            return
        support.end_program(self.process, drv.STEP_WAIT, self.errors)

    def run(self):
        try:
            self.prepare()
            self.start()
            self.tour()
        except BaseException as error:  # a failed step or the end of the time: reported with what was collected
            self.errors.append(f"drive failed: {type(error).__name__}: {error}")
        finally:
            self.close()
        result = {"program": "Mobrix", "language": self.language, "places": self.places, "observed": self.observed,
                  "errors": self.errors, "qt": self.qt, "data": [self.files, self.folders.root]}
        self.folders.close()
        return result


def run(build, language, out):
    result = Tour(build, language).run()
    with open(out, "w", encoding="utf-8") as file:
        json.dump(result, file, ensure_ascii=False, indent=1)
    return 0
