#!/usr/bin/python3
"""The windows speak the user's language: every text Quarl4Kandros and Mobrix show, checked.

For each program and each language (the built-in 1038, and 1033 through the shipped English.lng) a
tour runs in an X server and a D-Bus session of its own (main_window_tour.py: the main window after a
read from the simulated module over UDP, every page of its navigation and every dialog its toolbar
offers there, and a file dialog; mobrix_tour.py: every page of the wizard, and the file dialog of the
import's file page). Every text the windows show as their own (labels, buttons, menu entries, column
headers, group titles, tips, window titles) is collected through the accessibility bus with where it
was seen.

It fails on:
- a text that reads as an identifier ("GetStatus", "UevCfg", "ITEM.KEY", "RECORD_INDEX"; text_rules),
  in either language;
- in English, a text of the window's own that is still Hungarian;
- a file dialog whose texts (Qt's own: "Look in:", "File name:", "Files of type:", "Cancel") are not
  in the run's language: Qt's Hungarian ("Mégse", "Fájl neve:"...) in the built-in language, Qt's
  English in English (file_dialogs.py);
- in the built-in language, a fixed caption of the system that is not in its place (the navigation
  items, the grid and command buttons, the connection page's group, the protected settings' check
  boxes, the input dialog's groups, the dialogs' titles, the wizard's operations);
- a tour that could not be completed.
Data is not checked: grid cells, field contents and list entries are not collected, and a label that
shows a value of the module or the registry is left out.

    tests/acceptance/window_texts.py [--build DIR] [--language 1038|1033] [--program Quarl4Kandros|Mobrix]
                                     [--report-only] [--json FILE] [--screenshots DIR] [--serial]

--report-only: print the findings and end with 0; --json: write everything collected and found there;
--screenshots: pictures of every page and the main dialogs of Quarl4Kandros, in the built-in language into
DIR and in English into DIR/en, under the same names;
--serial: one tour at a time (by default they run side by side).
The report lists each offending text once, with its program, language, place (page or dialog), role,
kind and accessible path; the places where the same text was seen again are counted.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "ui", "driver"))

import fixed_captions  # noqa: E402
import text_rules  # noqa: E402

PROGRAMS = ["Quarl4Kandros", "Mobrix"]
LANGUAGES = ["1038", "1033"]
SCREEN = "1600x1200x24"
# The whole run, within ctest's limit for it; each tour waits for its own steps well inside it.
RUN_LIMIT = 180
STOP_WAIT = 20


# ---- the texts ----

def text_findings(result):
    """A finding for each text that reads as an identifier (or, in English, as Hungarian): one per
    text, role and place (page or dialog) with the first accessible path it was seen at; how often
    it was seen elsewhere (other controls of the place, the same control on other pages) is counted."""
    data = set(result["data"])
    english = result["language"] == "1033"
    found = {}
    controls = {}
    for place in result["places"]:
        for text in place["texts"]:
            value = text["text"]
            if not value.strip() or text_rules.is_data(value, data):
                continue
            reasons = []
            reason = text_rules.identifier_reason(value)
            if reason:
                reasons.append(("identifier", reason))
            if english:
                reason = text_rules.hungarian_reason(value)
                if reason:
                    reasons.append(("Hungarian", reason))
            for rule, reason in reasons:
                # The same control seen again on another page (the toolbar, the navigation) counts
                # for the place it was first seen on.
                control = controls.setdefault((rule, value, text["role"], text["path"]), place["place"])
                key = (rule, value, text["role"], control)
                if key in found:
                    found[key]["again"] += 1
                    continue
                found[key] = {"program": result["program"], "language": result["language"], "rule": rule,
                              "text": value, "reason": reason, "place": control, "role": text["role"],
                              "kind": text["kind"], "path": text["path"], "again": 0}
    return list(found.values())


def qt_findings(result):
    """A finding for each file dialog that lacks Qt's texts in the run's language."""
    return [{"program": result["program"], "language": result["language"], "rule": "Qt",
             "text": ", ".join(finding["missing"]), "reason": "shown: " + " | ".join(finding["shown"]),
             "place": finding["place"], "role": "", "kind": "", "path": "", "again": 0}
            for finding in result.get("qt", [])]


def findings_of(result):
    findings = text_findings(result) + qt_findings(result)
    if result["language"] == "1038":
        findings += fixed_captions.findings(result)
    for error in result["errors"]:
        findings.append({"program": result["program"], "language": result["language"], "rule": "tour",
                         "text": "", "reason": error, "place": "", "role": "", "kind": "", "path": "", "again": 0})
    return findings


def report(results, findings):
    lines = []
    for result in results:
        count = sum(len(place["texts"]) for place in result["places"])
        lines.append(f"{result['program']} {result['language']}: {len(result['places'])} places, {count} texts")
    order = {"tour": 0, "Qt": 1, "caption": 2, "identifier": 3, "Hungarian": 4}
    findings = sorted(findings, key=lambda f: (f["program"], f["language"], order[f["rule"]], f["place"], f["path"]))
    for finding in findings:
        if finding["rule"] == "tour":
            lines.append(f"FINDING [{finding['program']} {finding['language']}] tour: {finding['reason']}")
        elif finding["rule"] == "Qt":
            lines.append(f"FINDING [{finding['program']} {finding['language']}] Qt's texts not in the language: "
                         f"{finding['place']}: missing '{finding['text']}'; {finding['reason']}")
        elif finding["rule"] == "caption":
            lines.append(f"FINDING [{finding['program']} {finding['language']}] caption: {finding['place']}: "
                         f"{finding['reason']}; shown: '{finding['text']}'")
        else:
            again = f" (seen {finding['again']} more times)" if finding["again"] else ""
            text = finding["text"].replace("\r", "\\r").replace("\n", "\\n")
            lines.append(f"FINDING [{finding['program']} {finding['language']}] {finding['rule']} "
                         f"({finding['reason']}): '{text}' | {finding['place']} | {finding['role']} "
                         f"({finding['kind']}) | {finding['path']}{again}")
    lines.append(f"{len(findings)} findings")
    return "\n".join(lines)


# ---- the runs ----

def session(options):
    """One tour, inside its X server and D-Bus session. Stopped by SIGTERM (its time is up), it ends
    the program and the simulated module and writes what it has collected."""

    def stop(number, _frame):
        raise SystemExit(128 + number)

    signal.signal(signal.SIGTERM, stop)
    if options.session == "Quarl4Kandros":
        import main_window_tour
        return main_window_tour.run(options.build, options.language, options.screenshots, options.out)
    import mobrix_tour
    return mobrix_tour.run(options.build, options.language, options.out)


def screenshot_folder(folder, language):
    """Where the pictures of a language go: the built-in language's into the folder, English into its en/."""
    return folder if language == "1038" else os.path.join(folder, "en")


