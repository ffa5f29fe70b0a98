#!/usr/bin/env bash
# The history listing of ten million movements: makes the company once (100,000 items, 10,000,000
# ticket lines, about 3.3 GB: plr_demo --size custom), then previews the history listing and writes
# its PDF as a user does (report_pdf_bench <company> history) and prints its time, pages, peak
# memory (the bench's own sampler, and sampled from outside with where it was at its peak), the
# temporary disk it used at its peak and how long its temporary files took to go, and checks the
# item totals printed on the first and last pages against the stored rows (check_totals.py).
#
#   bench/movement/make-10m-company.sh <Release build folder> [company folder] [ticket lines]
#
# The company folder defaults to /tmp/plr-10m (made when it holds no finished company); a smaller
# count of lines (1000000) gives the same figures for the large demo's size. The run's temporary
# files go to a folder of their own (TMPDIR), sampled every half second; the PDF goes beside the
# company and is removed after its size is printed.
set -euo pipefail

build=${1:?usage: make-10m-company.sh <Release build folder> [company folder] [ticket lines]}
company=${2:-/tmp/plr-10m}
lines=${3:-10000000}
demo=$build/tools/plr_demo
bench=$build/bench/pdf/report_pdf_bench
for program in "$demo" "$bench"; do
  [ -x "$program" ] || { echo "no $program: build plr_demo and report_pdf_bench (-DPLR_BUILD_BENCH=ON)" >&2; exit 2; }
done

made="$company.made"  # written once the company is whole
if [ ! -e "$made" ]; then
  echo "making the company in $company ($lines ticket lines) ..."
  start=$(date +%s)
  "$demo" --out "$company" --size custom --items 100000 --ticket-lines "$lines" --replace
  echo "$lines" >"$made"
  echo "company made in $(($(date +%s) - start)) s: $(du -sh "$company" | cut -f1)"
fi

