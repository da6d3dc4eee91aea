#!/usr/bin/env python3
"""The include check on scratch trees: a climbing include fails it and is
named with its file and line; includes that go down or stay in the room pass;
a source folder that is in no room fails it too."""

import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]


def run(tree):
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as out:
                out.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


failures = []
cases = 0


def expect(name, tree, status, *lines):
    global cases
    cases += 1
    code, out = run(tree)
    if code != status or any(line not in out for line in lines):
        failures.append(f"{name}: status {code}, output:\n{out}")


expect("down and within the room pass",
       {"app/a.cpp": '#include "app/a.h"\n#include "views/v.h"\n#include "sensors/s.h"\n',
        "views/v.h": '#include "plot/p.h"\n#include <QString>\n',
        "update/dialogs/d.cpp": '#include "update/u.h"\n#include "widgets/w.h"\n',
        "tests/t.cpp": '#include "app/a.h"\n'},
       0)
expect("a climbing include is named with file, line and header",
       {"sensors/s.cpp": '#include "sensors/s.h"\n#include "app/zamrel_app.h"\n'},
       1, 'sensors/s.cpp:2: includes "app/zamrel_app.h"')
expect("a nested room counts above its parent",
       {"update/u.cpp": '  #  include "update/dialogs/d.h"\n'},
       1, 'update/u.cpp:1: includes "update/dialogs/d.h"')
expect("the two old circles fail",
       {"views/m.cpp": '#include "app/zamrel_app.h"\n',
        "update/dialogs/d.cpp": '#include "app/zamrel_theme.h"\n'},
       1, 'views/m.cpp:1: includes "app/zamrel_app.h"', 'update/dialogs/d.cpp:1: includes "app/zamrel_theme.h"')
expect("a source folder in no room fails",
       {"gadgets/g.cpp": "int g;\n"},
       1, "gadgets/g.cpp: its folder is in no room")

for failure in failures:
    print(failure)
print(f"{cases - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
