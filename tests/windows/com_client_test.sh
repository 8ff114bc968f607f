#!/usr/bin/env bash
# com_client_test.sh RIVOCOM_DLL CLIENT_EXE  (under with_simulated_line.sh)
# Registration for the current user only (as without administrator rights) writes
# the class under HKEY_CURRENT_USER and removes it again. Wine's COM (8.0) does not
# read per-user classes, so the C++ client then runs against the machine-wide
# registration.
set -euo pipefail
dll=$(winepath -w "$1" 2>/dev/null)
user_classes='HKCU\Software\Classes'
query() { wine reg query "$1" </dev/null 2>/dev/null | tr -d '\r'; }

wine regsvr32 /s /n /i:user "$dll"
clsid=$(query "$user_classes\\VOLSTEN.CRivo\\CLSID" | sed -nE 's/.*REG_SZ +(\{.*\}).*/\1/p')
[ -n "$clsid" ] || { echo "FAIL: no per-user ProgID" >&2; exit 1; }
query "$user_classes\\CLSID\\$clsid\\InprocServer32" | grep -qF "$dll" ||
  { echo "FAIL: the per-user class does not name $dll" >&2; exit 1; }
wine regsvr32 /s /u /n /i:user "$dll"
if query "$user_classes\\VOLSTEN.CRivo" | grep -q CLSID; then
  echo "FAIL: the per-user registration was not removed" >&2
  exit 1
fi
echo "ok: per-user registration of $clsid written and removed"

wine regsvr32 /s "$dll"
trap 'wine regsvr32 /s /u "$dll" || true' EXIT
wine "$2" --gtest_brief=1
