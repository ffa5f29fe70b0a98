#!/usr/bin/env python3
"""Alternating rounds of report_pdf_bench with two builds over one company.

    bench/pdf/pdf_rounds.py <company> <rounds> <label>=<report_pdf_bench> [<label>=<report_pdf_bench> ...] [report ...]
                            [--libdeflate]

Each round runs every build once (all reports in one process, with the zlib floor), the builds'
order turned each round, and prints for each report and build the writer's processor time a page,
the zlib floor's, and the ratio of the two as median (min .. max) over the rounds. The writer's
figure and the floor's come from the same run, so each round's ratio is measured at one load.
Reports named after the builds run alone, in the order named (report_pdf_bench's families); none
named: every report. --libdeflate: the floor deflates with libdeflate, the library's own compressor,
instead of zlib.
"""
import re
import statistics
import subprocess
import sys

LINE = re.compile(r"^([a-z]+) +(\d+) .* cpu +([0-9.]+) ms/p .*cpu zlib ([0-9.]+) ms/p")


def run(bench, company, reports, extra):
    out = subprocess.run([bench, company, *reports, "--zlib", *extra], capture_output=True, text=True,
                         env={"QT_QPA_PLATFORM": "offscreen", "PATH": "/usr/bin:/bin"}, check=True)
    rows = {}
    for line in out.stdout.splitlines():
        m = LINE.match(line)
        if m:
            rows[m.group(1)] = (int(m.group(2)), float(m.group(3)), float(m.group(4)))
    return rows


def spread(values, digits):
    f = f"{{:.{digits}f}}"
    return f"{f.format(statistics.median(values))} ({f.format(min(values))} .. {f.format(max(values))})"


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    company, rounds = sys.argv[1], int(sys.argv[2])
    builds = [arg.split("=", 1) for arg in sys.argv[3:] if "=" in arg]
    extra = [arg for arg in sys.argv[3:] if arg == "--libdeflate"]
    reports = [arg for arg in sys.argv[3:] if "=" not in arg and arg not in extra]
    runs = {label: [] for label, _ in builds}
    for r in range(rounds):
        order = builds if r % 2 == 0 else list(reversed(builds))
        for label, bench in order:
            runs[label].append(run(bench, company, reports, extra))
            print(f"round {r + 1}: {label} done", file=sys.stderr)
    reports = list(runs[builds[0][0]][0].keys())
    print("| report | pages | " + " | ".join(
        f"{label} writer ms a page | {label} floor ms a page | {label} writer / floor" for label, _ in builds) + " |")
    print("|---|---|" + "---|---|---|" * len(builds))
    for name in reports:
        cells = []
        pages = runs[builds[0][0]][0][name][0]
        for label, _ in builds:
            rows = [run_rows[name] for run_rows in runs[label] if name in run_rows]
            cells.append(spread([row[1] for row in rows], 3))
            cells.append(spread([row[2] for row in rows], 3))
            cells.append(spread([row[1] / row[2] for row in rows], 2))
        print(f"| {name} | {pages:,} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