scratch=$(mktemp -d /tmp/plr-hist-tmp-XXXXXX)
kept=$(mktemp -d "$(dirname "$company")/plr-hist-pdf-XXXXXX")
trap 'rm -rf "$scratch" "$kept"' EXIT
peakFile=$scratch.peak
echo "0 0 0" >"$peakFile"
# The disk taken by the files the bench holds open in the temporary folder, removed ones too (the
# history's scratch files have no name; its mapped tables are sparse files: their blocks, not their
# lengths).
openBytes() {
  local pid total=0 f size
  pid=$(pgrep -n -f "^$bench $company " || true)
  [ -n "$pid" ] || { echo 0; return; }
  for f in /proc/"$pid"/fd/*; do
    case "$(readlink "$f" 2>/dev/null)" in
      "$scratch"/*"(deleted)") size=$(stat -L -c '%b * %B' "$f" 2>/dev/null || echo 0); total=$((total + size)) ;;
    esac
  done
  echo "$total"
}
# Every half second: the whole temporary folder with the removed files held open, the report run's
# own files (its folder and those files) and the PDF writer's work files; the peak of each is kept.
(
  # A file that goes while it is measured fails du: the sample is taken again, the sampler stays.
  set +e +o pipefail
  peakAll=0 peakRun=0 peakPdf=0
  while :; do
    held=$(openBytes)
    run=$(du -sbc "$scratch"/plr-report-* 2>/dev/null | tail -1 | cut -f1)
    pdfWork=$(du -sbc "$scratch"/plr-pdf-* 2>/dev/null | tail -1 | cut -f1)
    all=$(du -sb "$scratch" 2>/dev/null | cut -f1)
    run=$((${run:-0} + held))
    all=$((${all:-0} + held))
    if [ "$all" -gt "$peakAll" ]; then peakAll=$all; fi
    if [ "$run" -gt "$peakRun" ]; then peakRun=$run; fi
    if [ "${pdfWork:-0}" -gt "$peakPdf" ]; then peakPdf=${pdfWork:-0}; fi
    echo "$peakAll $peakRun $peakPdf" >"$peakFile"
    sleep 0.5
  done
) &
sampler=$!

# From outside the process, every 0.1 s: its anonymous memory (RssAnon), the peak kept, and the
# process's mappings at that peak, to say where the memory was (the main heap, the threads' malloc
# arenas, their stacks, the rest).
anonPeakFile=$scratch.anon
smapsAtPeak=$scratch.smaps
echo 0 >"$anonPeakFile"
(
  set +e +o pipefail
  pid=""
  while [ -z "$pid" ]; do
    pid=$(pgrep -n -f "^$bench $company " || true)
    [ -n "$pid" ] || sleep 0.05
  done
  peak=0
  while [ -r /proc/"$pid"/status ]; do
    anon=0
    while read -r key value _; do
      if [ "$key" = "RssAnon:" ]; then anon=$value; break; fi
    done </proc/"$pid"/status 2>/dev/null
    if [ "${anon:-0}" -gt $((peak + 256)) ]; then
      peak=$anon
      echo "$peak" >"$anonPeakFile"
      cat /proc/"$pid"/smaps >"$smapsAtPeak.new" 2>/dev/null && mv "$smapsAtPeak.new" "$smapsAtPeak"
    elif [ "${anon:-0}" -gt "$peak" ]; then
      peak=$anon
      echo "$peak" >"$anonPeakFile"
    fi
    sleep 0.1
  done
) &
anonSampler=$!

timing=$scratch.time
runtime=$(mktemp -d /tmp/plr-hist-runtime-XXXXXX)  # Qt's runtime folder, kept out of the count
# A failed run stops the sampler too (it samples until it is killed) and leaves no file behind.
trap 'kill "$sampler" "$anonSampler" 2>/dev/null || true; rm -rf "$scratch" "$kept" "$runtime" "$peakFile" "$timing" "$scratch.out" "$anonPeakFile" "$smapsAtPeak" "$smapsAtPeak.new"' EXIT
TMPDIR=$scratch XDG_RUNTIME_DIR=$runtime /usr/bin/time -f "%e %U %S %M" -o "$timing" "$bench" "$company" history --keep "$kept" | tee "$scratch.out"
ended=$(date +%s.%N)
# How long the run's temporary files take to go once the run has ended (they go as it ends).
while [ -n "$(ls -A "$scratch" 2>/dev/null)" ]; do sleep 0.1; done
gone=$(echo "$(date +%s.%N) - $ended" | bc)
kill "$sampler" 2>/dev/null || true
wait "$sampler" 2>/dev/null || true
wait "$anonSampler" 2>/dev/null || true

read -r wall user sys peakKb <"$timing"
pdf=$(find "$kept" -name '*.pdf' -printf '%s\n' | head -1)
line=$(grep -E '^history ' "$scratch.out" | head -1 || true)
pages=$(echo "$line" | awk '{print $2}')
layout=$(echo "$line" | awk '{print $3}')
writing=$(echo "$line" | awk '{print $4}')
above=$(echo "$line" | awk '{print $7}')
printf '\nhistory listing of %s ticket lines (%s)\n' "$lines" "$company"
printf '  pages                 %s\n' "${pages:-?}"
printf '  time                  %s s made and previewed, %s s to its PDF; %s s wall (process), %s s CPU (user %s + system %s)\n' \
  "${layout:-?}" "${writing:-?}" "$wall" \
  "$(echo "$user + $sys" | bc)" "$user" "$sys"
printf '  memory                %s MiB above the open company (sampler), %s MiB peak resident\n' "${above:-?}" \
  "$(echo "scale=1; $peakKb / 1024" | bc)"
openAnon=$(sed -n 's/^anonymous memory with the company open: \([0-9.]*\) MiB.*/\1/p' "$scratch.out" | head -1)
read -r outsideKb <"$anonPeakFile"
printf '  memory from outside   %s MiB above the open company (%s MiB of anonymous memory at the peak, every 0.1 s)\n' \
  "$(echo "scale=1; $outsideKb / 1024 - ${openAnon:-0}" | bc)" "$(echo "scale=1; $outsideKb / 1024" | bc)"
if [ -s "$smapsAtPeak" ]; then
  # Anonymous resident memory at the peak by kind: the main heap; the threads' stacks (8 MiB
  # mappings); the malloc arenas (the used part of a 64 MiB reservation); the rest.
  python3 - "$smapsAtPeak" <<'PY'
import re, sys
maps = []  # [start, end, perms, name, anonymous KiB]
for line in open(sys.argv[1]):
    m = re.match(r"([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)", line)
    if m:
        maps.append([int(m[1], 16), int(m[2], 16), m[3], m[4].strip(), 0])
    elif line.startswith("Anonymous:") and maps:
        maps[-1][4] = int(line.split()[1])
anon, count = {}, {}
for i, (start, end, perms, name, kb) in enumerate(maps):
    after = maps[i + 1] if i + 1 < len(maps) else None
    kind = "other"
    if name == "[heap]":
        kind = "main heap"
    elif name == "[stack]" or (not name and perms == "rw-p" and end - start == 8 << 20):
        kind = "stacks"
    elif (not name and perms == "rw-p" and after and after[0] == end and after[2] == "---p"
          and not after[3] and after[1] % (64 << 20) == 0):
        # An arena's heap: its used part, then the rest of its 64 MiB reservation, unusable (the
        # used part may have been merged with a mapping just below it).
        kind = "arenas"
    count[kind] = count.get(kind, 0) + 1
    anon[kind] = anon.get(kind, 0) + kb
mib = lambda k: anon.get(k, 0) / 1024
print("  anonymous at the peak main heap %.1f, %d arenas %.1f, %d stacks %.1f, the rest %.1f MiB"
      % (mib("main heap"), count.get("arenas", 0), mib("arenas"), count.get("stacks", 0), mib("stacks"), mib("other")))
PY
fi
read -r peakAll peakRun peakPdf <"$peakFile"
mib() { echo "scale=1; $1 / 1048576" | bc; }
printf '  temporary disk, peak  %s MiB in all: the report run %s MiB, the PDF writer'"'"'s work files %s MiB (the PDF: %s MiB)\n' \
  "$(mib "$peakAll")" "$(mib "$peakRun")" "$(mib "$peakPdf")" "$(mib "${pdf:-0}")"
printf '  temporary files gone  %.2f s after the run\n' "$gone"
# A few printed figures against the stored rows: the item and location totals of the first and the
# last 300 pages against the items' and locations' stored quantities.
pdfFile=$(find "$kept" -name '*.pdf' | head -1)
if [ -n "$pdfFile" ] && [ "${pages:-0}" -gt 0 ] && command -v pdftotext >/dev/null; then
  firstPages=$((pages < 300 ? pages : 300))
  python3 "$(dirname "$0")/check_totals.py" "$pdfFile" "$company/company.db" 1 "$firstPages" \
    $((pages > 300 ? pages - 299 : 1)) "$pages" || echo "  printed totals differ from the stored rows"
fi
rm -f "$peakFile" "$timing" "$scratch.out" "$anonPeakFile" "$smapsAtPeak"
