#!/usr/bin/env python3
"""Fails when a production file includes a header of a room its target does
not link.

A room is a folder that holds a library target of its own; a nested folder
with a library of its own (update/dialogs) is a room apart from the folder
that holds it. A file may include the headers of its own room and of every
room whose library its target links, directly or through the libraries it
links. The rooms and the links are read from the link graph that configuring
the build writes (cmake/room_graph.cmake), so the build is the one place
where they are written. Tests and benchmarks sit outside the rooms and may
use every room.

A quoted include is found as the compiler finds it: beside the including
file first, then in its target's include folders, then at the root of the
tree, which every room publishes. An include in angle brackets, or one that
finds no file of the tree, names a system, Qt or third-party header and is
not checked; nor is a header of the tree that lies in no room.

Usage: check_rooms.py ROOT GRAPH   (GRAPH: room_graph.json of a configured tree)
Exit status 0 when every include is of a linked room, 1 otherwise, with one
line per fault: FILE:LINE: includes "HEADER" (room ...).
"""

import json
import os
import re
import sys

# Folders that are not rooms of the program.
OUTSIDE = {"tests", "bench", "scripts", "resources", "cmake", ".git", ".ci"}

LIBRARIES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}

SOURCE = re.compile(r".*\.(h|hpp|cpp|cc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def is_production(path):
    top = path.split("/", 1)[0]
    return path not in ("", ".") and top not in OUTSIDE and not top.startswith("build")


class Graph:
    """The project's targets, the rooms their libraries make and what each links."""

    def __init__(self, targets):
        self.targets = {target["name"]: target for target in targets}
        self.faults = []
        # room folder -> library; library -> room folder
        self.library_of = {}
        self.room_of_library = {}
        for target in targets:
            folder = target["folder"]
            if target["type"] not in LIBRARIES or not is_production(folder):
                continue
            if folder in self.library_of:
                self.faults.append(f"{folder}/: holds two libraries, {self.library_of[folder]} and {target['name']};"
                                   " a room is one library")
                continue
            self.library_of[folder] = target["name"]
            self.room_of_library[target["name"]] = folder
        # source file -> the targets that compile it
        self.compiled_by = {}
        for target in targets:
            for source in target["sources"]:
                self.compiled_by.setdefault(source, []).append(target["name"])
        self._reach = {}

    def room_of(self, path):
        """The room of a path relative to the root, or None when it is in none."""
        best = None
        for room in self.library_of:
            if path.startswith(room + "/") and (best is None or len(room) > len(best)):
                best = room
        return best

    def reach(self, name):
        """Every project target that a target links, directly or through the others."""
        if name not in self._reach:
            seen = set()
            todo = list(self.targets[name]["links"])
            while todo:
                other = todo.pop()
                if other in seen or other not in self.targets:
                    continue
                seen.add(other)
                todo.extend(self.targets[other]["interface_links"])
            self._reach[name] = seen
        return self._reach[name]

    def linked_rooms(self, name):
        return {self.room_of_library[other] for other in self.reach(name) if other in self.room_of_library}

    def include_folders(self, name):
        """Where a quoted include of a file of this target is looked for after the file's own folder."""
        folders = list(self.targets[name]["include_dirs"])
        for other in sorted(self.reach(name)):
            folders.extend(self.targets[other]["interface_include_dirs"])
        return folders + ["."]

    def targets_of(self, path, room):
        """The targets that compile a file; a header is its room library's."""
        return self.compiled_by.get(path) or [self.library_of[room]]


def production_files(root):
    for top in sorted(os.listdir(root)):
        if not is_production(top) or not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if SOURCE.match(name):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, path, header, folders):
    """The tree's file that a quoted include names, relative to the root, or None."""
    for folder in [os.path.dirname(path)] + folders:
        found = os.path.normpath(os.path.join(folder, header)).replace(os.sep, "/")
        if not found.startswith("../") and found != ".." and os.path.isfile(os.path.join(root, found)):
            return found
    return None


def rooms_text(rooms):
    return ", ".join(f"{room}/" for room in sorted(rooms)) if rooms else "none"


def check(root, graph):
    faults = list(graph.faults)
    for path in production_files(root):
        own = graph.room_of(path)
        if own is None:
            faults.append(f"{path}: its folder is in no room: no library target of the build has its folder there")
            continue
        targets = graph.targets_of(path, own)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                for target in targets:
                    found = resolve(root, path, header, graph.include_folders(target))
                    room = graph.room_of(found) if found else None
                    if room is None or room == own:
                        continue
                    linked = graph.linked_rooms(target)
                    if room not in linked:
                        faults.append(f'{path}:{number}: includes "{header}" (room {room}/), which {target} does not'
                                      f" link; it links the rooms: {rooms_text(linked - {own})}")
                        break
    return faults


def load(graph_path):
    with open(graph_path, encoding="utf-8") as text:
        return Graph(json.load(text)["targets"])


def main():
    if len(sys.argv) != 3:
        print("usage: check_rooms.py ROOT GRAPH", file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    try:
        graph = load(sys.argv[2])
    except (OSError, ValueError, KeyError, TypeError) as error:
        print(f"{sys.argv[2]}: cannot read the link graph ({error}); configure the build tree first", file=sys.stderr)
        return 2
    faults = check(root, graph)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s): a file includes only the headers of its own room and of the rooms its"
              f" target links (the link graph: {sys.argv[2]})")
        return 1
    print(f"rooms: every include is of a room its target links ({len(graph.library_of)} rooms)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
