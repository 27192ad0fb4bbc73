"""What a program's window shows, read through the accessibility bus, and its boxes answered.

collect() walks a window and gives every text the window shows as its own: captions of labels,
buttons, check boxes, group boxes and menu entries, column headers of grids, tips, window titles and
the items of a navigation tree. Grid cells, the contents of fields and the entries of lists are data
and are never collected; neither is anything that is not on the screen (a page behind the one shown,
a hidden column). Each text comes with its accessible path ("dialog/filler[2]/label[0]": role and
child index from the window down).

The helpers find a program's top windows and close a dialog the way its own buttons do, without
knowing their captions (the same code runs in every language): a dialog's button row keeps its close
button first; a message box shows an icon.
"""

import drive_quarl4kandros as drv

pyatspi = drv.pyatspi

WINDOW_ROLES = {"frame", "dialog", "alert", "window", "file chooser"}
# Roles whose accessible name is a caption of the window's own.
CAPTION_ROLES = {
    "label", "push button", "toggle button", "check box", "radio button", "panel", "page tab", "menu item",
    "check menu item", "radio menu item", "menu", "tool bar", "link", "heading", "static", "status bar",
    "tool tip", "header",
}
# Roles whose name is a value (the field's content, the chosen entry) or repeats a caption collected
# elsewhere (a field is named after its label, a row of a group after the group); their tips still count.
VALUE_ROLES = {"text", "password text", "combo box", "spin button", "slider", "progress bar", "filler",
               "scroll bar", "image", "separator", "layered pane", "page tab list", "scroll pane", "viewport"}
GRID_ROLES = {"table", "tree table", "tree"}
MENU_ROLES = {"popup menu", "menu"}
MENU_ITEM_ROLES = {"menu item", "check menu item", "radio menu item", "menu"}


class Shown:
    """One text on the screen: its kind ("caption", "tip", "title", "column header", "menu entry",
    "navigation item"), the role of the control showing it, the text and its accessible path."""

    __slots__ = ("kind", "role", "text", "path")

    def __init__(self, kind, role, text, path):
        self.kind, self.role, self.text, self.path = kind, role, text, path

    def as_dict(self):
        return {"kind": self.kind, "role": self.role, "text": self.text, "path": self.path}


def showing(node):
    return drv.has_state(node, pyatspi.STATE_SHOWING)


def width(node):
    """The width of a control on the screen; 0 for one the bus gives no place (a hidden column)."""
    try:
        return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width
    except Exception:
        return 0


def collect(window, navigation=None):
    """The texts window shows. navigation: the accessible path of the window's navigation tree, whose
    items are captions (other trees and tables are grids: only their column headers count)."""
    found = []
    try:
        role = window.getRoleName()
    except Exception:
        return found
    title = window.name or ""
    if title.strip():
        found.append(Shown("title", role, title, role))
    _children(window, role, navigation, found)
    return found


def _children(node, path, navigation, found):
    try:
        count = node.childCount
    except Exception:
        return
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        if child is not None:
            _visit(child, f"{path}/{_role(child)}[{index}]", navigation, found)


def _role(node):
    try:
        return node.getRoleName()
    except Exception:
        return "?"


def _visit(node, path, navigation, found):
    try:
        role = node.getRoleName()
        if role == "popup menu":
            # A button's menu is listed under it while closed: its entries are what the button offers.
            _menu(node, path, found)
            return
        if not node.getState().contains(pyatspi.STATE_SHOWING):
            return
        name = (node.name or "").strip()
        tip = (node.description or "").strip()
    except Exception:
        return
    if tip and tip != name:
        found.append(Shown("tip", role, tip, path))
    if role in GRID_ROLES:
        if path == navigation:
            _navigation(node, path, found)
        else:
            _headers(node, path, found)
        return
    if role in WINDOW_ROLES and name:
        found.append(Shown("title", role, name, path))
    elif role in CAPTION_ROLES and name:
        found.append(Shown("menu entry" if role in MENU_ITEM_ROLES else "caption", role, name, path))
    if role in ("combo box", "list"):
        return
    _children(node, path, navigation, found)


