#!/usr/bin/python3
"""Mobrix as an installer meets it: the wizard's five operations driven through its window.

Quarl4Kandros is started once in a user's fresh folders, so that it makes the user's registry, and
closed; a relay server and a module are added to that registry by SQLite. Mobrix then runs three
times, each time in a user's own folders, started from the build tree in an X server and a D-Bus session
of their own and driven through the accessibility bus, as a user clicks through its pages:

1. in the folders of the Quarl4Kandros run: migrate an older registry file (a ".modules2" archive
   packed by zip with the archive password), export the registry, back it up;
2. in fresh folders: import the export into the empty registry;
3. in fresh folders: restore the backup while Quarl4Kandros has that registry open (refused as "in
   use", nothing changed), then again once it has closed.

After each, the registry opened by SQLite holds what it should, the program ended with 0, showed no
error page or box, and wrote its log (debug lines in plain text) without error lines or the run's
secrets. The backup is named and the backup to restore chosen in the program's own file dialogs; the
other file fields are filled in as a user types into them.

    tests/acceptance/mobrix_wizard.py [--build DIR]        (default: build)
"""

import argparse
import os
import subprocess
import sys
import time
import zipfile

import mobrix_support as support
from mobrix_support import log

# The whole run, within ctest's limit for it.
RUN_TIMEOUT = 180
STEP_WAIT = 40.0

# The older registry file: its module type from the ".info" name, one row per module.
MIGRATION_INFO = "Quarl4.info"
MIGRATION_HEADER = ("NAME\tCOMMENT\tICCID\tPHONE_NUMBER\tSERVER_PASSWORD\tADDRESS\tPORT\tIDENTIFIER\tPROTOCOL\t"
                    "VORNMON_SERVER\tVORNMON_PORT\tVORNMON_IDENTIFIER\tVORNAPI_SERVER\tVORNAPI_PORT\t"
                    "VORNAPI_IDENTIFIER\tYUX_SERVER\tYUX_PORT\tYUX_SERVER_PASSWORD\tYUX_IDENTIFIER\tDIRECT_IP_ADDRESS")
RELAY_PASSWORD = "AB-12"
MIGRATION_ROWS = [
    # YUX relay with a password: the identifier gets the server's group code
    "Bolt\tgate\t8936\t+3612\t" + RELAY_PASSWORD + "\tyux.example.org\t2101\t123\t2" + "\t" * 11,
    # VORNMon relay: the identifier is the MAC
    "Shop\t\t\t\t\tvorn.example.org\t2102\t00:11:22:33:44:55\t3" + "\t" * 11,
    # direct connection
    "Direct" + "\t" * 19 + "192.168.1.20",
]
MIGRATED_MODULES = {("Bolt", "05A123", "C65D5A2948"), ("Shop", "00:11:22:33:44:55", "C65D5A2948"),
                    ("Direct", "192.168.1.20", "C65D5A2948")}
MIGRATED_RELAYS = {("yux.example.org", 2101, 1), ("vorn.example.org", 2102, 0)}
ARCHIVE_PASSWORD = "Vr8kQm2ZtX5wNb7Hc4Lp"  # the built-in [Keys] ArchivePassword

# What the installer adds to the registry Quarl4Kandros made.
OWN_SERVER = ("A0C0E0A0C1", "Acceptance relay", "A0C0E0A0C2", "relay.example.org", 2103)
OWN_MODULE = ("A0C0E0A0C3", "Acceptance module", "00:11:22:33:44:99")

QUARL4_TITLE = "Quarl4 Kandros v2"



# Qt's file dialog speaks the program's language: its file name label and buttons in either language.
FILE_NAME_LABELS = ("File name:", "Fájl neve:")
DIALOG_BUTTONS = {"Open": ("Open", "Megnyitás"), "Save": ("Save", "Mentés")}

def wait_for(what, condition, process, timeout=STEP_WAIT):
    import drive_quarl4kandros as drive
    return drive.wait_for(what, condition, timeout=timeout, process=process)


def set_text(edit, text, process):
    """Puts text into an editable field, as typing it would."""
    import drive_quarl4kandros as drive
    edit.queryEditableText().setTextContents(text)
    wait_for("the text in its field", lambda: drive.text_of(edit) == text, process)


