#!/usr/bin/env python3
"""Every command block of the README that uses the programs runs as written,
in a copy of the staged installation and a home folder of its own: no
command line of k7q2tool is refused (exit status 2), and every command the
blocks name exists. Commands that need a box find none unless the block
starts a simulated one, and say so with their own status (3); a station
(--watch) and the window are ended after a few seconds, as a person ends them.

The blocks that install packages or build (apt-get, cmake, the scripts) are
not run here: ./test.sh runs what they run (the builds, scripts/check-deb.sh).

    readme_blocks.py DIST_DIR SOURCE_DIR
"""

import os
import pathlib
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

DIST = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else None
SOURCE = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
PROGRAMS = ("k7q2tool", "k7q2-boxsim", "K7Q2_upgrader")
# A block that does any of this installs or builds; it is not run here.
SETUP = re.compile(r"sudo |apt-get|cmake |scripts/|\./run\.sh|\./test\.sh|bench/run-all|usermod|udevadm")
# What a run may take before it is ended: a station runs until Ctrl-C, the window until closed.
ENDED_AFTER = {"watch": 8, "window": 4, "other": 60}

# The programs as the blocks call them: each call is logged with its exit
# status and last line of standard error, and ended after its time.
WRAPPER = """#!/usr/bin/env bash
case " $* " in
    *" --watch "*) limit={watch} ;;
    *) limit={other} ;;
esac
[ "$(basename "$0")" = K7Q2_upgrader ] || [ "$(basename "$0")" = k7q2-upgrader ] && limit={window}
# A simulator started in the background outlives its block: its output goes
# to a file, so that the block's own output ends with the block.
[ "$(basename "$0")" = k7q2-boxsim ] && exec "{real}/k7q2-boxsim" "$@" >>"{calls}.boxsim" 2>&1
errors=$(mktemp)
timeout -s INT "$limit" "{real}/$(basename "$0" | sed s/^k7q2-upgrader$/K7Q2_upgrader/)" "$@" 2> "$errors"
status=$?
cat "$errors" >&2
printf '%s\\t%s\\t%s\\n' "$status" "$(basename "$0") $*" "$(tail -n 1 "$errors")" >> "{calls}"
rm -f "$errors"
exit $status
"""


def readme_blocks():
    text = (SOURCE / "README.md").read_text(encoding="utf-8")
    for match in re.finditer(r"^```sh\n(.*?)^```", text, re.MULTILINE | re.DOTALL):
        line = text[: match.start()].count("\n") + 2
        yield line, match.group(1)


def uses_the_programs(block):
    return any(re.search(rf"(^|[\s/]){re.escape(name)}\b", block) for name in PROGRAMS + ("k7q2-upgrader",))


class ReadmeBlocks(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="k7q2-readme-"))
        self.home = self.work / "home"
        self.home.mkdir()
        real = self.work / "real"
        real.mkdir()
        self.installation = self.work / "build" / "dist"
        shutil.copytree(DIST, self.installation, ignore=shutil.ignore_patterns(*PROGRAMS, "*.img*", "debuglog.log*"))
        for name in PROGRAMS:
            shutil.copy2(DIST / name, real / name)
        self.calls = self.work / "calls.tsv"
        self.bin = self.work / "bin"
        self.bin.mkdir()
        wrapper = WRAPPER.format(real=real, calls=self.calls, **ENDED_AFTER)
        for folder, names in ((self.bin, PROGRAMS + ("k7q2-upgrader",)), (self.installation, PROGRAMS)):
            for name in names:
                path = folder / name
                path.write_text(wrapper)
                path.chmod(path.stat().st_mode | stat.S_IXUSR)
        self.records_of_a_shift()

    def tearDown(self):
        subprocess.run(["pkill", "-f", str(self.work / "real")], check=False)
        shutil.rmtree(self.work, ignore_errors=True)

    def records_of_a_shift(self):
        """What the report blocks read: the day file a station window wrote."""
        records = self.home / ".local/state/k7q2-upgrader/records"
        records.mkdir(parents=True)
        (records / "2026-12-16.jsonl").write_text(
            '{"schema":1,"time":"2026-12-16T07:00:00+00:00","port":"/dev/ttyUSB0","model":"K7Q2A",'
            '"serial":"K7Q2A0000001","result":"verified","stage":"done","code":0,"seconds":42}\n')

    def run_block(self, block):
        environment = dict(os.environ, HOME=str(self.home), K7Q2_INSTALLATION=str(self.installation),
                           PATH=f"{self.bin}:{os.environ['PATH']}", QT_QPA_PLATFORM="offscreen")
        for variable in ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
            environment.pop(variable, None)
        # Blocks that start with "cd build/dist" start where the README's do; the others in the installation.
        start = self.work if block.lstrip().startswith("cd build/dist") else self.installation
        script = "trap 'status=$?; [ $status -ge 126 ] && echo \"$status\t$BASH_COMMAND\" >> missing.tsv' ERR\n" + block
        return subprocess.run(["bash", "-c", script], cwd=start, env=environment, capture_output=True, text=True,
                              timeout=600)

    def test_every_block_runs_as_written(self):
        blocks = [(line, block) for line, block in readme_blocks() if uses_the_programs(block)]
        self.assertGreater(len(blocks), 4)
        for line, block in blocks:
            with self.subTest(readme_line=line):
                if SETUP.search(block):
                    continue
                self.calls.unlink(missing_ok=True)
                run = self.run_block(block)
                transcript = f"README line {line}:\n{block}\n--- stderr:\n{run.stderr[-3000:]}"
                calls = self.calls.read_text().splitlines() if self.calls.exists() else []
                self.assertTrue(calls, transcript)
                for call in calls:
                    status, command, last_error = (call.split("\t") + ["", ""])[:3]
                    refused = status == "2" and "no such port /dev/" not in last_error
                    self.assertFalse(refused, f"{command}: exit status 2: {last_error}\n{transcript}")
                for folder in (self.work, self.installation):
                    missing = folder / "missing.tsv"
                    self.assertFalse(missing.exists(), (missing.read_text() if missing.exists() else "") + transcript)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
