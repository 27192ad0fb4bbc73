"""Qt's own file dialog as the programs open it, read through the accessibility bus.

The dialog's labels and buttons are Qt's texts, not the program's: they follow the program's language
through Qt's translation of its own texts (Debian's qt6-translations-l10n). check() notes what a
dialog does not show in the run's language; close() leaves the dialog through its Cancel button (found
by its name in either language, so a dialog in the wrong language is still closed).
"""

import drive_quarl4kandros as drv
import shown_texts as shown

pyatspi = drv.pyatspi

# What every file dialog (for opening or saving) shows, as the bus names it (mnemonics removed), by
# the run's language: Qt's English and its Hungarian translation.
TEXTS = {
    "1038": ["Keresés itt:", "Fájl neve:", "Fájlok típusa:", "Mégse"],
    "1033": ["Look in:", "File name:", "Files of type:", "Cancel"],
}
CANCEL = {"1038": "Mégse", "1033": "Cancel"}
KEY_ESCAPE = 0xFF1B


def check(texts, language, place):
    """A finding ({"place", "missing", "shown"}) when the dialog's texts (shown_texts.collect) lack one
    of the run's language; None when it shows them all."""
    names = [text.text.strip() for text in texts]
    missing = [text for text in TEXTS[language] if text not in names]
    if not missing:
        return None
    return {"place": place, "missing": missing, "shown": sorted(set(names))}


def is_file_dialog(window):
    """A window with the three fields of Qt's file dialog, in either language (the caption of the
    folder, the name and the type)."""
    names = {text.text.strip() for text in shown.collect(window)}
    return any(all(text in names for text in texts[:3]) for texts in TEXTS.values())


def close(window, process):
    """Presses the dialog's Cancel button and waits until the dialog is gone; Escape when it has none
    in either language."""
    buttons = [button for name in CANCEL.values() for button in drv.find_all_shown(window, "push button", name)]
    if buttons:
        shown.press(buttons[0])
    else:
        pyatspi.Registry.generateKeyboardEvent(KEY_ESCAPE, None, pyatspi.KEY_SYM)

    def gone():
        try:
            return not shown.showing(window)
        except Exception:  # the dialog's accessible went with it
            return True

    shown.wait("the file dialog closed", gone, process)