def _menu(menu, path, found):
    try:
        count = menu.childCount
    except Exception:
        return
    for index in range(count):
        try:
            item = menu.getChildAtIndex(index)
            role = item.getRoleName()
            name = (item.name or "").strip()
        except Exception:
            continue
        item_path = f"{path}/{role}[{index}]"
        if role in MENU_ITEM_ROLES and name:
            found.append(Shown("menu entry", role, name, item_path))
        if role in MENU_ROLES:
            _menu(item, item_path, found)
        else:
            for sub in range(item.childCount if role in MENU_ITEM_ROLES else 0):
                child = item.getChildAtIndex(sub)
                if child is not None and _role(child) in MENU_ROLES:
                    _menu(child, f"{item_path}/{_role(child)}[{sub}]", found)


def _headers(grid, path, found):
    """The captions of a grid's shown columns: the first children of a table on the bus are its
    column headers; a hidden column has no width."""
    try:
        columns = grid.queryTable().nColumns
    except Exception:
        columns = 0
    for index in range(min(columns, grid.childCount)):
        header = grid.getChildAtIndex(index)
        if header is None or _role(header) != "table column header":
            continue
        if width(header) <= 0:
            continue
        found.append(Shown("column header", "table column header", header.name or "", f"{path}/"
                           f"table column header[{index}]"))


def _navigation(tree, path, found):
    for index, cell in enumerate(navigation_cells(tree)):
        found.append(Shown("navigation item", "table cell", cell.name or "", f"{path}/table cell[{index}]"))


def navigation_cells(tree):
    """The shown cells of the navigation tree: group captions and page items, in order."""
    cells = []
    for index in range(tree.childCount):
        cell = tree.getChildAtIndex(index)
        if cell is not None and _role(cell) == "table cell" and showing(cell):
            cells.append(cell)
    return cells


def is_group(cell):
    """A navigation group (it folds its items) as opposed to a page item."""
    return drv.has_state(cell, pyatspi.STATE_EXPANDABLE) and not drv.has_state(cell, pyatspi.STATE_SELECTABLE)


def find_showing(root, role):
    """The accessibles with this role below root that are on the screen, in the order of the tree (the
    parts of the window that are not shown are not walked)."""
    found = []
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            if node is None or not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            node_role = node.getRoleName()
            if node is not root and node_role == role:
                found.append(node)
            if node is not root and node_role in GRID_ROLES | {"combo box"}:
                continue  # cells and list entries are data
            stack.extend(node.getChildAtIndex(i) for i in range(node.childCount - 1, -1, -1))
        except Exception:
            continue
    return found


def windows(app):
    """The program's top windows on the screen."""
    found = []
    for index in range(app.childCount if app is not None else 0):
        try:
            window = app.getChildAtIndex(index)
            if window is not None and _role(window) in WINDOW_ROLES and showing(window):
                found.append(window)
        except Exception:
            continue
    return found


def direct(node, role):
    """The children of node with this role, in order."""
    return [child for child in (node.getChildAtIndex(i) for i in range(node.childCount))
            if child is not None and _role(child) == role]


def button_row(dialog):
    """The push buttons of a dialog's button row (its last panel holding buttons), in order."""
    for row in reversed(direct(dialog, "filler") + direct(dialog, "panel")):
        buttons = direct(row, "push button")
        if buttons:
            return buttons
    return []


def is_message_box(dialog):
    """A message box: a dialog that shows an icon beside its text (a progress window shows one over its
    progress bar)."""
    for area in direct(dialog, "filler") + direct(dialog, "panel"):
        if any(showing(image) for image in direct(area, "image")) and not direct(area, "progress bar"):
            return True
    return False


def dismissal(dialog):
    """The button that leaves a dialog without a change: its close button (the first of its row) when
    shown (Cancel, Close, or the OK of an information); else, in a question, the last button (No); in
    a dialog without its close button (a wizard's first page), the first shown one (Back)."""
    buttons = button_row(dialog)
    if not buttons:
        return None
    if showing(buttons[0]):
        return buttons[0]
    shown = [button for button in buttons if showing(button)]
    if not shown:
        return None
    return shown[-1] if is_message_box(dialog) else shown[0]


def press(button):
    """Presses a button through its accessible action, as a keyboard user does; falls back to a
    click when it offers none."""
    try:
        actions = button.queryAction()
        for index in range(actions.nActions):
            if actions.getName(index).lower() in ("press", "click"):
                actions.doAction(index)
                return
    except Exception:
        pass
    drv.click(button)


def wait(what, condition, process, timeout=drv.STEP_WAIT, interval=0.1):
    return drv.wait_for(what, condition, timeout=timeout, process=process, interval=interval)
