#!/usr/bin/env bash
# collect_killed_test.sh LINUX_RIVO WINDOWS_RIVO_EXE  (under with_simulated_line.sh)
# The Windows rivo.exe collects the line behind the COM port into a SQLite file and
# is killed mid-run, again and again (as a power cut would stop it); a last run left
# alone completes the set. Every record is then stored once at its own position,
# exactly as the Linux rivo stores an identical line, and the Linux rivo reads the
# file the Windows one wrote.
set -euo pipefail
source "$(dirname "$0")/twin_line.sh"
linux=$1
windows=$2
store=$(winepath -w "$tmp/windows.db" 2>/dev/null)
line=(--line A --machines 1-3 --chargers 3 --delaytime 1)

# What a record holds, one row a record, less what depends on the run that stored it:
# when and by whom, and the read flag (a read marks the record, so a record read by a
# run that was killed before storing it comes back flagged as read).
stored() { "$linux" records --store "$1" | tail -n +2 | cut -d, -f1-9,11 | sort; }

# The records in the store while a run may be writing it: read by the Windows
# program, whose file locks are those of the writer (Wine's locks are not the Linux
# ones, and a Linux reader beside a Wine writer could take the file for unused).
count() {
  if [ -f "$tmp/windows.db" ] && wine "$windows" records --store "$store" </dev/null >"$tmp/count.csv" 2>/dev/null; then
    echo $(($(wc -l <"$tmp/count.csv") - 1))
  else
    echo 0
  fi
}

# Each run is killed once the store holds `target` records and a moment more has
# passed (inside the next exchange or commit), so it is cut off mid-run however fast
# this machine is.
for cut in "5 0.03" "15 0.07" "25 0.11"; do
  read -r target after <<<"$cut"
  wine "$windows" collect --port "$RIVO_TEST_COM_PORT" "${line[@]}" --store "$store" </dev/null >"$tmp/run.log" 2>&1 &
  run=$!
  for _ in $(seq 300); do
    [ "$(count)" -ge "$target" ] && break
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
  done
  sleep "$after"
  if ! kill -9 "$run" 2>/dev/null; then
    echo "FAIL: the run ended by itself before $target records were stored; it was to be killed mid-run" >&2
    tr -d '\r' <"$tmp/run.log" >&2
    exit 1
  fi
  wait "$run" 2>/dev/null || true
  echo "killed with $(count) records stored"
done

# The last run names its line by the device, as a site file's `device` does.
status=0
wine "$windows" collect --device "COM$RIVO_TEST_COM_PORT" "${line[@]}" --store "$store" </dev/null >"$tmp/run.log" 2>&1 ||
  status=$?
tr -d '\r' <"$tmp/run.log" | grep -v '^{'
[ "$status" = 0 ] || { echo "FAIL: the last run ended with status $status" >&2; exit 1; }
grep -q '"complete":true' "$tmp/run.log" || { echo "FAIL: the last run is not complete" >&2; exit 1; }

"$linux" collect --device "$tmp/twin" "${line[@]}" --store "$tmp/linux.db" </dev/null >"$tmp/linux.log" 2>&1 ||
  { cat "$tmp/linux.log" >&2; echo "FAIL: the Linux collector failed on the twin line" >&2; exit 1; }
stored "$tmp/windows.db" >"$tmp/windows.csv"
stored "$tmp/linux.db" >"$tmp/linux.csv"
if ! diff "$tmp/linux.csv" "$tmp/windows.csv"; then
  echo "FAIL: the Windows store differs from the Linux one (< Linux, > Windows)" >&2
  exit 1
fi
[ "$(wc -l <"$tmp/windows.csv")" = 45 ] || { echo "FAIL: $(wc -l <"$tmp/windows.csv") records, not 45" >&2; exit 1; }
echo "ok: 45 records, each once, as the Linux collector stores them"

# No PostgreSQL client in the Windows build: a server store is refused, saying so.
status=0
wine "$windows" records --store postgresql://collector@dbhost/rivo </dev/null >"$tmp/run.log" 2>&1 || status=$?
tr -d '\r' <"$tmp/run.log"
[ "$status" != 0 ] && grep -q "no PostgreSQL client" "$tmp/run.log" ||
  { echo "FAIL: a postgresql:// store was not refused as it should be" >&2; exit 1; }
