#!/usr/bin/python3
"""Drives a running Quarl4Kandros through the accessibility bus, as a user would.

Started inside an X server and a D-Bus session of its own (tests/acceptance/xvfb_session.py, dbus-run-session); it starts
the program, finds its controls by role and accessible name and walks one session:
connected (the command line connects) -> the channels page -> read (its progress window seen) -> a
channel name focused, typed and left -> write (its progress window seen) -> disconnect -> window
closed. Every wait is for a condition, bounded; a step that does not come true ends the drive with
a message on standard error and exit code 1. The program's exit code is printed as
"PROGRAM EXIT <code>".

    drive_quarl4kandros.py --program FILE [--argument TEXT] [--env KEY=VALUE ...]
"""

import argparse
import os
import signal
import subprocess
import sys
import time

import pyatspi

WINDOW_TITLE = "Quarl4 Kandros v2"
STEP_WAIT = 40.0
# How long a click has to show that it was taken (a progress window, the action in the program's
# log, the button switched off, a box closed) before it is given again.
CLICK_TAKEN_WAIT = 15.0
TRANSFER_CLICKS = 3
# Typed into the second IP channel's name, which the simulated module's image leaves empty.
CHANNEL_NAME = "Raktar"


class DriveError(Exception):
    pass


def log(text):
    print(text, flush=True)


def wait_for(what, condition, timeout=STEP_WAIT, process=None, interval=0.1):
    """Polls condition every interval seconds until it returns a true value; raises DriveError after
    timeout seconds."""
    deadline = time.monotonic() + timeout
    error = None
    while True:
        try:
            value = condition()
            error = None
        except Exception as raised:  # the tree changes under us while the program works
            value, error = None, raised
        if value:
            return value
        if process is not None and process.poll() is not None:
            raise DriveError(f"the program ended ({process.returncode}) while waiting for {what}")
        if time.monotonic() > deadline:
            # A condition that kept failing says why.
            raise DriveError(f"timed out waiting for {what}"
                             + (f" (last check: {type(error).__name__}: {error})" if error else ""))
        time.sleep(interval)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def matches(root, role, name, limit=20000, shown_only=False):
    """The accessibles below root with this role name and accessible name (any name when name is
    None), in the order of the tree (depth first). With shown_only, only those on the screen: the
    parts of the tree that are not shown are not walked (an accessible is on the screen only while its
    parents are), which makes a search of the main window, whose every page is in the tree, several
    times faster."""
    stack = [root]
    seen = 0
    while stack and seen < limit:
        node = stack.pop()
        seen += 1
        if node is None:
            continue
        try:
            if shown_only and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            if node.getRoleName() == role and (name is None or node.name == name):
                yield node
            count = node.childCount
        except Exception:
            continue
        for i in range(count - 1, -1, -1):
            stack.append(node.getChildAtIndex(i))


def find(root, role, name):
    """The first accessible below root with this role name and accessible name."""
    return next(matches(root, role, name), None)


def find_all(root, role, name):
    return list(matches(root, role, name))


def find_shown(root, role, name):
    """The first accessible on the screen below root with this role name and accessible name."""
    return next(matches(root, role, name, shown_only=True), None)


def find_all_shown(root, role, name):
    """The accessibles on the screen below root with this role name and accessible name."""
    return list(matches(root, role, name, shown_only=True))


def has_state(node, state):
    return node is not None and node.getState().contains(state)


def sensitive(node):
    return has_state(node, pyatspi.STATE_SENSITIVE)


