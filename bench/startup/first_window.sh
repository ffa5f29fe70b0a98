#!/usr/bin/env bash
# Start-up of the host to its first window with the sweep of the company file's pages and without it
# (PLR_STARTUP_CHECKS=off: a switch of the host for this benchmark only, read with PLR_STARTUP_TIMING),
# the file in the system's cache (warm) and evicted from it first (cold: `dd iflag=nocache count=0`,
# checked with fincore where it is installed), in alternating rounds. With BEFORE=<another plrhost>
# an earlier build runs beside them (with its checks). One line a start:
#   <variant> <warm|cold> <ms to the first window> <user+system s> <MiB read from disk> <peak MiB>
# the MiB read from GNU time's %I (512-byte blocks read by the process and its threads); a warm start
# reads the file into the cache first. With CALLGRIND=1 each variant runs once more, warm, under
# callgrind, and the instructions of the whole process are printed with the part of the sweep's
# thread (begun at the first window, it runs as far as it gets before the program ends).
# Run it on a copy of the company: a start writes its login.
#
#   bench/startup/first_window.sh <plrhost> <data folder> [rounds, default 5] [user] [company]
set -euo pipefail
host="$1"
data="$2"
rounds="${3:-5}"
user="${4:-ADM}"
company="${5:-DEMO}"
export QT_QPA_PLATFORM=offscreen
log="$(mktemp)"
timing="$(mktemp)"
results="$(mktemp)"
profile="$(mktemp)"
trap 'rm -f "$log" "$timing" "$results" "$profile"' EXIT

variants=(with without)
[ -n "${BEFORE:-}" ] && variants=(before "${variants[@]}")

settings() {  # the variant's environment
  case "$1" in
    before | with) echo PLR_STARTUP_TIMING=quit ;;
    without) echo PLR_STARTUP_TIMING=quit PLR_STARTUP_CHECKS=off ;;
  esac
}
binary() {
  if [ "$1" = before ]; then echo "$BEFORE"; else echo "$host"; fi
}

evict() {
  dd if="$data/company.db" iflag=nocache count=0 status=none
  if command -v fincore > /dev/null; then
    local resident
    resident="$(fincore --bytes --noheadings --output RES "$data/company.db" | tr -d ' ')"
    [ "$resident" = 0 ] || echo "note: $resident bytes of company.db still cached" >&2
  fi
}

start() {  # variant, cache
  if [ "$2" = cold ]; then evict; else cat "$data/company.db" > /dev/null; fi
  # shellcheck disable=SC2046
  env $(settings "$1") /usr/bin/time -f '%U %S %I %M' -o "$timing" "$(binary "$1")" --data "$data" \
    --user "$user" --company "$company" > /dev/null 2> "$log"
  local ms
  ms="$(sed -n 's/.*first window \([0-9.]*\) ms.*/\1/p' "$log" | head -n 1)"
  read -r u s blocks peak < "$timing"
  awk -v v="$1" -v c="$2" -v ms="$ms" -v u="$u" -v s="$s" -v b="$blocks" -v p="$peak" \
    'BEGIN { printf "%s %s %s %.2f %.1f %.1f\n", v, c, ms, u + s, b * 512 / 1048576, p / 1024 }'
}

start with warm > /dev/null  # the file into the system's cache, the last session ended cleanly
echo "variant cache ms cpu_s read_MiB peak_MiB"
for round in $(seq "$rounds"); do
  # Each round alternates which variant goes first.
  order=("${variants[@]}")
  if [ $((round % 2)) = 0 ]; then
    order=()
    for ((i = ${#variants[@]} - 1; i >= 0; i--)); do order+=("${variants[i]}"); done
  fi
  for cache in warm cold; do
    for v in "${order[@]}"; do start "$v" "$cache" | tee -a "$results"; done
  done
done

# Median (min .. max) of each measure, per variant and cache.
summary() {  # variant, cache, column
  awk -v v="$1" -v c="$2" -v k="$3" '$1 == v && $2 == c { print $k }' "$results" | sort -g |
    awk '{ x[NR] = $1 } END { if (NR) printf "%s (%s .. %s)", (NR % 2 ? x[(NR + 1) / 2] : (x[NR / 2] + x[NR / 2 + 1]) / 2), x[1], x[NR] }'
}
echo "variant cache: ms to the first window; cpu s; MiB read, median (min .. max)"
for v in "${variants[@]}"; do
  for cache in warm cold; do
    echo "$v $cache: $(summary "$v" "$cache" 3); $(summary "$v" "$cache" 4); $(summary "$v" "$cache" 5)"
  done
done

if [ "${CALLGRIND:-0}" = 1 ]; then
  for v in "${variants[@]}"; do
    cat "$data/company.db" > /dev/null
    # shellcheck disable=SC2046
    env $(settings "$v") valgrind --tool=callgrind --callgrind-out-file="$profile" "$(binary "$v")" \
      --data "$data" --user "$user" --company "$company" > /dev/null 2> "$log"
    # The sweep begun at the first window runs on its own thread until the program ends, as far as
    # it gets: its part is shown apart.
    sweep="$(callgrind_annotate --inclusive=yes "$profile" 2> /dev/null |
      sed -n 's/^ *\([0-9,]*\) .*PageSweep::Run().*/\1/p' | head -n 1)"
    echo "$v instructions: $(sed -n 's/.*I *refs: *\([0-9,]*\).*/\1/p' "$log") (the sweep's thread: ${sweep:-0})"
  done
fi
