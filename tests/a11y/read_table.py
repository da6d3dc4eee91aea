#!/usr/bin/python3
"""Reads the data table of a running window over AT-SPI, as a screen reader
does, after a Monitor run against one simulated board with steady readings.

  read_table.py ZAMREL_PROGRAM BOARD_PORT SCREENSHOT

Run inside a D-Bus session on an X display (table_over_atspi.sh sets both
up). Exit status 0 when every row reads back as the table shows it.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

program, port, screenshot = sys.argv[1:4]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


def wait_for(find, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    raise SystemExit("not found within %s s: %s\n%s" % (seconds, what, window_state()))


def window_state():
    """The status and the log panel as the client sees them, for a failure's report."""
    try:
        app = application()
        if app is None:
            return "(the application is not on the bus)"
        status = descendant(app, pyatspi.ROLE_LABEL, "●")
        log = descendant(app, pyatspi.ROLE_TEXT)
        text = log.queryText().getText(0, -1) if log is not None else ""
        return "status: %r\nlog:\n%s" % (status.name if status is not None else None, text)
    except Exception as error:  # the report must not hide the failure it explains
        return "(no state: %s)" % error


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "zamrel":
            return app
    return None


def descendant(root, role, name_part=""):
    return pyatspi.findDescendant(
        root, lambda node: node is not None and node.getRole() == role and name_part in (node.name or ""))


settings = tempfile.mkdtemp(prefix="zamrel-a11y-")
env = dict(os.environ, ZAMREL_SYSTEM_PORTS="0", ZAMREL_EXTRA_PORTS=port, APPDATA=settings,
           ZAMREL_UPDATE_URL="https://127.0.0.1:9/updates/versions_zamrel.json",
           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
window = subprocess.Popen([program], env=env)
try:
    app = wait_for(application, 30, "the application on the accessibility bus")
    table = wait_for(lambda: descendant(app, pyatspi.ROLE_TABLE), 10, "the data table")
    check(table.name == "Data Table", "the table is named: %r" % table.name)
    scan = descendant(app, pyatspi.ROLE_PUSH_BUTTON, "Scan")
    start = descendant(app, pyatspi.ROLE_PUSH_BUTTON, "Start")
    scan.queryAction().doAction(0)
    wait_for(lambda: start.getState().contains(pyatspi.STATE_ENABLED) and
             scan.getState().contains(pyatspi.STATE_ENABLED) and
             "Connected" in (descendant(app, pyatspi.ROLE_LABEL, "Connected") or app).name, 20, "the scan's end")
    start.queryAction().doAction(0)
    grid = table.queryTable()
    wait_for(lambda: grid.nRows >= 60, 30, "sixty rows")
    stop = wait_for(lambda: descendant(app, pyatspi.ROLE_PUSH_BUTTON, "Stop"), 5, "the Stop button")
    stop.queryAction().doAction(0)
    time.sleep(1.0)  # the table catches up at Stop

    headings = [grid.getColumnDescription(c) for c in range(grid.nColumns)]
    check(headings == ["Time (s)", "Voltage (V)", "Current (mA)"], "the headings: %r" % headings)
    header_cells = [table.getChildAtIndex(c) for c in range(grid.nColumns)]
    check([(cell.getRole(), cell.name) for cell in header_cells] ==
          [(pyatspi.ROLE_TABLE_COLUMN_HEADER, heading) for heading in headings],
          "heading cells: %r" % [(cell.getRoleName(), cell.name) for cell in header_cells])
    rows = grid.nRows
    print("rows over AT-SPI: %d" % rows)
    previous_time = -1.0
    for r in range(rows):
        cells = [grid.getAccessibleAt(r, c).name for c in range(grid.nColumns)]
        # The board reads a steady 3.30 V and 120.0 mA; the table shows
        # time and voltage with two decimals and current with one.
        check(cells[1:] == ["3.30", "120.0"], "row %d values: %r" % (r, cells))
        check(len(cells[0].split(".")[-1]) == 2, "row %d time with two decimals: %r" % (r, cells[0]))
        time_s = float(cells[0])
        check(time_s >= previous_time, "row %d time in order: %r after %r" % (r, time_s, previous_time))
        previous_time = time_s
    check(previous_time > 0.5, "the last row's time: %r" % previous_time)

    # A row chosen through the interface is the table's selection.
    check(grid.addRowSelection(rows // 2), "addRowSelection")
    time.sleep(0.3)
    selected = list(grid.getSelectedRows())
    check(selected == [rows // 2], "the selected rows: %r" % selected)
    check(grid.getAccessibleAt(rows // 2, 0).getState().contains(pyatspi.STATE_SELECTED), "the cell's state")
    subprocess.run(["import", "-window", "root", screenshot], check=False)
finally:
    window.kill()
    window.wait()
    shutil.rmtree(settings, ignore_errors=True)

print("FAILED: %d checks" % len(failures) if failures else "PASS: every row read back as the table shows it")
sys.exit(1 if failures else 0)
