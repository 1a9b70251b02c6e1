#!/usr/bin/env python3
"""Nothing on the window's thread waits in a loop of its own: no nested event
loop, no modal exec(), no processEvents(), no blocking waitFor*() and no
static dialog that runs one (QFileDialog::get..., QMessageBox::..., ...).

    window_thread_waits.py SOURCE_DIR

The window's thread runs src/window/ and src/station/ (the station's board
lives on it) and the named files of the layers below that it calls there.
The application's own event loop (app.exec() in main.cpp) is the one loop
allowed. Comments are not code and are not looked at.
"""

import pathlib
import re
import sys

FOLDERS = ["window", "station"]
# Files below the window that the window's thread calls: the station's look
# and port watch, the file choice's package folder, the worker's channel.
FILES = [
    "process/proberound.cpp",
    "process/portwatch.cpp",
    "process/packingcommand.cpp",
    "process/workerchannel.cpp",
]

WAITS = [
    (re.compile(r"\bQEventLoop\b"), "a nested event loop"),
    (re.compile(r"(\.|->)exec\s*\("), "a modal exec()"),
    (re.compile(r"\bprocessEvents\s*\("), "processEvents()"),
    (re.compile(r"\bwaitFor[A-Z]\w*\s*\("), "a blocking waitFor*()"),
    (re.compile(r"\bdelay_msec\s*\("), "a wait that runs an event loop"),
    (re.compile(r"\bQ(File|Color|Font|Input)Dialog::get\w*\s*\("), "a static dialog's exec()"),
    (re.compile(r"\bQMessageBox::(information|warning|critical|question|about)\s*\("), "a message box's exec()"),
]
ALLOWED = {("window/main.cpp", "app.exec()")}

COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.DOTALL)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')


def code_of(text):
    """The text with comments and string literals blanked, lines kept."""
    text = STRING.sub('""', text)
    return COMMENT.sub(lambda found: "\n" * found.group(0).count("\n"), text)


def files_of(src):
    for folder in FOLDERS:
        for path in sorted((src / folder).rglob("*")):
            if path.suffix in (".h", ".cpp") and path.is_file():
                yield path
    for name in FILES:
        yield src / name


def waits_in(src):
    found = []
    for path in files_of(src):
        name = path.relative_to(src).as_posix()
        if not path.is_file():
            found.append(f"{name}: listed as run on the window's thread, but not there")
            continue
        for number, line in enumerate(code_of(path.read_text(encoding="utf-8")).splitlines(), 1):
            for pattern, what in WAITS:
                if pattern.search(line) and not any(name == file and allowed in line
                                                    for file, allowed in ALLOWED):
                    found.append(f"{name}:{number}: {what} on the window's thread: {line.strip()}")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src = pathlib.Path(sys.argv[1]) / "src"
    found = waits_in(src)
    for line in found:
        print(line)
    if found:
        return 1
    print(f"no wait of its own on the window's thread in {len(list(files_of(src)))} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
