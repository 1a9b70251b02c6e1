#!/usr/bin/env python3
"""The folders of src/ are layers: a file includes headers of its own folder
and of the layers below it, never of one beside it or above it.

    source_layers.py SOURCE_DIR

An include without a folder names a header of the including file's own
folder. The forms' generated headers (ui_*.h) and moc files are not ours to
check.
"""

import pathlib
import re
import sys

# From the bottom up; folders on one level do not include each other.
LEVELS = {
    "utilities": 0,
    "core": 1,
    "package": 2,
    "firmware": 3,
    "process": 4,
    "report": 5,
    "records": 6,
    "station": 6,
    "window": 7,
    "cli": 7,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def include_problems(src):
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in LEVELS:
            problems.append(f"{path.relative_to(src)}: the folder {folder}/ has no layer")
            continue
        for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if name.startswith("ui_") or name.endswith(".moc"):
                continue
            parts = name.split("/")
            if len(parts) == 1:
                if not (path.parent / name).exists():
                    problems.append(f"{path.relative_to(src)}: \"{name}\" is not in its folder: name the folder")
                continue
            target = parts[0]
            if target == folder:
                continue
            if target not in LEVELS:
                problems.append(f"{path.relative_to(src)}: \"{name}\" names no layer")
            elif LEVELS[target] >= LEVELS[folder]:
                problems.append(f"{path.relative_to(src)}: \"{name}\" reaches from {folder}/ "
                                f"{'beside' if LEVELS[target] == LEVELS[folder] else 'up'} to {target}/")
    return problems


def main():
    src = pathlib.Path(sys.argv[1]) / "src"
    problems = include_problems(src)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} include(s) against the layers")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