class Run:
    """One program started in a user's folders, on the accessibility bus."""

    def __init__(self, program, folders, arguments=()):
        import drive_quarl4kandros as drive
        self.drive = drive
        self.folders = folders
        self.process = subprocess.Popen([program] + list(arguments), env=folders.environment())
        self.app = wait_for("the program on the accessibility bus", lambda: drive.application(self.process.pid),
                            self.process)

    def boxes(self):
        """The message boxes and dialogs the program shows."""
        return [name for role, name, window in support.windows(self.app)
                if role in ("dialog", "alert") and self.drive.has_state(window, self.drive.pyatspi.STATE_SHOWING)]

    def close(self):
        """Closes the program as closing its window does; its exit code."""
        code = support.stop(self.process, STEP_WAIT)
        if code is None:
            raise self.drive.DriveError("the program did not end after SIGTERM")
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Wizard(Run):
    """Mobrix's wizard window, driven by the captions of its shipped language."""

    def __init__(self, build, folders):
        super().__init__(os.path.join(build, "bin", "Mobrix"), folders)
        current[0] = self
        self.texts = support.read_texts(os.path.join(build, "bin", "Localization", "Mobrix.Magyar.lng"))
        self.frame = wait_for("the wizard window", lambda: next(
            (w for role, name, w in support.windows(self.app) if name.startswith("Mobrix (")), None),
            self.process)
        self.next_button = wait_for("the Next button", lambda: self.drive.find(self.frame, "push button",
                                                                                 self.text("Next")), self.process)
        log("wizard shown")

    def text(self, key):
        return self.texts[key]

    def showing(self, role, name):
        return self.drive.find_shown(self.frame, role, name)

    def check(self):
        """No box and no error page: raises with the error's text otherwise."""
        boxes = self.boxes()
        if boxes:
            raise self.drive.DriveError(f"unexpected box: {boxes}")
        if self.showing("label", self.text("Error")):
            labels = [n.name for n in support.nodes(self.frame, "label")
                      if self.drive.has_state(n, self.drive.pyatspi.STATE_SHOWING) and n.name]
            raise self.drive.DriveError(f"error page: {labels}")

    def wait_page(self, what, condition):
        def shown():
            self.check()
            return condition()
        return wait_for(what, shown, self.process)

    def wait_label(self, key):
        return self.wait_page(f"the label '{self.text(key)}'", lambda: self.showing("label", self.text(key)))

    def next(self, caption="Next"):
        button = self.next_button
        wait_for(f"{self.text(caption)} enabled",
                 lambda: button.name == self.text(caption) and self.drive.sensitive(button), self.process)
        self.drive.click(button)

    def choose(self, key):
        """Chooses an operation on the first page and goes on."""
        self.wait_label("MainMenuQuestion")
        radio = wait_for(f"the operation '{self.text(key)}'",
                         lambda: self.showing("radio button", self.text(key)), self.process)
        checked = self.drive.pyatspi.STATE_CHECKED
        last = [0.0]

        def chosen():
            if self.drive.has_state(radio, checked):
                return True
            if time.monotonic() - last[0] > 2.0:
                last[0] = time.monotonic()
                self.drive.click(radio)
            return False

        wait_for(f"'{self.text(key)}' chosen", chosen, self.process)
        self.next()
        log(f"chose {key}")

    def file_field(self):
        """The page's file name field (its caption labels it)."""
        caption = self.text("FileNameCaption")

        def field():
            for role in ("text", "combo box"):
                node = self.showing(role, caption)
                if node is not None:
                    # An editable list's text is its line's.
                    return next(support.nodes(node, "text"), None) if role == "combo box" else node
            return None

        return self.wait_page("the file name field", field)

    def type_file(self, path):
        """Fills the page's file name field with path."""
        edit = self.file_field()
        set_text(edit, path, self.process)

    def pick_file(self, path, accept_name):
        """Names path through the page's file dialog (its Select button), as a user picks a file: the
        dialog's file name field, then its Open or Save button (accept_name)."""
        edit = self.file_field()
        select = self.wait_page("the Select button", lambda: self.showing("push button", self.text("SelectButton")))
        self.drive.click(select)
        showing = self.drive.pyatspi.STATE_SHOWING

        def dialog():
            return next((w for role, name, w in support.windows(self.app)
                         if role == "dialog" and self.drive.has_state(w, showing)), None)

        box = wait_for("the file dialog", dialog, self.process)
        name = wait_for("the dialog's file name", lambda: next(
            (n for label in FILE_NAME_LABELS for n in self.drive.matches(box, "text", label)
             if self.drive.has_state(n, showing)), None),
            self.process)
        set_text(name, path, self.process)
        try:
            accept = wait_for(f"the dialog's {accept_name} button", lambda: next(
                (b for label in DIALOG_BUTTONS[accept_name] for b in self.drive.matches(box, "push button", label)
                 if self.drive.sensitive(b)), None),
                self.process)
        except self.drive.DriveError as error:
            raise self.drive.DriveError(f"{error}; {self.dialog_state(box, name, path)}") from error
        self.drive.click(accept)
        wait_for("the file dialog closed", lambda: dialog() is None, self.process)
        wait_for("the chosen file in the page's field", lambda: self.drive.text_of(edit) == path, self.process)
        log("file chosen in the dialog")

    def dialog_state(self, box, name, path):
        """What a file dialog shows, for the report of a step that waited for it in vain."""
        def guarded(what, read):
            try:
                return read()
            except Exception as error:  # the dialog may be gone
                return f"({what}: {type(error).__name__}: {error})"

        text = guarded("field", lambda: self.drive.text_of(name))
        buttons = guarded("buttons", lambda: [(b.name, self.drive.sensitive(b))
                                              for b in self.drive.matches(box, "push button", None)])
        return (f"the name field holds {text!r}, {path!r} {'exists' if os.path.exists(path) else 'does not exist'}, "
                f"the dialog's buttons (name, sensitive): {buttons}")

    def message(self, key):
        """Waits for the information page with this message, then goes back to the first page."""
        self.wait_page(f"the message '{self.text(key)}'",
                       lambda: self.showing("label", self.text("Information")) and
                       self.showing("label", self.text(key)))
        log(f"message {key}")
        self.next("Finish")
        self.wait_label("MainMenuQuestion")

    def import_log(self):
        """Waits for the end of an import; the texts of its log grid; then back to the first page."""
        self.wait_label("ImportLabel")
        wait_for("the end of the import", lambda: self.next_button.name == self.text("Finish") and
                 self.drive.sensitive(self.next_button), self.process)
        grid = self.wait_page("the import log", lambda: next(
            (t for t in support.nodes(self.frame, "table") if self.drive.has_state(t, self.drive.pyatspi.STATE_SHOWING)),
            None))
        cells = [cell.name for cell in support.nodes(grid, "table cell")]
        self.next("Finish")
        self.wait_label("MainMenuQuestion")
        return cells

    def migrate(self, path):
        self.choose("MigrationFromOldDatabse")
        self.wait_label("SelectFileLabel")
        self.type_file(path)
        self.next()
        self.wait_label("ModuleTypeLabel")
        self.next()
        self.wait_label("ServersLabel")
        self.next()
        self.wait_label("ModulesLabel")
        self.next()
        return self.import_log()

    def file_operation(self, key, path):
        """Chooses an operation whose page asks for one file, names path there and goes on."""
        self.choose(key)
        self.type_file(path)
        self.next()

    def export(self, path):
        self.file_operation("ExportData", path)
        self.message("ExportSuccessful")

    def import_file(self, path):
        self.file_operation("ImportData", path)
        return self.import_log()

    def backup(self, path):
        # Named in the program's save dialog.
        self.choose("BackupData")
        self.pick_file(path, "Save")
        self.next()
        self.message("BackupSuccessful")

    def restore(self, path, outcome="RestoreSuccessful"):
        # Chosen in the program's file dialog.
        self.choose("RestoreData")
        self.pick_file(path, "Open")
        self.next()
        self.message(outcome)


