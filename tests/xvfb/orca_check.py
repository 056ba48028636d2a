#!/usr/bin/python3
"""What Orca itself speaks of the program: keys go in through xdotool as a user's would, and
every check reads Orca's speech from its debug file (the "SPEECH OUTPUT" lines), which Orca writes
whether or not a speech server is there.

Run by orca.sh with the program up on covers.cat (three entries) and Orca running. Prints the
transcript, one line a step: the keys and what Orca said after them; exits 1 at the first step
whose speech is not what a user must hear.

Usage: orca_check.py DEBUG_FILE WINDOW_ID FOLDER [explore]
FOLDER holds covers.cat and other.cat; with "explore" a mismatch is printed and the run goes on,
to hear a whole run of a build that fails.
"""
import re
import subprocess
import sys
import time

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)?\s*(?:\{.*\}|\[.*\])?$")


class Speech:
    """The utterances Orca has written to its debug file since the last key."""

    def __init__(self, path):
        self.file = open(path, encoding="utf-8", errors="replace")
        self.partial = ""
        self.heard = []

    def read(self):
        chunk = self.file.read()
        if not chunk:
            return
        lines = (self.partial + chunk).split("\n")
        self.partial = lines.pop()
        for line in lines:
            found = SPOKEN.search(line)
            if found and found.group(1).strip():
                self.heard.append(found.group(1).strip())

    def forget(self):
        self.read()
        self.heard = []


EXPLORE = False


def fail(message):
    print("FAIL: " + message, flush=True)
    if not EXPLORE:
        sys.exit(1)


class User:
    def __init__(self, speech):
        self.speech = speech

    def keys(self, *keys):
        self.speech.forget()
        subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "120", *keys],
                       check=True)

    def switches(self, keys, step, *expected, absent=()):
        """Presses `keys`, the last of which opens or closes a window, holding that last key down
        until the speech holds `expected` (see hears). Orca takes the active window from the
        application at each key: a release that reached it after the other window was active
        but before that window's activation event would leave the window's name unsaid."""
        *first, last = keys
        self.speech.forget()
        if first:
            # As keys() sends them, and as far apart from the last.
            subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "120", *first],
                           check=True)
            time.sleep(0.12)
        subprocess.run(["xdotool", "keydown", "--clearmodifiers", last], check=True)
        try:
            return self.hears(step, *expected, absent=absent)
        finally:
            subprocess.run(["xdotool", "keyup", last], check=True)

    def type(self, text):
        self.speech.forget()
        subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)

    def hears(self, step, *expected, absent=(), seconds=15.0):
        """Waits until the speech since the keys holds each of `expected` in this order (as
        whole utterances or their starts), then a moment more for what follows; fails on any
        utterance in `absent` or when the deadline passes."""
        end = time.time() + seconds
        while True:
            time.sleep(0.1)
            self.speech.read()
            if in_order(self.speech.heard, expected):
                break
            if time.time() > end:
                fail(f"{step}: expected {list(expected)}, heard {self.speech.heard}")
                break
        time.sleep(1.0)
        self.speech.read()
        said = self.speech.heard
        for text in absent:
            if any(utterance.startswith(text) for utterance in said):
                fail(f"{step}: heard '{text}' in {said}")
        print(f"{step}: " + " | ".join(said), flush=True)
        return said


def in_order(heard, expected):
    at = 0
    for text in expected:
        while at < len(heard) and not heard[at].startswith(text):
            at += 1
        if at == len(heard):
            return False
        at += 1
    return True


ROW1 = "#00001, Handle alpha, Title First, Date 1997/05/--"
ROW2 = ("#00002, Handle beta, Group(s) Crew, Country Poland, Title Second, Date 1999/03/07, "
        "Additional remarks x")
ROW3 = "#00003, Handle gamma, Title Third, Date ----/--/--"
OTHER1 = "#00001, Handle omega, Title Other, Date 2004/--/--"


