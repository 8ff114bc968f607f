#!/usr/bin/env python3
"""Checks every project include of the sources against the README's dependency list.

The list sits between the markers "<!-- dependency directions -->" and
"<!-- end of dependency directions -->" in README.md, one room a line:
    - `collect`: `control`
A source belongs to the room whose folder is the longest prefix of its path; it may
include headers of its own room and of the rooms its line names (a named room
covers its subfolders). Folders that are not listed (tests, bench, fuzz) are free.
Prints every include against the list and exits 1 if there is one.

    check_dependencies.py PROJECT_ROOT
"""
import pathlib
import re
import sys

BEGIN = "<!-- dependency directions -->"
END = "<!-- end of dependency directions -->"
SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_rules(readme):
    text = readme.read_text(encoding="utf-8")
    if BEGIN not in text or END not in text:
        sys.exit(f"{readme}: the dependency list's markers are missing")
    block = text.split(BEGIN, 1)[1].split(END, 1)[0]
    rules = {}
    for line in block.splitlines():
        m = re.match(r"^- `([^`]+)`:(.*)$", line.strip())
        if m:
            rules[m.group(1)] = re.findall(r"`([^`]+)`", m.group(2))
    if not rules:
        sys.exit(f"{readme}: the dependency list is empty")
    return rules


def room_of(path, rooms):
    """The listed folder that is the longest prefix of `path`, or None."""
    best = None
    for room in rooms:
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best


def within(path, folder):
    return path == folder or path.startswith(folder + "/")


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    rules = read_rules(root / "README.md")
    for room in rules:
        if not (root / room).is_dir():
            print(f"README.md: the dependency list names {room}, which is no folder")
            return 1
    wrong = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in SOURCE_SUFFIXES or not file.is_file():
            continue
        rel = file.relative_to(root).as_posix()
        if rel.startswith(("build", ".")):
            continue
        room = room_of(rel, rules)
        if room is None:
            continue
        for target in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            if "/" not in target or not (root / target).exists():
                continue  # a header next to the file, or not one of the project's
            if within(target, room) and room_of(target, rules) == room:
                continue
            if any(within(target, allowed) for allowed in rules[room]):
                continue
            wrong.append(f"{rel}: includes {target}, but {room} may use only "
                         f"{', '.join(rules[room]) or 'itself'}")
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
