#!/usr/bin/env bash
# automation_test.sh RIVOCOM_DLL VBS  (under with_simulated_line.sh)
# Registers the automation server in the Wine prefix with the regsvr32 of its
# bitness, runs the VBScript in the cscript of that bitness, and unregisters it again.
set -euo pipefail
source "$(dirname "$0")/bitness.sh"
dll=$(winepath -w "$1" 2>/dev/null)
vbs=$(winepath -w "$2" 2>/dev/null)
windows_tool "$bits" regsvr32 /s "$dll"
trap 'windows_tool "$bits" regsvr32 /s /u "$dll" || true' EXIT
windows_tool "$bits" cscript //nologo "$vbs" "$RIVO_TEST_COM_PORT" | tr -d '\r'
