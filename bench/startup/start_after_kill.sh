#!/usr/bin/env bash
# Start-up of the host to its first window on one company: after a clean close by its last user, and
# after its last user was killed (kill -9) with the company open, the log of its session left behind.
# Each line is one start, in milliseconds from the process's start to the first turn of its event loop
# after the menu window is shown (PLR_STARTUP_TIMING). Run it on a copy of the company: it writes.
#
#   bench/startup/start_after_kill.sh <plrhost> <data folder> [runs, default 5] [user] [company]
set -euo pipefail
host="$1"
data="$2"
runs="${3:-5}"
user="${4:-ADM}"
company="${5:-DEMO}"
export QT_QPA_PLATFORM=offscreen
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

first_window() { sed -n 's/.*first window \([0-9.]*\) ms.*/\1/p' "$log" | head -n 1; }
start() {  # a start that quits at its first window
  PLR_STARTUP_TIMING=quit "$host" --data "$data" --user "$user" --company "$company" > /dev/null 2> "$log"
  first_window
}
killed() {  # a start killed once its first window is up
  : > "$log"
  PLR_STARTUP_TIMING=1 "$host" --data "$data" --user "$user" --company "$company" > /dev/null 2> "$log" &
  local pid=$!
  for _ in $(seq 600); do
    [ -n "$(first_window)" ] && break
    sleep 0.05
  done
  kill -9 "$pid"
  wait "$pid" 2> /dev/null || true
}

start > /dev/null  # the file into the system's cache, the session ended cleanly
echo "after a clean close (ms):"
for _ in $(seq "$runs"); do start; done
echo "after kill -9 (ms):"
for _ in $(seq "$runs"); do
  killed
  start
done
