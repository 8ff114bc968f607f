#!/usr/bin/env bash
# check_format.sh ROOT: every C++ source and header of the project is laid out as its
# .clang-format says (hand-laid tables are fenced off there). A file that drifts is
# named with the lines clang-format would change; `clang-format -i FILE` lays it out.
set -euo pipefail
cd "$1"
command -v clang-format >/dev/null || { echo "clang-format is not installed (scripts/bootstrap installs it)"; exit 1; }
folders=()
for d in bench cli collect com control demo fuzz readers serve sim tests; do
  [ -d "$d" ] && folders+=("$d")
done
mapfile -d '' files < <(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "no sources found under $1"; exit 1; }
clang-format --dry-run --Werror "${files[@]}"
