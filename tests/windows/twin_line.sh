# Sourced by the tests that compare the Windows programs with the Linux ones (under
# with_simulated_line.sh): start_twin DIR starts a second rivo-sim, identical to the
# line behind the COM port, at DIR/twin, for the Linux program (a read marks a
# record as read, so each program gets a line of its own). It stops with the script.
start_twin() {
  # shellcheck disable=SC2086
  "$RIVO_TEST_SIM" $RIVO_TEST_SIM_ARGS --clock "$RIVO_TEST_SIM_CLOCK" --link "$1/twin" </dev/null >"$1/twin.log" 2>&1 &
  twin=$!
  trap 'kill $twin 2>/dev/null || true; wait $twin 2>/dev/null || true; rm -rf "'"$1"'"' EXIT
  for _ in $(seq 100); do
    [ -L "$1/twin" ] && return 0
    sleep 0.05
  done
  echo "the twin rivo-sim did not start:" >&2
  cat "$1/twin.log" >&2
  return 1
}