class Checks:
    def __init__(self):
        self.failures = []

    def equal(self, what, found, expected):
        if found != expected:
            self.failures.append(f"{what}: found {found!r}, expected {expected!r}")
        else:
            log(f"ok: {what}")

    def true(self, what, value):
        if not value:
            self.failures.append(what)
        else:
            log(f"ok: {what}")


def summary(texts, added):
    """The end of the summary row of an import log that added this many modules and skipped none."""
    text = f"{texts['SuccessfulModuleAdd']}: {added}, {texts['WarningModuleAdd']}: 0"
    return lambda cells: any(cell.endswith(text) for cell in cells)


def modules(registry):
    """The modules: name, identifier or MAC, module type, server name."""
    return set(support.query(registry, "SELECT M.NAME, coalesce(nullif(M.IDENTIFIER, ''), M.MAC_IDENTIFIER, ''), "
                                       "M.UID_MODULE_TYPE, S.NAME FROM MODULE M LEFT JOIN SERVER S ON "
                                       "S.UID = M.UID_SERVER"))


def relays(registry):
    return set(support.query(registry, "SELECT V.ADDRESS, V.PORT, V.PROTOCOL FROM SERVER S JOIN "
                                        "SERVER_CONFIG_VORNMON V ON V.UID = S.UID_SERVER_CONFIG"))


