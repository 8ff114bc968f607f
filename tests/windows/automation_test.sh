#!/usr/bin/env bash
# automation_test.sh RIVOCOM_DLL VBS  (under with_simulated_line.sh)
# Registers the automation server in the Wine prefix, runs the VBScript in Wine's
# cscript, and unregisters it again.
set -euo pipefail
dll=$(winepath -w "$1" 2>/dev/null)
vbs=$(winepath -w "$2" 2>/dev/null)
wine regsvr32 /s "$dll"
trap 'wine regsvr32 /s /u "$dll" || true' EXIT
wine cscript //nologo "$vbs" "$RIVO_TEST_COM_PORT" | tr -d '\r'
