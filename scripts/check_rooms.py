#!/usr/bin/env python3
"""Fails when a production file includes a header of a room above its own.

A room is a folder of the project and a library of its own; a room may use
only the rooms below it. The order below is the one place where it is
written. Tests and benchmarks sit on top and may use every room.

Usage: check_rooms.py [ROOT]   (ROOT defaults to the project's root)
Exit status 0 when every include goes down or stays in its room, 1 otherwise,
with one line per climbing include: FILE:LINE: includes "HEADER" (room ...).
"""

import os
import re
import sys

# From the bottom up. A nested folder is a room of its own, above or below
# the folder that holds it as listed here.
ROOMS = [
    "sensors",         # the line protocol, the ports, the manager: no Qt
    "sim",             # the board simulator
    "texts",           # text tables, language, settings file, number formatting
    "analysis",        # capture means, least-squares fit, hit test: no widgets
    "samples",         # copies out of the sample histories under the manager's mutex
    "export",          # workbook writer and nearest-time pairing: no widgets
    "update",          # the update feed and its verdict: no widgets
    "recorder",        # recording without a window
    "widgets",         # theme, value label, text helpers
    "plot",            # the plot surface and its parts
    "table",           # the sample table, its scroll bar and its model
    "views",           # Monitor, V/I and point inspection
    "update/dialogs",  # the update dialogs
    "app",             # the window that composes everything
]

# Folders that are not rooms of the program.
OUTSIDE = {"tests", "bench", "scripts", "resources", ".git", ".ci"}

SOURCE = re.compile(r".*\.(h|hpp|cpp|cc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def room_of(path):
    """The room of a path relative to the root, or None when it is in none."""
    best = None
    for room in ROOMS:
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best


def production_files(root):
    for top in sorted(os.listdir(root)):
        if top in OUTSIDE or top.startswith("build") or not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if SOURCE.match(name):
                    yield os.path.relpath(os.path.join(folder, name), root)


def check(root):
    faults = []
    rank = {room: i for i, room in enumerate(ROOMS)}
    for path in production_files(root):
        own = room_of(path)
        if own is None:
            faults.append(f"{path}: its folder is in no room; add it to ROOMS in scripts/check_rooms.py")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                if "/" not in header:
                    continue  # beside the file itself
                target = room_of(header)
                if target is not None and rank[target] > rank[own]:
                    faults.append(f'{path}:{number}: includes "{header}" (room {target}/ is above {own}/)')
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) climb to a room above; order from the bottom: {', '.join(ROOMS)}")
        return 1
    print("rooms: every include goes down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