def server_names(registry):
    return sorted(row[0] for row in support.query(registry, "SELECT NAME FROM SERVER"))


def tables(registry):
    """The rows of the registry's server and module tables, for a comparison of two files."""
    return {table: sorted(support.query(registry, f"SELECT * FROM {table}"))
            for table in ("SERVER", "SERVER_CONFIG_VORNMON", "SERVER_CONFIG_CLOUD", "MODULE")}


def check_log(checks, folders, product, suffix, done=None, expected_errors=()):
    """Checks a program's daily log: written, no error lines but the expected ones (lines that name one
    of expected_errors), no secret of the run; done logged. Its lines."""
    path = folders.daily_log(product, suffix)
    if not os.path.isfile(path):
        checks.failures.append(f"{product} wrote no log {path}")
        return []
    lines = support.log_lines(path)
    unexpected = [line for line in support.error_lines(lines) if not any(e in line for e in expected_errors)]
    checks.equal(f"{product}'s unexpected error lines in {os.path.basename(path)}", unexpected, [])
    # No secret of the run in its log: the relay password of the older file, the archive password.
    for secret in (RELAY_PASSWORD, ARCHIVE_PASSWORD):
        checks.true(f"{product}'s log without the secret {secret}", not any(secret in line for line in lines))
    if done:
        checks.true(f"{product} logged '{done}'", any(line.endswith("| " + done) for line in lines))
    return lines


def seed_with_quarl4kandros(build, folders, checks):
    """Quarl4Kandros started in fresh folders makes the user's registry; its window shown, it is closed."""
    run = Run(os.path.join(build, "bin", "Quarl4Kandros"), folders)
    try:
        wait_for("the main window", lambda: run.drive.find(run.app, "frame", QUARL4_TITLE), run.process)
        log("Quarl4Kandros shown")
        checks.equal("Quarl4Kandros's boxes", run.boxes(), [])
        checks.equal("Quarl4Kandros's exit code", run.close(), 0)
    finally:
        run.kill()
    checks.true("Quarl4Kandros made the registry", os.path.isfile(folders.registry()))
    check_log(checks, folders, "Quarl4 v2", "_kandros.log", "Done.")


def add_server_and_module(registry):
    """A relay server and a module on it, as an installer adds them (SQLite, bound values)."""
    import sqlite3
    uid, name, config, address, port = OWN_SERVER
    module_uid, module_name, mac = OWN_MODULE
    connection = sqlite3.connect(registry)
    with connection:
        connection.execute("INSERT INTO SERVER_CONFIG_VORNMON(UID, PROTOCOL, ADDRESS, PORT, PASSWORD) "
                           "VALUES (?, 0, ?, ?, '')", (config, address, port))
        connection.execute("INSERT INTO SERVER(UID, NAME, UID_SERVER_TYPE, BUILT_IN, UID_SERVER_CONFIG, COMMENT) "
                           "VALUES (?, ?, '45B0413608', 0, ?, '')", (uid, name, config))
        connection.execute("INSERT INTO MODULE(UID, NAME, COMMENT, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER, "
                           "MAC_IDENTIFIER) VALUES (?, ?, '', 'C65D5A2948', ?, '', ?)",
                           (module_uid, module_name, uid, mac))
    connection.close()


