#!/usr/bin/env python3
"""Every text key the code uses is in every language group of the shipped
settings file, spelt byte for byte.

    text_keys.py SOURCE_DIR SETTINGS_FILE

The keys the code uses are read from the code itself:
- the window's texts: each field of LanguageTexts (src/core/languagetexts.h)
  and the key its table gives it, with the keys the table falls back on;
  a field without a table entry is reported, as it would never be loaded;
- every key named in a call text(QStringLiteral("...")) or
  text(QLatin1String("...")) anywhere under src/, which must be one of the
  tables' keys (a misspelt key reads as an empty text);
- the station's texts: every key of its table (src/station/stationtexts.cpp);
- the station's stage words: "station_stage_" and each stage name a tile can
  show (StageNames::name_of, the port and the worker; a passed box shows its
  verdict, never a stage), spelt as StationTexts::stage_text spells it.
Each must be a key of [language_0] to [language_4]. Comments are not code and
are not looked at.
"""

import pathlib
import re
import sys

LANGUAGES = 5

COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.DOTALL)
FIELD = re.compile(r"^\s*QString\s+(\w+)\s*;", re.MULTILINE)
TABLE_ENTRY = re.compile(r'\b((?:BUILT_IN_LATER_|LATER_)?TEXT_FIELD)\(\s*"(\w+)",\s*(\w+)\s*,(.*?)\)\s*,\s*$',
                         re.MULTILINE | re.DOTALL)
FALLBACK = re.compile(r'"(\w+)"\s*$')
STATION_ENTRY = re.compile(r'\{\s*"(station_\w+)",')
TEXT_CALL = re.compile(r'\btext\(\s*Q(?:StringLiteral|Latin1String)\(\s*"([^"]*)"\s*\)\s*\)')
STAGE_NAME = re.compile(r'return\s+QStringLiteral\("([\w-]+)"\)')
STAGE_CONSTANT = re.compile(r'\b(k\w+Stage)\s*=\s*"([\w-]+)"')
GROUP = re.compile(r"^\[(.+)\]\s*$")
KEY = re.compile(r"^([^=;#\s][^=]*?)\s*=")
# The stages whose words never stand on a tile.
UNSHOWN_STAGES = {"succeeded"}


def code_of(path):
    return COMMENT.sub(lambda found: "\n" * found.group(0).count("\n"), path.read_text(encoding="utf-8"))


def window_keys(src, problems):
    header = code_of(src / "core" / "languagetexts.h")
    public = header.split("private:")[0]
    fields = FIELD.findall(public)
    table = code_of(src / "core" / "languagetexts.cpp")
    keys = {}
    fallbacks = set()
    for macro, key, field, rest in TABLE_ENTRY.findall(table):
        keys[field] = key
        if macro == "LATER_TEXT_FIELD":
            fallbacks.add(FALLBACK.search(rest.strip()).group(1))
    if not fields or not keys:
        problems.append("no texts found in src/core/languagetexts.*: has the table moved?")
    for field in fields:
        if field not in keys:
            problems.append("LanguageTexts::%s has no key in the table of languagetexts.cpp" % field)
    table_keys = set(keys.values())
    for fallback in sorted(fallbacks - table_keys):
        problems.append("a text falls back on %s, which is no key of the table" % fallback)
    return table_keys | fallbacks


def station_keys(src, problems):
    keys = set(STATION_ENTRY.findall(code_of(src / "station" / "stationtexts.cpp")))
    if not keys:
        problems.append("no texts found in src/station/stationtexts.cpp: has the table moved?")
    return keys


def stage_keys(src):
    names = set(STAGE_NAME.findall(code_of(src / "process" / "stagenames.cpp")))
    for path in (src / "process" / "boxoutcome.h", src / "process" / "boxworker.h"):
        names |= {name for _, name in STAGE_CONSTANT.findall(code_of(path))}
    names.add("port")
    return {"station_stage_" + name.replace("-", "_") for name in names - UNSHOWN_STAGES}


def called_keys(src):
    called = {}
    for path in sorted(src.rglob("*")):
        if path.suffix in (".h", ".cpp") and path.is_file():
            for key in TEXT_CALL.findall(code_of(path)):
                called.setdefault(key, str(path.relative_to(src)))
    return called


def groups_of(settings):
    groups = {}
    current = None
    for line in settings.read_text(encoding="utf-8").splitlines():
        group = GROUP.match(line)
        if group:
            current = groups.setdefault(group.group(1), set())
            continue
        key = KEY.match(line)
        if key and current is not None:
            current.add(key.group(1))
    return groups


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    src = pathlib.Path(sys.argv[1]) / "src"
    settings = pathlib.Path(sys.argv[2])
    problems = []
    window = window_keys(src, problems)
    station = station_keys(src, problems)
    known = window | station
    for key, where in sorted(called_keys(src).items()):
        if key not in known:
            problems.append("%s asks for the text %s, which neither table knows" % (where, key))
    stages = stage_keys(src)
    for key in sorted(stages - station):
        problems.append("the stage word %s is missing from the table of stationtexts.cpp" % key)
    used = known | stages | set(called_keys(src))
    groups = groups_of(settings)
    for index in range(LANGUAGES):
        group = "language_%d" % index
        missing = sorted(used - groups.get(group, set()))
        for key in missing:
            problems.append("[%s] of %s lacks %s" % (group, settings.name, key))
    for problem in problems:
        print(problem)
    print("%d keys used, %d languages: %s" % (len(used), LANGUAGES, "fine" if not problems else "%d problems" % len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