def click(node):
    """A real mouse click at the middle of the control (the X server's test extension). It does not
    wait for the program: an action that opens a modal box returns only when the box closes."""
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, pyatspi.MOUSE_B1C)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def describe_windows(process):
    """The program's windows and their labels, for the report of a failed step."""
    app = application(process.pid)
    if app is None:
        return "(the program is not on the accessibility bus)"
    lines = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None:
            continue
        lines.append(f"{window.getRoleName()} '{window.name}'")
        stack = [window]
        if window.name == WINDOW_TITLE:
            continue
        while stack and len(lines) < 60:
            node = stack.pop()
            try:
                if node.getRoleName() in ("label", "alert") and node.name:
                    lines.append(f"  {node.getRoleName()} '{node.name}'")
                stack.extend(node.getChildAtIndex(j) for j in range(min(node.childCount, 50)))
            except Exception:
                continue
    return "\n".join(lines)


# Questions the program may ask on the way, and the answer the user gives: the module's stored
# password is kept.
ANSWERS = {
    "A modulhoz van tárolt jelszó, biztosan törli?": "Nem",
}


class ClickedBoxes:
    """The boxes answered by a click, until they close. A box that is still up just after its click
    has not handled it yet (a loaded machine); clicking it again could reach the window beneath
    once it closes, so the box is clicked again only when it is still up CLICK_TAKEN_WAIT later."""

    def __init__(self):
        self.clicked = {}

    def up(self, keys):
        """The boxes up now; the others are forgotten (one that comes again is a new box)."""
        for gone in set(self.clicked) - set(keys):
            del self.clicked[gone]

    def due(self, key):
        """Whether the box is to be clicked now."""
        return key not in self.clicked or time.monotonic() - self.clicked[key] > CLICK_TAKEN_WAIT

    def click(self, key, button):
        self.clicked[key] = time.monotonic()
        click(button)


_questions = ClickedBoxes()


def answer_questions(process):
    """Answers an open question box; true when one was answered."""
    app = application(process.pid)
    if app is None:
        return False
    found = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None or window.getRoleName() != "dialog":
            continue
        for question, answer in ANSWERS.items():
            if find(window, "label", question) is not None:
                button = find(window, "push button", answer)
                if button is not None and has_state(button, pyatspi.STATE_SHOWING):
                    found.append((question, answer, button))
    _questions.up([item[0] for item in found])
    for question, answer, button in found:
        if _questions.due(question):
            log(f"answered '{answer}' to '{question}'")
            _questions.click(question, button)
            return True
    return False


# The captions the progress window shows while a read or a write runs (it names the stage's kind:
# preparing, reading, clearing the module's tables, writing).
PROGRESS_CAPTIONS = {"Inicializálás", "Olvasás", "Törlés", "Írás"}


def progress_window(process, app=None):
    """The caption of the program's progress window, when it is showing."""
    app = app or application(process.pid)
    if app is None:
        return None
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name in PROGRESS_CAPTIONS and has_state(window, pyatspi.STATE_SHOWING):
            return window.name
    return None


PRODUCT_FOLDER = "Quarl4 v2"


class ProgramLog:
    """The lines the program adds to its daily log files from now on. The program's logger writes
    its lines out about once a second, each batch behind a byte-order mark; the folder is found
    from the program's own environment (XDG_DATA_HOME, else HOME)."""

    def __init__(self, process):
        self.folder = self.log_folder(process.pid)
        self.offsets = {name: os.path.getsize(name) for name in self.files()}
        self.pending = {}

    @staticmethod
    def log_folder(pid):
        with open(f"/proc/{pid}/environ", "rb") as file:
            items = dict(item.partition(b"=")[::2] for item in file.read().split(b"\0") if b"=" in item)
        data_home = items.get(b"XDG_DATA_HOME", b"").decode() or os.path.join(
            items.get(b"HOME", b"").decode(), ".local", "share")
        return os.path.join(data_home, "VORN", PRODUCT_FOLDER, "Logs")

    def files(self):
        if not os.path.isdir(self.folder):
            return []
        return sorted(os.path.join(self.folder, name) for name in os.listdir(self.folder)
                      if name.endswith("_kandros.log"))

    def lines(self):
        """The whole lines written since the last call."""
        found = []
        for name in self.files():
            with open(name, "rb") as file:
                file.seek(self.offsets.get(name, 0))
                data = self.pending.get(name, b"") + file.read()
                self.offsets[name] = file.tell()
            complete, _, self.pending[name] = data.rpartition(b"\n")
            if complete:
                found += complete.replace(b"\xef\xbb\xbf", b"").decode("utf-8", "replace").split("\n")
        return [line.rstrip("\r") for line in found]


