#!/usr/bin/env python3
"""Reads the ThreadSanitizer reports of a run of the tests labelled "threads"
(the files TSAN_OPTIONS=log_path=FOLDER/report wrote, one per process) and
fails on every report in which one of the two racing accesses is made by our
code.

Qt, GLib and the C library are not built with ThreadSanitizer, so it cannot
see the locks they take inside themselves (a queued signal's event, the
pools that scale images, QThread's own wait); it then reports accesses that
the library ordered as races. A report whose two racing accesses both lie
inside such a library (their first frame past the sanitizer's own is in
libQt6*, libglib or libc; frames of Qt's own headers count as Qt's), or
whose memory Qt allocated for a queued signal's argument, is such a report:
it is counted and passed over.
Every other report is printed whole and fails the run. The reports that are
ours in name only (Qt's templates compiled into our programs) are named in
tests/tsan.supp, each with its reason.

    tsan_reports.py FOLDER
"""
import pathlib
import re
import sys

SEPARATOR = "==================\n"
# A racing access: "Write of size 8 at ... by thread T5:" or "Previous read ...".
ACCESS = re.compile(r"^  (?:Previous )?(?:atomic )?(?:[Ww]rite|[Rr]ead|[Aa]tomic)", re.MULTILINE)
FRAME = re.compile(r"^\s+#\d+ (?P<where>.*) \((?P<module>[^+()]+)\+0x[0-9a-f]+\)$", re.MULTILINE)
SANITIZER = re.compile(r"libtsan\.so")
LIBRARY = re.compile(r"lib(Qt6\w*|glib-2\.0|gobject-2\.0|c|stdc\+\+)\.so")
# Qt's templates and inline functions, compiled into our programs (named by
# their header, or by Qt's private namespace where the line is unknown): the
# frame below them says whose access it is.
QT_HEADER = re.compile(r"/include/\S*/qt6/|^(?:\S+ )?QtPrivate::")
# Memory that Qt allocated for a queued signal's argument: only Qt's event
# and the slot it calls by reference ever see it.
QUEUED_ARGUMENT = re.compile(r"^  Location is heap block .*\n\s+#0 operator new.*\n\s+#1 QMetaType::create",
                             re.MULTILINE)


def access_blocks(report):
    starts = [match.start() for match in ACCESS.finditer(report)]
    blocks = []
    for i, start in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else len(report)
        block = report[start:end]
        # The access's own stack ends where the next part (location, thread) begins.
        cut = re.search(r"^  (?:Location|Mutex|Thread|As if)", block, re.MULTILINE)
        blocks.append(block[: cut.start()] if cut else block)
    return blocks


def inside_a_library(block):
    """Whether the access's first frame past the sanitizer lies in a library."""
    for frame in FRAME.finditer(block):
        module = pathlib.PurePath(frame.group("module")).name
        if SANITIZER.search(module) or QT_HEADER.search(frame.group("where")):
            continue
        return bool(LIBRARY.match(module))
    return True


def main(folder):
    ours, passed_over = [], 0
    for path in sorted(pathlib.Path(folder).glob("report*")):
        for report in path.read_text(errors="replace").split(SEPARATOR):
            if "WARNING: ThreadSanitizer" not in report:
                continue
            blocks = access_blocks(report)
            if QUEUED_ARGUMENT.search(report) or (blocks and all(inside_a_library(block) for block in blocks)):
                passed_over += 1
            else:
                ours.append((path.name, report))
    for name, report in ours:
        print(f"== {name}\n{report}", file=sys.stderr)
    print(f"ThreadSanitizer: {len(ours)} report(s) in our code, "
          f"{passed_over} wholly inside Qt, GLib or the C library passed over.")
    return 1 if ours else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: tsan_reports.py FOLDER")
    sys.exit(main(sys.argv[1]))
