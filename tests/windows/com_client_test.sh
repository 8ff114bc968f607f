#!/usr/bin/env bash
# com_client_test.sh RIVOCOM_DLL CLIENT_EXE  (under with_simulated_line.sh)
# Registration for the current user only (as without administrator rights) writes
# the class under HKEY_CURRENT_USER and removes it again. Wine's COM (8.0) does not
# read per-user classes, so the C++ client (of the DLL's bitness) then runs against
# the machine-wide registration.
set -euo pipefail
source "$(dirname "$0")/bitness.sh"
dll=$(winepath -w "$1" 2>/dev/null)
user_classes='HKCU\Software\Classes'

windows_tool "$bits" regsvr32 /s /n /i:user "$dll"
clsid=$(registry_value "$bits" "$user_classes\\VOLSTEN.CRivo\\CLSID")
[ -n "$clsid" ] || { echo "FAIL: no per-user ProgID" >&2; exit 1; }
[ "$(registry_value "$bits" "$user_classes\\CLSID\\$clsid\\InprocServer32")" = "$dll" ] ||
  { echo "FAIL: the per-user class does not name $dll" >&2; exit 1; }
windows_tool "$bits" regsvr32 /s /u /n /i:user "$dll"
if [ -n "$(registry_value "$bits" "$user_classes\\VOLSTEN.CRivo\\CLSID")" ]; then
  echo "FAIL: the per-user registration was not removed" >&2
  exit 1
fi
echo "ok: per-user registration of $clsid written and removed"

windows_tool "$bits" regsvr32 /s "$dll"
trap 'windows_tool "$bits" regsvr32 /s /u "$dll" || true' EXIT
through_file wine "$2" --gtest_brief=1
