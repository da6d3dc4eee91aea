"""Prints every worksheet of an XLSX workbook as JSON, read by openpyxl.

Output: [{"name": ..., "rows": [[cell, ...], ...]}, ...]; a number stays a
number (written so that it reads back to the same double), an empty cell is
null, anything else is a string.
"""
import json
import sys

import openpyxl


def main():
    book = openpyxl.load_workbook(sys.argv[1], read_only=True)
    sheets = []
    for sheet in book.worksheets:
        rows = [list(row) for row in sheet.iter_rows(values_only=True)]
        width = max((len(r) for r in rows), default=0)
        rows = [r + [None] * (width - len(r)) for r in rows]
        sheets.append({"name": sheet.title, "rows": rows})
    json.dump(sheets, sys.stdout)


main()
