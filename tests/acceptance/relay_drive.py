"""The drive of relay_modes.py inside its X server and D-Bus session: starts Quarl4Kandros with the
command line that connects, and walks the session through the accessibility bus with the process
test's driver functions (tests/ui/driver/drive_quarl4kandros.py). Any message box on the way ends
the drive as a failure."""

import os
import signal
import sqlite3
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "ui", "driver"))

import pyatspi  # noqa: E402

from drive_quarl4kandros import (  # noqa: E402
    ANSWERS, PROGRESS_CAPTIONS, STEP_WAIT, WINDOW_TITLE, DriveError, answer_questions, application, click, find,
    find_all_shown, find_shown, has_state, log, run, sensitive, text_of, transfer, wait_for)

# Windows that tell what the program is doing: the progress window and the connecting window.
PROGRESS_WINDOWS = PROGRESS_CAPTIONS | {"Kapcsolódás"}
# The cloud service's connect asks the service first and then logs in to the relay.
CONNECT_WAIT = STEP_WAIT * 2


# Messages the scenario asks for, and the button that closes each.
EXPECTED_MESSAGES = {
    "Az eszközlista letöltése sikeres.": "Rendben",
}


def acknowledge(process, text):
    """Closes the open message box that shows text; true when one was closed."""
    app = application(process.pid)
    for i in range(app.childCount if app is not None else 0):
        window = app.getChildAtIndex(i)
        if window is None or window.getRoleName() != "dialog" or find(window, "label", text) is None:
            continue
        button = find(window, "push button", EXPECTED_MESSAGES[text])
        if button is not None and has_state(button, pyatspi.STATE_SHOWING):
            log(f"message '{text}' closed")
            click(button)
            return True
    return False


def message_box(process):
    """The texts of a message box the program shows (not a progress window, not a question the
    drive answers); None when there is none."""
    app = application(process.pid)
    if app is None:
        return None
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None or window.getRoleName() not in ("dialog", "alert"):
            continue
        if window.name in PROGRESS_WINDOWS:
            continue
        # A message box on the screen has a button on the screen (the box itself does not always
        # say that it is showing; a closed one stays in the tree).
        labels = []
        shown = has_state(window, pyatspi.STATE_SHOWING)
        stack = [window]
        while stack:
            node = stack.pop()
            try:
                role = node.getRoleName()
                if role == "label" and node.name:
                    labels.append(node.name)
                elif role == "push button" and has_state(node, pyatspi.STATE_SHOWING):
                    shown = True
                stack.extend(node.getChildAtIndex(j) for j in range(node.childCount))
            except Exception:
                continue
        if not shown:
            continue
        if any(text in labels for text in list(ANSWERS) + list(EXPECTED_MESSAGES)):
            continue
        return f"'{window.name}': " + " | ".join(labels)
    return None


def wait_watching(what, condition, process, timeout=STEP_WAIT):
    """wait_for that fails the drive as soon as a message box shows (answered questions and expected
    messages aside)."""
    seen = []

    def check():
        answer_questions(process)
        box = message_box(process)
        if box:
            seen.append(box)
            return True
        return condition()

    result = wait_for(what, check, timeout=timeout, process=process)
    if seen:
        raise DriveError(f"a message box while waiting for {what}: {seen[0]}")
    return result


def navigate(process, frame, item_name, shown):
    """Clicks the navigation item until shown() gives a value; that value."""
    item = wait_watching(f"the navigation item {item_name}",
                         lambda: (lambda c: c if sensitive(c) else None)(find(frame, "table cell", item_name)), process)
    last_click = [0.0]

    def arrived():
        value = shown()
        if value:
            return value
        if time.monotonic() - last_click[0] > 2.0:
            last_click[0] = time.monotonic()
            click(item)
        return None

    return wait_watching(f"the page of {item_name}", arrived, process)


def channel_name(frame, channel):
    """The name field of an IP channel (the fields named "Név" on the channels page; the e-mail names
    are numbered)."""
    names = find_all_shown(frame, "text", "Név")
    return names[channel - 1] if len(names) >= channel else None


def showing(frame, role, name):
    """The first accessible of this role and name that is on the screen."""
    return find_shown(frame, role, name)


def registry_has_mac(registry, mac):
    with sqlite3.connect(f"file:{registry}?mode=ro", uri=True, timeout=1) as db:
        return db.execute("SELECT 1 FROM MODULE WHERE MAC_IDENTIFIER = ?", (mac,)).fetchone() is not None


def drive(process, options, fixture_name, listed_mac):
    app = wait_for("the program on the accessibility bus", lambda: application(process.pid), process=process)
    frame = wait_for("the main window", lambda: find(app, "frame", WINDOW_TITLE), process=process)
    log("window shown")

    def button(name):
        return find_shown(frame, "push button", name) or find(frame, "push button", name)

    wait_watching("the connection", lambda: sensitive(button("Bontás")) and not sensitive(button("Kapcsolódás")),
                  process, timeout=CONNECT_WAIT)
    log("connected")

    navigate(process, frame, "Értesítési csatornák", lambda: (lambda f: f if has_state(f, pyatspi.STATE_SHOWING) else None)(
        channel_name(frame, 1)))
    transfer(process, frame, "Olvasás", "Olvasás", action="actRead")
    box = message_box(process)
    if box:
        raise DriveError(f"a message box after the read: {box}")
    log("read")
    wait_watching("the fixture's channel name", lambda: text_of(channel_name(frame, 1)) == fixture_name, process)
    log("fixture value shown")

    click(button("Bontás"))
    wait_watching("the disconnection", lambda: sensitive(button("Kapcsolódás")) and not sensitive(button("Bontás")),
                  process)
    log("disconnected")

    if options.mode == "cloud":
        # The servers page, the cloud server's row, and the account's device list into the registry.
        # The page counts as shown once its navigation item is selected: the server's name also
        # shows on the connection page.
        servers = "Szerverek/Szolgáltatások"
        item = find(frame, "table cell", servers)
        navigate(process, frame, servers,
                 lambda: has_state(item, pyatspi.STATE_SELECTED) and showing(frame, "table cell", "Felho"))
        fetch = button("Modullista")
        wait_watching("the device list button", lambda: sensitive(fetch), process)
        click(fetch)
        closed = []

        def fetched():
            if not closed and acknowledge(process, "Az eszközlista letöltése sikeres."):
                closed.append(True)
            return closed and registry_has_mac(options.registry, listed_mac)

        wait_watching("the device list in the registry", fetched, process)
        log("device list fetched")

    process.send_signal(signal.SIGTERM)
    wait_for("the program's end", lambda: process.poll() is not None, timeout=STEP_WAIT)
    log("window closed")


def main(options, fixture_name, listed_mac):
    return run(options.program, options.argument, options.env,
               lambda process: drive(process, options, fixture_name, listed_mac))
