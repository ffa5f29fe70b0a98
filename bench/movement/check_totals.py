#!/usr/bin/env python3
"""The history listing's printed item totals against the company's stored quantities.

    check_totals.py <history PDF> <company.db> <first page> <last page> [<first page> <last page> ...]

Reads the pages given (pdftotext -layout) and, for every item whose heading and total both fall in
them, compares the quantity its "Item Total:" line prints with the item's quantity stored in
INMASTER (ten-thousandths), and each "Location Total:" with its INITEM rows. Prints what it compared
and each difference; exits 1 when any differs or nothing could be compared.
"""
import re
import sqlite3
import subprocess
import sys


def totals(pdf, first, last):
    """(item, location or None, printed quantity) for each total of the pages, in order."""
    text = subprocess.run(["pdftotext", "-layout", "-f", str(first), "-l", str(last), pdf, "-"],
                          check=True, capture_output=True, text=True).stdout
    item = location = None
    for line in text.splitlines():
        m = re.match(r"\s*Item ID:\s+(\S.*?)\s*$", line)
        if m:
            item, location = m[1], None
            continue
        m = re.match(r"\s*Location: \((.*?)\)", line)
        if m and item:
            location = m[1]
            continue
        m = re.search(r"(Location|Item) Total:\s+(-?[\d,]+\.\d{4})", line)
        if m and item:
            quantity = round(float(m[2].replace(",", "")) * 10000)
            if m[1] == "Location":
                if location:
                    yield item, location, quantity
            else:
                yield item, None, quantity
                item = location = None


def main():
    pdf, db = sys.argv[1], sys.argv[2]
    ranges = [(int(a), int(b)) for a, b in zip(sys.argv[3::2], sys.argv[4::2])]
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    items = locations = bad = 0
    shown = []
    for first, last in ranges:
        for item, location, printed in totals(pdf, first, last):
            if location is None:
                row = con.execute("select Quantity from INMASTER where ItemID = ?", (item,)).fetchone()
                stored = row[0] if row else None
                items += 1
            else:
                row = con.execute("select sum(Quantity) from INITEM where ItemID = ? and LocationID = ?",
                                  (item, location)).fetchone()
                stored = row[0] if row else None
                locations += 1
            if stored != printed:
                bad += 1
                print(f"  differs: {item} {location or '(item)'} printed {printed / 10000:.4f}, "
                      "stored " + ("nothing" if stored is None else f"{stored / 10000:.4f}"))
            elif location is None and len(shown) < 3:
                shown.append(f"{item} {printed / 10000:.4f}")
    pages = ", ".join(f"{a}-{b}" for a, b in ranges)
    print(f"  printed totals        pages {pages}: {items} item totals and {locations} location totals "
          f"against the stored rows, {bad} differ (e.g. {'; '.join(shown)})")
    sys.exit(1 if bad or items == 0 else 0)


if __name__ == "__main__":
    main()