def executed(line, action):
    """Whether the log line says the main window's action ran (logged as it starts)."""
    return f"| {action}(frmMain) " in line and line.rstrip().endswith("| Execute..")


def transfer(process, frame, button_name, caption, action=None):
    """Starts a read or a write of the module by one click on its toolbar button (found by its
    caption, button_name; the program logs the start under the action's name, action, by default
    "act" + button_name) and waits until it has ended: no progress window and the button takes
    clicks again.

    The click was taken when the progress window shows, the program logs the button's action, or
    the button stops taking clicks (the operation switches the actions off as it starts; a short
    read may be over before its window is seen). Only a click with none of these after
    CLICK_TAKEN_WAIT, the button still taking clicks, is given again (the toolbar may still have
    been moving its buttons after a page change). An operation the log shows starting twice fails
    the drive."""
    action = action or "act" + button_name
    # Found once: walking the whole tree again on every poll is slow enough on a loaded machine to
    # miss a short progress window.
    button = wait_for(f"the {button_name} button",
                      lambda: find_shown(frame, "push button", button_name) or find(frame, "push button", button_name),
                      process=process)
    wait_for(f"{button_name} enabled", lambda: sensitive(button), process=process)
    app = application(process.pid)
    program_log = ProgramLog(process)
    captions = set()
    starts = []
    signs = []

    def shown():
        name = progress_window(process, app)
        if name:
            captions.add(name)
        return name

    def count_starts():
        starts.extend(line for line in program_log.lines() if executed(line, action))

    def started():
        count_starts()
        if starts:
            signs.append("the program's log")
        elif shown():
            signs.append("its progress window")
        elif not sensitive(button):
            signs.append(f"{button_name} switched off")
        return bool(signs)

    for clicks in range(1, TRANSFER_CLICKS + 1):
        click(button)
        try:
            wait_for(f"a sign that {button_name} started", started, timeout=CLICK_TAKEN_WAIT, process=process,
                     interval=0.02)
            break
        except DriveError:
            # A sign that came just after the bound still counts: the click is given again only
            # when there is none.
            try:
                if started():
                    break
            except Exception:  # the tree changed under the check
                pass
            if clicks == TRANSFER_CLICKS:
                raise DriveError(f"{button_name} clicked {clicks} times: no progress window, no {action} in the "
                                 f"program's log, and the button still takes clicks") from None
            log(f"the click on {button_name} was not taken (no progress window, nothing logged, the button still "
                f"takes clicks): clicking again")
    log(f"{button_name} started ({signs[0]})")

    def ended():
        if shown():
            return False
        return sensitive(button)

    # Polled often: a short read's window is up for a second or less.
    wait_for(f"the end of {button_name}", ended, timeout=STEP_WAIT * 2, process=process, interval=0.02)
    # The logger writes its lines out about once a second: the start is in the log by then.
    wait_for(f"the start of {action} in the program's log (its debug lines)", lambda: count_starts() or starts,
             process=process)
    if len(starts) > 1:
        raise DriveError(f"{button_name} started {len(starts)} times for one operation:\n" + "\n".join(starts))
    if captions:
        log(f"progress window seen: {', '.join(sorted(captions))}")
    else:
        log(f"{button_name} ended before its progress window was caught")
    if caption in captions:
        log(f"progress window '{caption}' seen")