def start_tour(program, language, options, folder):
    out = os.path.join(folder, f"{program}-{language}.json")
    command = ["/usr/bin/python3", os.path.join(HERE, "xvfb_session.py"), "-s", f"-screen 0 {SCREEN}",
               "dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(__file__), "--session", program,
               "--language", language, "--build", options.build, "--out", out]
    if options.screenshots and program == "Quarl4Kandros":
        command += ["--screenshots", screenshot_folder(options.screenshots, language)]
    environment = dict(os.environ)
    for key in ("QT_QPA_PLATFORM", "XDG_DATA_DIRS", "KANDROS_PROGRAM_DIR"):
        environment.pop(key, None)
    runtime = os.path.join(folder, f"runtime-{program}-{language}")
    os.mkdir(runtime, 0o700)
    environment["XDG_RUNTIME_DIR"] = runtime
    log_file = open(os.path.join(folder, f"{program}-{language}.log"), "w")
    process = subprocess.Popen(command, env=environment, start_new_session=True, stdout=log_file,
                               stderr=subprocess.STDOUT)
    return {"program": program, "language": language, "process": process, "out": out, "log": log_file}


def finish_tour(tour, deadline):
    process = tour["process"]
    try:
        process.wait(timeout=max(1.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        # The tour ends its program and the simulated module on SIGTERM; what does not end is killed.
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=STOP_WAIT)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    tour["log"].close()
    with open(tour["log"].name, encoding="utf-8", errors="replace") as file:
        output = file.read()
    if os.path.exists(tour["out"]):
        with open(tour["out"], encoding="utf-8") as file:
            result = json.load(file)
    else:
        result = {"program": tour["program"], "language": tour["language"], "places": [], "observed": {},
                  "data": [], "errors": [f"the tour ended ({process.returncode}) without a result"]}
    if result["errors"] or process.returncode != 0:
        result["errors"].append("the tour's output (end):\n" + output[-4000:])
    return result


def outer(options):
    for tool in ("Xvfb", "dbus-run-session"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing (scripts/deps installs it)", file=sys.stderr)
            return 2
    programs = [options.program] if options.program else PROGRAMS
    for program in programs:
        if not os.access(os.path.join(options.build, "bin", program), os.X_OK):
            print(f"build {program} first ({options.build}/bin/{program} is missing)", file=sys.stderr)
            return 2
    languages = [options.language] if options.language else LANGUAGES
    folder = tempfile.mkdtemp(prefix="window-texts-")
    started = time.monotonic()
    deadline = started + RUN_LIMIT
    results = []
    try:
        pairs = [(program, language) for program in programs for language in languages]
        if options.serial:
            for program, language in pairs:
                results.append(finish_tour(start_tour(program, language, options, folder), deadline))
        else:
            tours = [start_tour(program, language, options, folder) for program, language in pairs]
            results = [finish_tour(tour, deadline) for tour in tours]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    findings = [finding for result in results for finding in findings_of(result)]
    print(report(results, findings), flush=True)
    print(f"({time.monotonic() - started:.0f} s)", flush=True)
    if options.json:
        with open(options.json, "w", encoding="utf-8") as file:
            json.dump({"results": results, "findings": findings}, file, ensure_ascii=False, indent=1)
    if findings and not options.report_only:
        print("WINDOW TEXTS FAILED", flush=True)
        return 1
    print("WINDOW TEXTS PASSED" if not findings else "WINDOW TEXTS: findings reported only", flush=True)
    return 0


def main():
    parser = argparse.ArgumentParser(description="The windows' own texts: no identifiers, English in English.")
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--language", choices=LANGUAGES)
    parser.add_argument("--program", choices=PROGRAMS)
    parser.add_argument("--report-only", action="store_true")
    parser.add_argument("--json")
    parser.add_argument("--screenshots")
    parser.add_argument("--serial", action="store_true")
    parser.add_argument("--session", choices=PROGRAMS, help=argparse.SUPPRESS)
    parser.add_argument("--out", help=argparse.SUPPRESS)
    options = parser.parse_args()
    options.build = os.path.abspath(options.build)
    if options.screenshots:
        options.screenshots = os.path.abspath(options.screenshots)
    if options.session:
        return session(options)
    return outer(options)


if __name__ == "__main__":
    sys.exit(main())
