#!/usr/bin/env python3
"""Fails when a document names a file or folder of the project that does not exist.

Every `code span` that looks like a project path (it holds a "/" or ends in a source
suffix, and has no spaces) must exist from the project root or from the document's
own folder, so a walk-through of the code stays true as files move.

    check_doc_paths.py PROJECT_ROOT DOCUMENT...
"""
import pathlib
import re
import sys

SUFFIXES = (".h", ".cpp", ".cmake", ".txt", ".py", ".md", ".sh")
SPAN = re.compile(r"`([^`\s]+)`")


def looks_like_path(span):
    if "://" in span or span.startswith(("-", "$", "<")):
        return False
    return "/" in span or span.endswith(SUFFIXES)


def main():
    root = pathlib.Path(sys.argv[1])
    missing = []
    for document in sys.argv[2:]:
        text = (root / document).read_text(encoding="utf-8")
        here = (root / document).parent
        for number, line in enumerate(text.splitlines(), 1):
            for span in SPAN.findall(line):
                if looks_like_path(span) and not any((base / span.rstrip("/")).exists() for base in (root, here)):
                    missing.append(f"{document}:{number}: {span} does not exist")
    for line in missing:
        print(line)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
