#!/usr/bin/env bash
# exec_matches_linux.sh LINUX_RIVO WINDOWS_RIVO_EXE [--fast]  (under with_simulated_line.sh)
# The Windows rivo.exe, under Wine through a COM port, reads the same parameters and
# records from the simulated line as the Linux rivo reads from an identical line.
set -euo pipefail
source "$(dirname "$0")/twin_line.sh"
linux=$1
windows=$2
port=$RIVO_TEST_COM_PORT
options=()
[ "${3:-}" = --fast ] && options=(--fast "$port")
calls=$(cat <<CALLS
["OpenComm", $port, 9600]
["GetMachineParms", $port, 1, []]
["GetMachineParms", $port, 2, []]
["GetRecordCount", $port, 1, null]
["GetOneRecord", $port, 1, 1, ""]
["GetOneRecord", $port, 1, 3, ""]
["GetOneRecordForCharger", $port, 2, 2, ""]
["ForceGetrecord", $port, 2, 1, ""]
["Delaytime", 1]
["GetOneRecord", $port, 1, 300, ""]
["GetOneRecord", $port, 300, 1, ""]
["LastError"]
["CloseComm", $port]
CALLS
)
# Everything but the elapsed times, and Windows line ends as Unix ones.
normalise() { tr -d '\r' | sed -E 's/"ms":[0-9.eE+-]+,?//'; }
win_out=$(printf '%s\n' "$calls" | wine "$windows" exec "${options[@]}" 2>&1 | normalise)
linux_out=$(printf '%s\n' "$calls" | env "RIVO_COM$port=$tmp/twin" "$linux" exec "${options[@]}" 2>&1 | normalise)
printf 'Windows:\n%s\n' "$win_out"
if [ "$win_out" != "$linux_out" ]; then
  printf 'Linux:\n%s\n' "$linux_out"
  echo "FAIL: the Windows program read the line differently" >&2
  exit 1
fi
# And the runs did read something: the port opened, a record came back.
grep -q '^{"args":\['"$port"',9600\],"result":0}$' <<<"$win_out" || { echo "FAIL: OpenComm" >&2; exit 1; }
grep -q '"result":0' <<<"$(sed -n 5p <<<"$win_out")" || { echo "FAIL: GetOneRecord" >&2; exit 1; }
echo "ok: Windows and Linux agree"