def zip_entries(path):
    """The entry names of a zip archive, read by Python's own zip reader; none when it is no archive."""
    try:
        with zipfile.ZipFile(path) as archive:
            return archive.namelist()
    except (OSError, zipfile.BadZipFile):
        return []


def migration_file(folder):
    """The older registry file, packed by zip with the archive password."""
    source = os.path.join(folder, "old")
    os.makedirs(source)
    with open(os.path.join(source, MIGRATION_INFO), "w", encoding="utf-8") as f:
        f.write("[Info]\n")
    with open(os.path.join(source, "modules2.mds"), "wb") as f:
        f.write(b"\xef\xbb\xbf" + "\r\n".join([MIGRATION_HEADER] + MIGRATION_ROWS + [""]).encode("utf-8"))
    archive = os.path.join(folder, "old registry.modules2")
    subprocess.run(["zip", "-j", "-q", "-P", ARCHIVE_PASSWORD, archive, os.path.join(source, MIGRATION_INFO),
                    os.path.join(source, "modules2.mds")], check=True)
    return archive


def run_wizard(build, folders, checks, work, expected_errors=()):
    """Starts Mobrix in folders, lets work drive it, closes it and checks its end and log."""
    # Debug lines in plain text, so that the log can be searched for secrets.
    template = os.path.join(folders.share, "VORN", "Mobrix", "Mobrix.local")
    with open(template, encoding="utf-8") as f:
        settings = f.read()
    with open(template, "w", encoding="utf-8") as f:
        f.write(settings.replace("Expert.Mode=0", "Expert.Mode=1"))
    wizard = Wizard(build, folders)
    try:
        work(wizard)
        wizard.check()
        checks.equal("Mobrix's exit code", wizard.close(), 0)
    finally:
        wizard.kill()
    lines = check_log(checks, folders, "Mobrix", "_Mobrix.log", expected_errors=expected_errors)
    checks.true("Mobrix's debug lines in plain text", any(line.endswith("| Execute..") for line in lines))


# The wizard being driven, for the report of a failed step.
current = [None]


def describe(run):
    """The program's windows and their shown labels and fields."""
    try:
        lines = []
        for role, name, window in support.windows(run.app):
            lines.append(f"{role} '{name}'")
            for node in support.nodes(window, "label"):
                if run.drive.has_state(node, run.drive.pyatspi.STATE_SHOWING) and node.name:
                    lines.append(f"  label '{node.name}'")
        return "\n".join(lines)
    except Exception as error:  # the program may have gone
        return f"({error})"


