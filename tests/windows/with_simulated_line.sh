#!/usr/bin/env bash
# with_simulated_line.sh PORT COMMAND...
# Runs COMMAND while rivo-sim ($RIVO_TEST_SIM, the Linux program) answers on port
# COM<PORT> of the Wine prefix ($WINEPREFIX): machines 1 and 2 with three records each.
# The machines' clocks start at a fixed time, so their records are the same in every
# run. COMMAND sees RIVO_TEST_COM_PORT=PORT and RIVO_TEST_SIM_ARGS (the options, to
# start an identical line, with --clock "$RIVO_TEST_SIM_CLOCK"); a test that needs
# another line sets RIVO_TEST_SIM_ARGS itself.
set -euo pipefail
port=$1
shift
tmp=$(mktemp -d)
dev="${WINEPREFIX:-$HOME/.wine}/dosdevices/com$port"
export RIVO_TEST_SIM_ARGS=${RIVO_TEST_SIM_ARGS:-"--machines 1-2 --records 3 --charger 2 --seed 7"}
export RIVO_TEST_SIM_CLOCK="2026-03-01 08:00:00"
# shellcheck disable=SC2086
"$RIVO_TEST_SIM" $RIVO_TEST_SIM_ARGS --clock "$RIVO_TEST_SIM_CLOCK" --link "$tmp/line" </dev/null >"$tmp/sim.log" 2>&1 &
sim=$!
cleanup() {
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  rm -f "$dev"
  rm -rf "$tmp"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -L "$tmp/line" ] && break
  sleep 0.05
done
[ -L "$tmp/line" ] || { echo "rivo-sim did not start:" >&2; cat "$tmp/sim.log" >&2; exit 1; }
line=$(readlink -f "$tmp/line")
# Wine opens COM<n> through this link (the registry's Ports value stays unset: it
# would replace the link when the server starts).
ln -sfn "$line" "$dev"
RIVO_TEST_COM_PORT=$port "$@"
