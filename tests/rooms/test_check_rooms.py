#!/usr/bin/env python3
"""The include check on small planted projects, each a tree of files and the
link graph that configuring it would write: an include of a room the target
links, directly or through others, passes; one of a room it does not link
fails and is named with its file and line; includes without a slash are
found as the compiler finds them and checked; headers in no room, and those
of the system or of other libraries, are left alone."""

import json
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]


def target(name, folder, links=(), sources=(), kind="STATIC_LIBRARY", passes_on=None, include_dirs=()):
    """A target as the graph holds it; a library passes on what it links unless told otherwise."""
    return {"name": name, "type": kind, "folder": folder, "sources": list(sources), "links": list(links),
            "interface_links": list(links if passes_on is None else passes_on),
            "include_dirs": list(include_dirs), "interface_include_dirs": ["."] if kind != "EXECUTABLE" else []}


# sensors <- widgets <- views <- app, the program in app/, the simulator with
# a program of its own, the update feed with its dialogs nested in it.
GRAPH = [
    target("zamrel_link", "sensors", sources=["sensors/s.cpp"]),
    target("zamrel_sim", "sim", sources=["sim/sim.cpp"]),
    target("zamrel-board-sim", "sim", ["zamrel_sim"], ["sim/main.cpp"], kind="EXECUTABLE"),
    target("zamrel_widgets", "widgets", ["zamrel_link"], ["widgets/w.cpp"]),
    target("zamrel_views", "views", ["zamrel_widgets"], ["views/v.cpp"]),
    target("zamrel_update_feed", "update", ["zamrel_link"], ["update/u.cpp"]),
    target("zamrel_update_dialogs", "update/dialogs", ["zamrel_update_feed", "zamrel_widgets"], ["update/dialogs/d.cpp"]),
    target("zamrel_core", "app", ["zamrel_views", "zamrel_update_dialogs"], ["app/a.cpp"]),
    target("zamrel", "app", ["zamrel_core"], ["app/main.cpp"], kind="EXECUTABLE"),
    target("test_app", "tests", ["zamrel_core"], ["tests/t.cpp"], kind="EXECUTABLE"),
]

HEADERS = {path: "#pragma once\n" for path in [
    "sensors/s.h", "sim/sim.h", "widgets/w.h", "views/v.h", "update/u.h", "update/dialogs/d.h", "app/a.h",
    "resources/r.h", "config.h", "tests/support/driver.h"]}


def run(files, graph=GRAPH):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**HEADERS, **files}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as out:
                out.write(text)
        graph_path = os.path.join(root, "build", "room_graph.json")
        os.makedirs(os.path.dirname(graph_path))
        with open(graph_path, "w") as out:
            json.dump({"targets": graph}, out)
        done = subprocess.run([sys.executable, CHECK, root, graph_path], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


failures = []
cases = 0


def expect(name, files, status, *lines, graph=GRAPH, absent=()):
    global cases
    cases += 1
    code, out = run(files, graph)
    if code != status or any(line not in out for line in lines) or any(line in out for line in absent):
        failures.append(f"{name}: status {code}, output:\n{out}")


expect("includes of the own room and of rooms linked directly or through others pass",
       {"app/a.cpp": '#include "app/a.h"\n#include "a.h"\n#include "views/v.h"\n#include "sensors/s.h"\n'
                     '#include "update/dialogs/d.h"\n#include "update/u.h"\n#include <QString>\n',
        "app/main.cpp": '#include "app/a.h"\n#include "widgets/w.h"\n',
        "views/v.cpp": '#include "v.h"\n#include "widgets/w.h"\n#include "sensors/s.h"\n',
        "update/dialogs/d.cpp": '#include "update/u.h"\n#include "../u.h"\n#include "d.h"\n',
        "tests/t.cpp": '#include "app/a.h"\n#include "sim/sim.h"\n'},
       0, "every include is of a room its target links")
expect("an include of a room the target does not link is named with its file, line, header and the linked rooms",
       {"widgets/w.cpp": '#include "widgets/w.h"\n\n  #  include "views/v.h"\n',
        "sensors/s.h": '#pragma once\n#include "app/a.h"\n'},
       1, 'widgets/w.cpp:3: includes "views/v.h" (room views/), which zamrel_widgets does not link;'
          " it links the rooms: sensors/",
       'sensors/s.h:2: includes "app/a.h" (room app/), which zamrel_link does not link; it links the rooms: none')
expect("a room nested in another's folder is a room of its own",
       {"update/u.cpp": '#include "update/dialogs/d.h"\n#include "dialogs/d.h"\n'},
       1, 'update/u.cpp:1: includes "update/dialogs/d.h" (room update/dialogs/)',
       'update/u.cpp:2: includes "dialogs/d.h" (room update/dialogs/)')
expect("a program's source is checked against what the program links",
       {"sim/main.cpp": '#include "sim.h"\n#include "sensors/s.h"\n'},
       1, 'sim/main.cpp:2: includes "sensors/s.h" (room sensors/), which zamrel-board-sim does not link;'
          " it links the rooms: none")
expect("an include without a slash is found beside the file, then in the target's include folders, and checked",
       {"sensors/s.cpp": '#include "s.h"\n#include "v.h"\n#include "../views/v.h"\n'},
       1, 'sensors/s.cpp:2: includes "v.h" (room views/), which zamrel_link does not link',
       'sensors/s.cpp:3: includes "../views/v.h" (room views/)', absent=['includes "s.h"'],
       graph=[dict(t, include_dirs=["views"]) if t["name"] == "zamrel_link" else t for t in GRAPH])
expect("the header beside the file wins over one of the same name in an include folder",
       {"sensors/s.cpp": '#include "s.h"\n', "views/s.h": "#pragma once\n"},
       0, graph=[dict(t, include_dirs=["views"]) if t["name"] == "zamrel_link" else t for t in GRAPH])
expect("a private link of a shared library is not passed on to those that link it",
       {"app/a.cpp": '#include "widgets/w.h"\n'},
       1, 'app/a.cpp:1: includes "widgets/w.h" (room widgets/), which zamrel_core does not link;'
          " it links the rooms: sensors/, update/, update/dialogs/, views/",
       graph=[dict(t, type="SHARED_LIBRARY", interface_links=[]) if t["name"] == "zamrel_views" else
              dict(t, links=["zamrel_views", "zamrel_update_feed"], interface_links=["zamrel_views", "zamrel_update_feed"])
              if t["name"] == "zamrel_update_dialogs" else t for t in GRAPH])
expect("headers in no room, and those of the system and other libraries, are not checked",
       {"sensors/s.cpp": '#include "resources/r.h"\n#include "config.h"\n#include "tests/support/driver.h"\n'
                         '#include "qcustomplot.h"\n#include <views/v.h>\n'},
       0)
expect("a source folder that holds no library is in no room",
       {"gadgets/g.cpp": "int g;\n"},
       1, "gadgets/g.cpp: its folder is in no room")
expect("a folder with two libraries fails",
       {}, 1, "views/: holds two libraries, zamrel_views and zamrel_views_extra",
       graph=GRAPH + [target("zamrel_views_extra", "views")])

cases += 1
code, out = run({}, graph=None)
if code == 0 or "cannot read the link graph" not in out:
    failures.append(f"a graph that is not a graph: status {code}, output:\n{out}")

for failure in failures:
    print(failure)
print(f"{cases - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
