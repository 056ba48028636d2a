#!/usr/bin/python3
"""What a screen reader hears of the program, read through the AT-SPI bus with pyatspi.

Run by atspi.sh with the program already up on covers.cat (three entries) in a display and an
AT-SPI bus of its own. Keys go in through xdotool, as a user's would; every check reads what the
bus reports: the names of the objects that take the focus, the names in the trees, the header's
action. Prints what it heard, one line a step, and exits 1 at the first mismatch.

Usage: atspi_check.py check WINDOW_ID
       atspi_check.py year WINDOW_ID PICTURE   (the form with 2000 in its Year list, closed in
                                                PICTURE and opened in PICTURE-open.png)
       atspi_check.py exit WINDOW_ID           (File > Exit)
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

ROWS = [
    "#00001, Handle alpha, Title First, Date 1997/05/--",
    "#00002, Handle beta, Group(s) Crew, Country Poland, Title Second, Date 1999/03/07, "
    "Additional remarks x",
    "#00003, Handle gamma, Title Third, Date ----/--/--",
]

focused = []
sources = []


def on_focus(event):
    if event.detail1 != 1:
        return
    try:
        focused.append((event.source.getRoleName(), event.source.name or ""))
        sources.append(event.source)
    except Exception as error:  # an object gone before it could be read
        focused.append(("gone", str(error)))


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
context = GLib.MainContext.default()


def pump(seconds):
    end = time.time() + seconds
    while time.time() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def key(*keys):
    focused.clear()
    sources.clear()
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def heard(what, predicate, seconds=10.0):
    """The last focus event once `predicate` holds for it; fails after `seconds`."""
    end = time.time() + seconds
    while time.time() < end:
        pump(0.05)
        if focused and predicate(*focused[-1]):
            # Anything right behind it counts too: the last word is what the reader says.
            pump(0.3)
            if predicate(*focused[-1]):
                print(f"{what}: {focused[-1][0]} '{focused[-1][1]}'", flush=True)
                return focused[-1]
    fail(f"{what}: heard {focused[-3:] or 'nothing'}")


def open_menu(keys, title):
    """Opens a menu with its Alt key and waits until an item of it has the focus. On a slow or
    busy machine the menu can close again at once, the list taking the focus back (the window
    manager's late word on the key): then the key is pressed once or twice more."""
    def opened(role, name):
        return role == "menu item" and name != title

    for attempt in range(3):
        key(keys)
        end = time.time() + 10
        closed_since = None
        while time.time() < end:
            pump(0.05)
            if focused and opened(*focused[-1]):
                pump(0.3)
                if opened(*focused[-1]):
                    print(f"{title} menu: {focused[-1][0]} '{focused[-1][1]}'", flush=True)
                    return focused[-1]
            back = focused and focused[-1][0] in ("table", "table cell") and len(focused) > 1
            if back and closed_since is None:
                closed_since = time.time()
            if closed_since is not None and time.time() - closed_since > 1.0:
                break  # the menu opened and closed again
        else:
            break
    fail(f"{title} menu: heard {focused[-3:] or 'nothing'}")


def app():
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            candidate = desktop.getChildAtIndex(i)
            if candidate is not None and candidate.name == "Tembrolia":
                return candidate
        pump(0.1)
    fail("the program is not on the bus")


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def find(node, role, name=None):
    for child in children(node):
        if child.getRoleName() == role and (name is None or child.name == name):
            return child
    return None


def window(program, role, name, seconds=5.0):
    end = time.time() + seconds
    while time.time() < end:
        found = find(program, role, name)
        if found is not None:
            return found
        pump(0.05)
    fail(f"no {role} '{name}' on the bus")


def unnamed(node, path="", found=None):
    """Everything focusable or with an action under `node` that has no name. Of the table, its
    headers and the first cell of each row, which takes the focus for its row (an empty cell
    of another column reads as blank)."""
    found = [] if found is None else found
    state = node.getState()
    try:
        actions = node.queryAction().nActions
    except NotImplementedError:
        actions = 0
    if (state.contains(pyatspi.STATE_FOCUSABLE) or actions) and not node.name:
        found.append(f"{path} {node.getRoleName()}")
    children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    if node.getRoleName() == "table":
        cells = node.queryTable()
        children = [c for c in children if c.getRoleName() == "table column header"]
        children += [cells.getAccessibleAt(r, 0) for r in range(cells.nRows)]
    for i, child in enumerate(children):
        unnamed(child, f"{path}/{i}", found)
    return found


def activate(window_id, program):
    """Brings the main window to the front and waits until it is active with the keyboard focus
    in its list, so that what the window manager does late cannot close a menu opened next."""
    subprocess.run(["xdotool", "windowactivate", "--sync", window_id], check=True)
    frame = find(program, "frame", "Tembrolia")
    table = find(frame, "table")
    end = time.time() + 10
    while True:
        pump(0.1)
        frame.clear_cache()
        table.clear_cache()
        if (frame.getState().contains(pyatspi.STATE_ACTIVE) and
                table.getState().contains(pyatspi.STATE_FOCUSED)):
            break
        if time.time() > end:
            fail("the main window did not become active with its list focused")
    pump(0.5)


def first_column(table):
    table.clear_cache()
    cells = table.queryTable()
    return [cells.getAccessibleAt(r, 0).name.split(",")[0] for r in range(cells.nRows)]


def check(window_id):
    program = app()
    frame = find(program, "frame", "Tembrolia")
    table = find(frame, "table")
    if table is None or table.name != "covers.cat":
        fail(f"the list is named '{table.name if table else None}', not 'covers.cat'")
    print("list: table 'covers.cat'")

    # Everything clickable in the toolbar is named, the Print button too.
    bar = find(frame, "tool bar")
    names = [(c.getRoleName(), c.name) for c in children(bar)
             if c.getRoleName() in ("push button", "check box", "toggle button")]
    if any(not name for _, name in names) or ("push button", "Print") not in names:
        fail(f"toolbar buttons: {names}")
    print("toolbar: " + ", ".join(f"{role} '{name}'" for role, name in names))
    # Menu items are named by their text, the key as the accelerator.
    file_menu = find(find(find(frame, "menu bar"), "menu item", "File"), "popup menu")
    new = find(file_menu, "menu item", "New")
    if new is None:
        fail("File > New is named " + str([c.name for c in children(file_menu)]))
    binding = new.queryAction().getKeyBinding(0)
    if "Ctrl+N" not in binding:
        fail(f"File > New has the key binding '{binding}'")
    print(f"menu item: 'New', key binding '{binding}'")
    if unnamed(frame):
        fail(f"unnamed in the main window: {unnamed(frame)}")
    print("main window: nothing focusable or clickable without a name, hidden or shown")

    activate(window_id, program)

    # The first key after start announces its row; so do the others that move between rows.
    for keys, row in (("Down", 0), ("Down", 1), ("End", 2), ("Home", 0)):
        key(keys)
        heard(keys, lambda role, name, row=row: role == "table cell" and name == ROWS[row])

    # Tab moves nothing: the selection stays on the first row.
    key("Tab", "Tab", "shift+Tab", "Tab")
    pump(0.5)
    selected = list(table.queryTable().getSelectedRows())
    if selected != [0]:
        fail(f"after Tab the selected rows are {selected}")
    print("Tab, Tab, Shift+Tab, Tab: the first row stays selected")

    # Tab goes to the header row, where the headers are heard as they are reached, and Escape
    # back to the rows.
    key("Tab")
    heard("Tab to the headers", lambda role, name: role == "table column header" and name == "ID")
    key("Right")
    heard("Right", lambda role, name: role == "table column header" and name == "Handle")
    key("Escape")
    heard("Escape to the rows", lambda role, name: role == "table cell" and name == ROWS[0])

    # A header's press action sorts as a click does: ID, the key in force, turns descending.
    header = table.getChildAtIndex(1)
    action = header.queryAction()
    actions = [action.getName(i) for i in range(action.nActions)]
    if header.getRoleName() != "table column header" or header.name != "ID" or not actions:
        fail(f"first header: {header.getRoleName()} '{header.name}', actions {actions}")
    action.doAction(0)
    pump(0.5)
    order = first_column(table)
    if order != ["#00003", "#00002", "#00001"]:
        fail(f"after the ID header's {actions[0]} the rows read {order}")
    print(f"header: table column header 'ID', actions {actions}; after {actions[0]}: {order}")
    action.doAction(0)
    pump(0.5)
    if first_column(table) != ["#00001", "#00002", "#00003"]:
        fail("a second press did not sort ascending")

    # The form: its fields in tab order and in their groups; closing it brings the focus home.
    open_menu("alt+i", "Item")
    key("e")
    heard("Item > Edit", lambda role, name: role == "text" and name == "Handle")
    form = window(program, "dialog", "Edit Item")
    if unnamed(form):
        fail(f"unnamed in the form: {unnamed(form)}")
    fields = []
    shown = []
    for group in children(form):
        if group.getRoleName() != "panel":
            continue
        for field in children(group):
            if field.getRoleName() in ("text", "combo box"):
                labels = [t.name for r in field.getRelationSet()
                          if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                          for t in [r.getTarget(i) for i in range(r.getNTargets())]]
                fields.append((group.name, field.getRoleName(), field.name, labels))
            if field.getRoleName() == "combo box":
                text = field.queryText()
                shown.append(text.getText(0, text.characterCount))
    # A list's value is its text too, for a reader that names it by its label.
    if shown != ["<unknown>", "--", "05", "1997"]:
        fail(f"the lists' texts: {shown}")
    print("form lists' texts: " + ", ".join(shown))
    first = [(g, n) for g, _, n, _ in fields[:3]]
    if first != [("Author", "Handle"), ("Author", "Group(s)"), ("Author", "Real name")]:
        fail(f"the form's first fields: {fields[:3]}")
    for group, role, name, labels in fields[:3]:
        print(f"form field: {role} '{name}' in panel '{group}', labelled by {labels}")
    # A list is named by its current text; its label says what it is.
    order = [(g, n if r == "text" else labels[0].rstrip(":")) for g, r, n, labels in fields]
    if order != [("Author", "Handle"), ("Author", "Group(s)"), ("Author", "Real name"),
                 ("Author", "Country"), ("Cover", "Title"), ("Cover", "Additional remarks"),
                 ("Date", "Day"), ("Date", "Month"), ("Date", "Year")]:
        fail(f"the form's fields in the order of its tree: {order}")
    print("form order: " + " | ".join(f"{g} > {n}" for g, n in order))
    key("Escape")
    heard("form closed", lambda role, name: role == "table cell" and name == ROWS[0])

    # The About box.
    open_menu("alt+h", "Help")
    key("a")
    heard("Help > About", lambda role, name: role == "push button" and name == "OK")
    key("Escape")
    heard("About closed", lambda role, name: role == "table cell" and name == ROWS[0])

    # Delete: Yes; no row is selected then, so the named list takes the focus.
    key("Down")
    heard("Down", lambda role, name: role == "table cell" and name == ROWS[1])
    open_menu("alt+i", "Item")
    key("d")
    heard("Item > Delete", lambda role, name: role == "push button" and name == "Yes")
    key("Return")
    heard("Delete answered Yes", lambda role, name: role == "table" and name == "covers.cat")
    key("Down")
    heard("Down after the Delete", lambda role, name: role == "table cell" and name == ROWS[2])

    # Ctrl+N: the save question (the Delete is not saved), No; the list is empty and untitled.
    key("ctrl+n")
    heard("Ctrl+N", lambda role, name: role == "push button" and name == "Yes")
    key("n")
    heard("New answered No", lambda role, name: role == "table" and name == "Covers")

    # The Open dialog, cancelled.
    key("ctrl+o")
    window(program, "dialog", "Open")
    heard("Ctrl+O", lambda role, name: role not in ("table", "table cell"))
    key("Escape")
    heard("Open cancelled", lambda role, name: role == "table" and name == "Covers")

    # Open of a catalogue: the main window is active again, its list focused and named for it.
    key("ctrl+o")
    window(program, "dialog", "Open")
    heard("Ctrl+O", lambda role, name: role == "text")
    subprocess.run(["xdotool", "type", "--delay", "30", os.path.abspath("other.cat")], check=True)
    key("Return")
    heard("Open", lambda role, name: role == "table" and name == "other.cat")
    end = time.time() + 10
    while True:
        pump(0.1)
        frame.clear_cache()
        if frame.getState().contains(pyatspi.STATE_ACTIVE):
            break
        if time.time() > end:
            fail("after Open the main window is not active")
    print("after Open: the main window is active")


def year(window_id, picture):
    activate(window_id, app())
    open_menu("alt+i", "Item")
    key("n")
    heard("Item > Insert", lambda role, name: role == "text" and name == "Handle")
    # Tab to the Year list, 2000 chosen (the twelfth of its 22 entries), then the list opened.
    key(*(["Tab"] * 8))
    heard("Year", lambda role, name: role == "combo box")
    year_list = sources[-1]
    key("End", *(["Up"] * 10))
    end = time.time() + 10
    while True:
        pump(0.1)
        year_list.clear_cache()
        if year_list.name == "2000":
            break
        if time.time() > end:
            fail(f"the Year list shows '{year_list.name}'")
    pump(0.5)
    subprocess.run(["import", "-window", "root", picture], check=True)
    print("picture: " + picture)
    key("alt+Down")
    # The opened list takes the focus, on its entry 2000 first.
    heard("Year list opened", lambda role, name: role in ("list", "list item"))
    if ("list item", "2000") not in focused:
        fail(f"the opened Year list: {focused}")
    pump(0.5)
    opened = picture.replace(".png", "-open.png")
    subprocess.run(["import", "-window", "root", opened], check=True)
    print("picture: " + opened)
    key("Escape")
    heard("Year list closed", lambda role, name: role == "combo box" and name == "2000")
    key("Escape")
    heard("form cancelled", lambda role, name: role in ("table", "table cell"))


def exit_program(window_id):
    """Opens File with its key and presses Exit through its action. Qt's bridge holds a copy of
    every key event until the bus answers (100 ms at most) and does not free the copies still
    held when the program ends: Exit taken by its key would end the program with that key's
    release in hand, which a sanitizer build reports as a leak of Qt's."""
    activate(window_id, app())
    open_menu("alt+f", "File")
    item = sources[-1]
    menu = item.parent
    exit_item = next((child for child in children(menu) if child.name == "Exit"), None)
    if exit_item is None:
        fail(f"no Exit in the File menu: {[child.name for child in children(menu)]}")
    # The bus's answers to the keys before, which a sanitizer build on a busy machine gets late.
    pump(1.5)
    try:
        exit_item.queryAction().doAction(0)
    except Exception:  # the program may end before it answers
        pass


if __name__ == "__main__":
    if sys.argv[1] == "check":
        check(sys.argv[2])
    elif sys.argv[1] == "exit":
        exit_program(sys.argv[2])
    else:
        year(sys.argv[2], sys.argv[3])
    print("PASS", flush=True)
