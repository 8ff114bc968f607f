# Sourced by the Windows tests' scripts: the system programs of one bitness in the
# 64-bit Wine prefix, where each bitness is a host of its own. A 32-bit in-process
# server is registered by the 32-bit regsvr32 (C:\windows\syswow64) and seen only
# by 32-bit hosts; its class lives in the registry's 32-bit view, its ProgIDs in a
# key both views share. RIVO_TEST_BITS (32 or 64, default 64) is the build's own.
bits=${RIVO_TEST_BITS:-64}

# With wine32 installed, Debian's `wine` starts a program named by its Windows path
# with the 32-bit loader, for which C:\windows\system32 is the 32-bit folder (as for
# any 32-bit process on Windows): the 64-bit programs need the 64-bit loader.
wine64_loader=$(command -v wine64 || echo /usr/lib/wine/wine64)

# through_file COMMAND...: runs a Wine program with its output going through a file,
# then shows it. A Wine helper that the program starts (the desktop process, once the
# last one has ended) inherits the program's handles: a pipe it held would keep the
# test waiting until the helper ends by itself, seconds later.
through_file() {
  local out status=0
  out=$(mktemp)
  "$@" </dev/null >"$out" 2>&1 || status=$?
  cat "$out"
  rm -f "$out"
  return "$status"
}

# windows_tool BITS NAME ARGS...: runs C:\windows\<system32|syswow64>\NAME.exe.
windows_tool() {
  local name=$2
  if [ "$1" = 32 ]; then
    shift 2
    through_file wine "C:\\windows\\syswow64\\$name.exe" "$@"
  else
    shift 2
    through_file "$wine64_loader" "C:\\windows\\system32\\$name.exe" "$@"
  fi
}

# registry_value BITS KEY: the default value of KEY in that bitness's view, or nothing.
registry_value() {
  windows_tool 64 reg query "$2" /ve "/reg:$1" </dev/null 2>/dev/null | tr -d '\r' | sed -nE 's/.*REG_SZ +(.*)$/\1/p'
}