def drive(process):
    app = wait_for("the program on the accessibility bus", lambda: application(process.pid), process=process)
    frame = wait_for("the main window", lambda: find(app, "frame", WINDOW_TITLE), process=process)
    log("window shown")

    def toolbar_button(name):
        return find_shown(frame, "push button", name) or find(frame, "push button", name)

    # The command line connects: Disconnect ("Bontás") becomes available, Connect ("Kapcsolódás") does not.
    def connected():
        answer_questions(process)
        return sensitive(toolbar_button("Bontás")) and not sensitive(toolbar_button("Kapcsolódás"))

    wait_for("the connection", connected, process=process)
    log("connected")

    # The channels page comes up by a click on its navigation item (once the item takes clicks).
    item = wait_for("the navigation item", lambda: (lambda c: c if sensitive(c) else None)(
        find(frame, "table cell", "Értesítési csatornák")), process=process)
    last_click = [0.0]

    def channel_name(channel):
        """The name field of an IP channel: the module's channels page shows no SMS rows, and its
        e-mail names are numbered ("Név 1".."Név 4"), so the shown fields named "Név" are the IP
        channels' in their order."""
        names = find_all_shown(frame, "text", "Név")
        return names[channel - 1] if len(names) >= channel else None

    def field_shown():
        field = channel_name(2)
        if has_state(field, pyatspi.STATE_SHOWING):
            return field
        if time.monotonic() - last_click[0] > 2.0:
            last_click[0] = time.monotonic()
            click(item)
        return None

    field = wait_for("the second channel's name shown", field_shown, process=process)

    # Read: the progress window comes, goes, and Read takes clicks again.
    transfer(process, frame, "Olvasás", "Olvasás", action="actRead")
    log("read")

    # A field focused, typed into and left.
    click(field)
    wait_for("the channel name focused", lambda: has_state(field, pyatspi.STATE_FOCUSED), process=process)
    for key in CHANNEL_NAME:
        pyatspi.Registry.generateKeyboardEvent(ord(key), None, pyatspi.KEY_SYM)
    wait_for("the typed text in the field", lambda: text_of(field).endswith(CHANNEL_NAME), process=process)
    following = channel_name(1)
    if following is None:
        raise DriveError("no field to move to")
    click(following)
    wait_for("the channel name left", lambda: not has_state(field, pyatspi.STATE_FOCUSED), process=process)
    log("field edited")

    transfer(process, frame, "Írás", "Írás", action="actWrite")
    log("written")

    click(toolbar_button("Bontás"))
    wait_for("the disconnection",
             lambda: sensitive(toolbar_button("Kapcsolódás")) and not sensitive(toolbar_button("Bontás")),
             process=process)
    log("disconnected")

    # The window closes as its close button closes it (the program's own SIGTERM handling).
    process.send_signal(signal.SIGTERM)
    wait_for("the program's end", lambda: process.poll() is not None, timeout=STEP_WAIT)
    log("window closed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--argument")
    parser.add_argument("--env", action="append", default=[])
    options = parser.parse_args()

    return run(options.program, options.argument, options.env, drive)


def run(program, argument, env_items, walk):
    """Starts the program (with the argument text, and KEY=VALUE items added to its environment) and
    walks it with walk(process); the exit code of the drive: 0 when the walk came through."""
    environment = dict(os.environ)
    environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    environment["QT_QPA_PLATFORM"] = "xcb"
    for item in env_items:
        key, _, value = item.partition("=")
        environment[key] = value
    command = [program] + ([argument] if argument else [])
    process = subprocess.Popen(command, env=environment)
    try:
        walk(process)
    except DriveError as error:
        print(f"drive failed: {error}", file=sys.stderr, flush=True)
        try:
            print(describe_windows(process), file=sys.stderr, flush=True)
        except Exception:
            pass
        # A clean end writes the program's log for the report; a hung program is killed.
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=STEP_WAIT / 2)
            except subprocess.TimeoutExpired:
                pass
        return 1
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    log(f"PROGRAM EXIT {process.returncode}")
    return 0

if __name__ == "__main__":
    sys.exit(main())
