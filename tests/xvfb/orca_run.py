#!/usr/bin/python3
"""Runs Debian's Orca with its debug output written line by line, so that what it speaks can be
read as soon as it speaks it (Orca writes its debug file through Python's block buffer).

Usage: orca_run.py DEBUG_FILE PREFERENCES_FOLDER

Orca refuses to start while another Orca of the same user runs, and gives its process the name
"orca" by which another finds it; here neither, so that runs of the test side by side (or a
user's own Orca) leave each other alone. Each run has its own D-Bus session and AT-SPI bus.
"""
import builtins
import sys

debug_file, preferences = sys.argv[1], sys.argv[2]
real_open = builtins.open


def open_lines(file, mode="r", buffering=-1, *args, **kwargs):
    if file == debug_file and "w" in mode:
        buffering = 1
    return real_open(file, mode, buffering, *args, **kwargs)


builtins.open = open_lines
launcher = {"__name__": "orca_launcher", "__file__": "/usr/bin/orca"}
with real_open("/usr/bin/orca", encoding="utf-8") as source:
    exec(compile(source.read(), "/usr/bin/orca", "exec"), launcher)
launcher["otherOrcas"] = lambda: []
launcher["setProcessName"] = lambda name: False
sys.argv = ["orca", "--debug-file", debug_file, "--user-prefs", preferences]
sys.exit(launcher["main"]())
