#!/usr/bin/env bash
# side_by_side_test.sh RIVOCOM32_DLL RIVOCOM64_DLL README  (under with_simulated_line.sh)
# Both bitnesses of the automation server registered machine-wide in one prefix, as
# on a site PC with 32- and 64-bit hosts: each view of the registry names its own
# DLL, a 32-bit and a 64-bit cscript each run the README's record_count.vbs through
# theirs, and removing either server leaves the other working for its hosts (the
# ProgIDs are one key that both views share). The example ends with a status that
# tells a failure, whether a call raised an error or returned one.
set -euo pipefail
source "$(dirname "$0")/bitness.sh"
tmp=$(mktemp -d)
declare -A dll=([32]=$(winepath -w "$1" 2>/dev/null) [64]=$(winepath -w "$2" 2>/dev/null))
cleanup() {
  windows_tool 32 regsvr32 /s /u "${dll[32]}" || true
  windows_tool 64 regsvr32 /s /u "${dll[64]}" || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# The README's example as a site would save it: the ```vb block that starts with
# its name.
awk '/^```vb$/ { block = ""; inside = 1; next }
     /^```$/ && inside { if (block ~ /^'"'"' record_count\.vbs/) printf "%s", block; inside = 0; next }
     inside { block = block $0 "\n" }' "$3" >"$tmp/record_count.vbs"
[ -s "$tmp/record_count.vbs" ] || { echo "FAIL: no record_count.vbs example in $3" >&2; exit 1; }
vbs=$(winepath -w "$tmp/record_count.vbs" 2>/dev/null)

clsid=
server_of() { registry_value "$1" "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32"; }
failures=0
check() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}
# example BITS PORT: runs the example for machine 1; its output in $out, its status in $status.
example() {
  if windows_tool "$1" cscript //nologo "$vbs" "$2" 1 </dev/null >"$tmp/out" 2>&1; then status=0; else status=$?; fi
  out=$(tr -d '\r' <"$tmp/out")
}
runs() {
  example "$1" "$RIVO_TEST_COM_PORT"
  echo "     $1-bit: status $status: $out"
  [ "$status" = 0 ] && [ "$out" = "machine 1 holds 3 records" ]
}
fails() {
  example "$1" "$2"
  echo "     $1-bit: status $status: $out"
  [ "$status" != 0 ] && grep -q "$3" <<<"$out"
}

windows_tool 64 regsvr32 /s "${dll[64]}"
windows_tool 32 regsvr32 /s "${dll[32]}"
clsid=$(registry_value 64 'HKLM\Software\Classes\VOLSTEN.CRivo\CLSID')
check "the ProgID names the class: $clsid" '[ -n "$clsid" ]'
check "the 64-bit view names the 64-bit DLL" '[ "$(server_of 64)" = "${dll[64]}" ]'
check "the 32-bit view names the 32-bit DLL" '[ "$(server_of 32)" = "${dll[32]}" ]'
check "a 32-bit cscript reads the line through the 32-bit server" 'runs 32'
check "a 64-bit cscript reads the line through the 64-bit server" 'runs 64'
check "the example ends with status 1 when OpenComm fails" 'fails 64 198 "OpenComm returned"'

windows_tool 32 regsvr32 /s /u "${dll[32]}"
check "removing the 32-bit server leaves the 64-bit one's" '[ -z "$(server_of 32)" ] && [ "$(server_of 64)" = "${dll[64]}" ]'
check "64-bit hosts still create the class by its name" 'runs 64'
check "a 32-bit host is told it is gone (an error, status 1)" 'fails 32 "$RIVO_TEST_COM_PORT" "CreateObject"'

windows_tool 32 regsvr32 /s "${dll[32]}"
windows_tool 64 regsvr32 /s /u "${dll[64]}"
check "removing the 64-bit server leaves the 32-bit one's" '[ -z "$(server_of 64)" ] && [ "$(server_of 32)" = "${dll[32]}" ]'
check "32-bit hosts still create the class by its name" 'runs 32'

windows_tool 32 regsvr32 /s /u "${dll[32]}"
check "the last server removed takes the ProgID with it" '[ -z "$(registry_value 64 "HKLM\\Software\\Classes\\VOLSTEN.CRivo\\CLSID")" ]'
[ "$failures" = 0 ]