def main(debug_file, window_id, folder):
    user = User(Speech(debug_file))
    subprocess.run(["xdotool", "windowactivate", "--sync", window_id], check=True)
    user.hears("start", "Tembrolia")

    # The first row, heard once and whole: its entry, and not each cell again after it.
    user.keys("Down")
    user.hears("Down: the first row", ROW1, absent=("alpha", "First", "1997/05/--"))
    user.keys("Down")
    user.hears("Down: the second row", ROW2, absent=("beta", "Crew", "Poland", "Second"))

    # A menu is heard by its name as it opens, then its item.
    user.keys("alt+i")
    user.hears("Alt+I", "Item", "Edit")
    user.keys("Escape", "Escape")
    user.hears("Escape, Escape", ROW2)
    user.keys("alt+f")
    user.hears("Alt+F", "File", "New")
    user.keys("Escape", "Escape")
    user.hears("Escape, Escape", ROW2)

    # Edit: each list heard with its label and its value, and a change by key.
    user.switches(("alt+i", "e"), "Item > Edit", "Edit Item", "Handle")
    user.keys("Tab", "Tab", "Tab")
    user.hears("Tab to Country", "Country", "Poland")
    user.keys("Down")
    user.hears("Down in Country", "Slovakia")
    user.keys("Tab", "Tab", "Tab")
    user.hears("Tab to Day", "Day", "07")
    user.keys("Tab")
    user.hears("Tab to Month", "Month", "03")
    user.keys("Down")
    user.hears("Down in Month", "04")
    user.switches(("Return",), "OK", "Tembrolia",
                  "#00002, Handle beta, Group(s) Crew, Country Slovakia, Title Second, "
               "Date 1999/04/07")

    # Delete, answered Yes: no row is selected then, and the list is heard.
    user.switches(("alt+i", "d"), "Item > Delete", "alert Delete Item",
                  "Are you sure you want to delete this item?", "Yes")
    user.switches(("Return",), "Delete answered Yes", "covers.cat")

    # Sorting by keys: Tab to the header row, Right to Handle, Space twice (ascending, then
    # descending), Escape back to the rows, where Home finds gamma first.
    user.keys("Tab")
    user.hears("Tab: the header row", "ID")
    user.keys("Right")
    user.hears("Right", "Handle")
    user.keys("space", "space")
    user.keys("Escape")
    user.hears("Space, Space, Escape", "covers.cat")
    user.keys("Home")
    user.hears("Home: sorted by Handle, descending", ROW3)

    # Insert: the form, a handle typed, a country chosen by key, OK.
    user.switches(("alt+i", "n"), "Item > Insert", "Insert New Item", "Handle")
    user.type("delta")
    user.keys("Tab", "Tab", "Tab")
    user.hears("Tab to Country", "Country", "<unknown>")
    user.keys("Down")
    user.hears("Down in Country", "Australia")
    user.switches(("Return",), "OK", "Tembrolia")
    user.keys("Home", "Down")
    user.hears("Home, Down: the new entry in its sorted place",
               "#00004, Handle delta, Country Australia, Date ----/--/--")

    # Save As (File > Save), then Open of another catalogue: the main window is active again,
    # its list named for the file and heard.
    user.switches(("alt+f", "s"), "File > Save", "Save As", "File name")
    user.type(folder + "/saved.cat")
    user.switches(("Return",), "saved.cat saved", "Tembrolia", "saved.cat")
    user.switches(("ctrl+o",), "Ctrl+O", "Open", "File name")
    user.type(folder + "/other.cat")
    user.switches(("Return",), "other.cat opened", "Tembrolia", "other.cat")
    user.keys("Down")
    user.hears("Down after Open", OTHER1, absent=("omega",))

    # A message box: its title, its question and its default button.
    user.switches(("alt+i", "d"), "Item > Delete", "alert Delete Item",
                  "Are you sure you want to delete this item?", "Yes")
    user.switches(("Escape",), "Delete answered No", OTHER1)


if __name__ == "__main__":
    EXPLORE = bool(sys.argv[4:])
    main(*sys.argv[1:4])
    print("PASS", flush=True)
