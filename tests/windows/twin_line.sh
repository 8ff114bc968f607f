# Sourced by the tests that compare the Windows programs with the Linux ones (under
# with_simulated_line.sh): makes the folder $tmp and starts in it a second rivo-sim,
# identical to the line behind the COM port, at $tmp/twin, for the Linux program (a
# read marks a record as read, so each program gets a line of its own). The twin
# and the folder go when the script ends.
tmp=$(mktemp -d)
# shellcheck disable=SC2086
"$RIVO_TEST_SIM" $RIVO_TEST_SIM_ARGS --clock "$RIVO_TEST_SIM_CLOCK" --link "$tmp/twin" </dev/null >"$tmp/twin.log" 2>&1 &
twin=$!
trap 'kill $twin 2>/dev/null || true; wait $twin 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do
  [ -L "$tmp/twin" ] && break
  sleep 0.05
done
[ -L "$tmp/twin" ] || { echo "the twin rivo-sim did not start:" >&2; cat "$tmp/twin.log" >&2; exit 1; }