def inner(root, build):
    import drive_quarl4kandros as drive
    checks = Checks()
    files = os.path.join(root, "files")
    os.makedirs(files)
    exported = os.path.join(files, "registry.mm3ex")
    backup = os.path.join(files, "registry.mm3back")
    try:
        user = support.Folders(root, "user", build)
        seed_with_quarl4kandros(build, user, checks)
        registry = user.registry()
        add_server_and_module(registry)
        before = modules(registry)
        checks.equal("the module the installer added", {m[0] for m in before}, {OWN_MODULE[1]})

        # 1. Migrate, export, back up: one session in the user's folders.
        migrated = migration_file(files)
        results = {}

        def first(wizard):
            results["migration"] = wizard.migrate(migrated)
            wizard.export(exported)
            wizard.backup(backup)

        run_wizard(build, user, checks, first)
        texts = support.read_texts(os.path.join(build, "bin", "Localization", "Mobrix.Magyar.lng"))
        checks.true("the migration's log has no error row", texts["Error"] not in results["migration"])
        checks.true("the migration's summary counts 3 modules added", summary(texts, 3)(results["migration"]))
        after = modules(registry)
        checks.equal("the modules after the migration",
                     {(name, identifier, kind) for name, identifier, kind, _ in after - before}, MIGRATED_MODULES)
        checks.true("the relays after the migration", MIGRATED_RELAYS <= relays(registry))
        checks.true("the installer's module kept", before <= after)
        # The user's settings, copied from the all-users template at the first start, keep the folder
        # of the files chosen.
        settings = support.read_ini(os.path.join(user.data, "VORN", "Mobrix", "Mobrix.local"))
        checks.equal("the work folder kept in the user's settings", settings.get("Common", "Work.Directory",
                                                                                   fallback=None), files)
        # The archives as the zip format lists them (their entries are protected by the archive password).
        checks.equal("the export's entries", len(zip_entries(exported)), 8)
        checks.equal("the backup's entries", zip_entries(backup), ["ModuleManager.mm3"])
        original = tables(registry)

        # 2. Import into an empty registry.
        empty = support.Folders(root, "import", build)

        # A file that is no archive first: its error in the import log, nothing added.
        broken = os.path.join(files, "broken.mm3ex")
        with open(broken, "w", encoding="utf-8") as f:
            f.write("not an archive\n")

        def second(wizard):
            results["broken"] = wizard.import_file(broken)
            results["after broken"] = modules(empty.registry())
            results["import"] = wizard.import_file(exported)

        run_wizard(build, empty, checks, second, expected_errors=[broken])
        log(f"the broken file's import log: {results['broken']}")
        checks.true("the broken file's import log has an error row", texts["Error"] in results["broken"])
        checks.equal("the modules after the broken file", results["after broken"], set())
        checks.true("the import's log has no error row", texts["Error"] not in results["import"])
        checks.true(f"the import's summary counts {len(after)} modules added", summary(texts, len(after))(results["import"]))
        checks.equal("the imported modules", modules(empty.registry()), after)
        checks.true("the imported servers", set(server_names(registry)) <= set(server_names(empty.registry())))
        checks.equal("the imported relays", relays(empty.registry()), relays(registry))

        # 3. Restore the backup in place of another empty registry.
        restored = support.Folders(root, "restore", build)
        # While Quarl4Kandros has that registry open, the restore is refused as "in use" and changes
        # nothing; once it has closed, the restore is done.
        other = Run(os.path.join(build, "bin", "Quarl4Kandros"), restored)
        try:
            wait_for("Quarl4Kandros's window", lambda: drive.find(other.app, "frame", QUARL4_TITLE), other.process)
            in_use = tables(restored.registry())
            run_wizard(build, restored, checks, lambda wizard: wizard.restore(backup, "RestoreFailedUsedFile"))
            checks.equal("the registry after the refused restore", tables(restored.registry()), in_use)
            checks.equal("Quarl4Kandros's exit code", other.close(), 0)
        finally:
            other.kill()
        run_wizard(build, restored, checks, lambda wizard: wizard.restore(backup))
        checks.equal("the restored registry's servers and modules", tables(restored.registry()), original)
        kept = [name for name in os.listdir(os.path.dirname(restored.registry()))
                if name.endswith(".mm3") and name != "ModuleManager.mm3"]
        checks.equal("the replaced registry kept beside it", len(kept), 1)
    except drive.DriveError as error:
        checks.failures.append(f"drive failed: {error}")
        if current[0] is not None:
            checks.failures.append("windows: " + describe(current[0]))
    except subprocess.CalledProcessError as error:
        checks.failures.append(f"{error}")
    for failure in checks.failures:
        print(f"FAILED: {failure}", file=sys.stderr, flush=True)
    if checks.failures:
        return 1
    log("mobrix_wizard: all checks passed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(support.HERE, "..", "..", "build"))
    parser.add_argument("--inner", metavar="ROOT")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    if options.inner:
        return inner(options.inner, build)
    for program in ("Mobrix", "Quarl4Kandros"):
        if not os.access(os.path.join(build, "bin", program), os.X_OK):
            print(f"build {program} first ({build}/bin/{program} is missing)", file=sys.stderr)
            return 1
    return support.run_in_session(os.path.abspath(__file__), ["--build", build], RUN_TIMEOUT)


if __name__ == "__main__":
    sys.exit(main())
