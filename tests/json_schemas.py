#!/usr/bin/env python3
"""Every --json output of k7q2tool, success and failure, checked against the
schemas in docs/schema/: one compact object per line, valid for the schema
of its kind, and in agreement with the exit status.

    json_schemas.py DIST_DIR SCHEMA_DIR

The commands run from a private copy of the installation folder, named with
K7Q2_INSTALLATION, against simulated boxes on pseudo-terminals, and the
records commands against a throwaway PostgreSQL server started here.
"""

import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from jsonschema import Draft202012Validator
from referencing import Registry, Resource

DIST = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else None
SCHEMAS = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
RUN_SECONDS = 120


def load_validators(folder):
    resources = []
    for path in sorted(folder.glob("*.schema.json")):
        schema = json.loads(path.read_text(encoding="utf-8"))
        Draft202012Validator.check_schema(schema)
        resources.append((schema["$id"], Resource.from_contents(schema)))
    registry = Registry().with_resources(resources)
    validators = {}
    for uri, resource in resources:
        kind = uri.rsplit("/", 1)[1].removesuffix(".schema.json")
        validators[kind] = Draft202012Validator(resource.contents, registry=registry)
    return validators


class Run:
    def __init__(self, arguments, env, cwd):
        done = subprocess.run([str(DIST / "k7q2tool"), *arguments], env=env, cwd=cwd,
                              capture_output=True, timeout=RUN_SECONDS)
        self.arguments = arguments
        self.status = done.returncode
        self.out = done.stdout
        self.err = done.stderr.decode("utf-8", "replace")

    def transcript(self):
        return "k7q2tool %s -> %d\nout: %r\nerr: %s" % (" ".join(self.arguments), self.status, self.out, self.err)


class Postgres:
    """Debian's newest PostgreSQL server in a private folder, as the C++ tests
    start one: initdb and pg_ctl as nobody when run as root (the server
    refuses root), listening on a Unix socket in that folder only, its own
    user trusted there."""

    def __init__(self):
        initdbs = sorted(pathlib.Path("/usr/lib/postgresql").glob("*/bin/initdb"),
                         key=lambda path: int(path.parent.parent.name))
        if not initdbs:
            raise RuntimeError("no PostgreSQL server under /usr/lib/postgresql (Debian's postgresql package)")
        self.bin = initdbs[-1].parent
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="k7q2-pg-"))
        if os.geteuid() == 0:
            os.chown(self.folder, 65534, 65534)
        self.data = self.folder / "data"
        self.server("initdb", "-D", str(self.data), "-U", "k7", "--auth=trust", "-E", "UTF8", "--no-locale",
                    "--no-sync")
        self.server("pg_ctl", "-D", str(self.data), "-l", str(self.folder / "server.log"), "-o",
                    "-k %s -c listen_addresses= -c fsync=off" % self.folder, "-w", "start")
        self.url = "host=%s user=k7 dbname=postgres" % self.folder

    def server(self, program, *arguments):
        command = [str(self.bin / program), *arguments]
        if os.geteuid() == 0:
            command = ["runuser", "-u", "nobody", "--", *command]
        subprocess.run(command, check=True, capture_output=True, timeout=RUN_SECONDS)

    def stop(self):
        self.server("pg_ctl", "-D", str(self.data), "-m", "immediate", "-w", "stop")
        shutil.rmtree(self.folder, ignore_errors=True)


class JsonSchemas(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.validators = load_validators(SCHEMAS)
        cls.work = pathlib.Path(tempfile.mkdtemp(prefix="k7q2-json-"))
        installation = cls.work / "installation"
        for part in ("ini", "internal_upg", "internal_special_upg", "keys"):
            shutil.copytree(DIST / part, installation / part)
        (cls.work / "empty").mkdir()
        cls.env = dict(os.environ, K7Q2_INSTALLATION=str(installation), LC_ALL="C.UTF-8",
                       XDG_STATE_HOME=str(cls.work / "state"), XDG_CACHE_HOME=str(cls.work / "cache"),
                       XDG_CONFIG_HOME=str(cls.work / "config"))
        cls.boxes = []
        cls.box = cls.plug("box")
        cls.silent = cls.plug("silent", "--silent")
        cls.wrong = cls.plug("wrong", "--wrong-versions")
        cls.images = installation / "internal_upg" / "K7Q2A" / "firmware"
        cls.postgres = Postgres()

    @classmethod
    def plug(cls, name, *options):
        link = cls.work / name
        box = subprocess.Popen([str(DIST / "k7q2-boxsim"), "--link", str(link), *options],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        cls.boxes.append(box)
        box.stdout.readline()  # the link, once the box is plugged in
        if not link.exists():
            raise RuntimeError("the simulated box at %s did not come up" % link)
        return str(link)

    @classmethod
    def tearDownClass(cls):
        for box in cls.boxes:
            box.terminate()
            box.wait()
        cls.postgres.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_tool(self, *arguments):
        return Run(list(arguments) + ["--json"], self.env, self.work)

    def objects(self, run):
        """Each line of standard output as an object: compact, one per line."""
        text = run.out.decode("utf-8")
        self.assertTrue(text.endswith("\n"), run.transcript())
        objects = []
        for line in text.splitlines():
            value = json.loads(line)
            self.assertIsInstance(value, dict, run.transcript())
            # Compact: nothing between the tokens.
            self.assertEqual(line, json.dumps(value, ensure_ascii=False, separators=(",", ":")), run.transcript())
            objects.append(value)
        return objects

    def check(self, run, status, kinds):
        self.assertEqual(run.status, status, run.transcript())
        objects = self.objects(run)
        self.assertEqual(len(objects), len(kinds), run.transcript())
        for value, kind in zip(objects, kinds):
            errors = sorted(self.validators[kind].iter_errors(value), key=str)
            self.assertFalse(errors, "%s as %s: %s\n%s" % (value, kind, [e.message for e in errors], run.transcript()))
            self.assertEqual(value.get("result") == "failed", status != 0 and kind != "station-summary",
                             run.transcript())
        return objects

    def test_version_and_usage(self):
        self.check(self.run_tool("--version"), 0, ["version"])
        self.check(self.run_tool("-V"), 0, ["version"])
        for arguments in (["bogus"], [], ["scan", "--config", "x.ini"], ["ports", "-p", "no-such-port"]):
            failure, = self.check(self.run_tool(*arguments), 2, ["failure"])
            self.assertEqual(failure["stage"], "command-line")
            self.assertEqual(failure["command"], arguments[0] if arguments else "")

    def test_ports(self):
        ports, = self.check(self.run_tool("ports", "-p", self.box), 0, ["ports"])
        self.assertEqual([port["name"] for port in ports["ports"]], [self.box])

    def test_scan(self):
        scan, = self.check(self.run_tool("scan", "-p", self.box), 0, ["scan"])
        self.assertEqual(len(scan["boxes"]), 1)
        failure, = self.check(self.run_tool("scan", "-p", self.silent), 3, ["failure"])
        self.assertEqual(failure["code"], "no-box")

    def test_upgrade(self):
        record = self.work / "records.jsonl"
        verified, = self.check(self.run_tool("upgrade", "-p", self.box, "--record", str(record)), 0, ["box-outcome"])
        self.assertEqual(verified["result"], "verified")
        failed, = self.check(self.run_tool("upgrade", "-p", self.wrong, "--record", str(record)), 1, ["box-outcome"])
        self.assertEqual(failed["result"], "failed")
        ids = set()
        for line in record.read_text(encoding="utf-8").splitlines():
            written = json.loads(line)
            errors = list(self.validators["box-outcome"].iter_errors(written))
            self.assertFalse(errors, line)
            # Every line written names its station and has an id of its own.
            self.assertEqual(written.get("station"), socket.gethostname(), line)
            self.assertIn("id", written, line)
            ids.add(written["id"])
        self.assertEqual(len(ids), 2)
        self.check(self.run_tool("upgrade", "-p", self.silent), 3, ["failure"])
        settings, = self.check(self.run_tool("upgrade", "-p", self.box, "--installation", str(self.work / "empty")),
                               4, ["failure"])
        self.assertIn(str(self.work / "empty"), settings["reason"])

    def test_upgrade_all(self):
        run = self.run_tool("upgrade", "--all", "-p", self.box, "-p", self.silent)
        # A named port that stayed silent: the box was upgraded, the run is not whole.
        self.assertEqual(run.status, 3, run.transcript())
        objects = self.objects(run)
        kinds = ["silent-port", "box-outcome", "station-summary"]
        self.assertEqual(len(objects), len(kinds), run.transcript())
        for value, kind in zip(objects, kinds):
            errors = sorted(self.validators[kind].iter_errors(value), key=str)
            self.assertFalse(errors, "%s as %s: %s\n%s" % (value, kind, [e.message for e in errors], run.transcript()))
        self.assertEqual(objects[1]["result"], "verified")
        self.assertEqual(objects[2]["summary"]["silent_ports"], [self.silent])

    def test_report(self):
        records = self.work / "shift.jsonl"
        records.write_text('{"schema":1,"result":"failed","time":"2026-12-16T08:10:00Z","port":"p","serial":"A",'
                           '"stage":"burning","code":-6,"reason":"box refused","seconds":8}\n'
                           '{"schema":1,"result":"verified","time":"2026-12-16T08:20:00Z","port":"p","serial":"A",'
                           '"stage":"","code":0,"reason":"","seconds":41.5}\n'
                           'not a record\n', encoding="utf-8")
        report, = self.check(self.run_tool("report", str(records)), 0, ["report"])
        self.assertEqual(report["attempts"], 2)
        self.assertEqual(report["bad_lines"], [{"file": str(records), "line": 3, "reason": "not JSON"}])
        self.check(self.run_tool("report", str(self.work / "no-such.jsonl")), 2, ["failure"])

    def test_records_and_trace(self):
        database = ("--database", self.postgres.url)
        self.check(self.run_tool("records", "init", *database), 0, ["records-init"])
        record = self.work / "shipped.jsonl"
        self.check(self.run_tool("upgrade", "-p", self.box, "--record", str(record)), 0, ["box-outcome"])
        serial = json.loads(record.read_text(encoding="utf-8").splitlines()[0])["serial"]
        with record.open("a", encoding="utf-8") as lines:
            lines.write("not a record\n")
        push, = self.check(self.run_tool("records", "push", str(record), *database), 0, ["records-push"])
        self.assertEqual(push["shipped"], 1)
        self.assertEqual(push["files"][0]["not_records"], [2])
        again, = self.check(self.run_tool("records", "push", str(record), *database), 0, ["records-push"])
        self.assertEqual(again["shipped"], 0)
        trace, = self.check(self.run_tool("trace", serial, *database), 0, ["trace"])
        self.assertEqual(len(trace["attempts"]), 1)
        unknown, = self.check(self.run_tool("trace", "NO-SUCH-BOX", *database), 1, ["failure"])
        self.assertEqual(unknown["code"], "unknown-serial")
        report, = self.check(self.run_tool("report", *database), 0, ["report"])
        self.assertEqual(report["stations"][0]["attempts"], 1)
        away = ("--database", "postgresql://k7@127.0.0.1:1/postgres")
        for arguments in (["records", "init"], ["records", "push", str(record)], ["trace", serial], ["report"]):
            failure, = self.check(self.run_tool(*arguments, *away), 1, ["failure"])
            self.assertEqual(failure["code"], "unreachable")
        self.check(self.run_tool("records", "init"), 2, ["failure"])

    def test_burn(self):
        image = str(self.images / "logo" / "logo.bin")
        burn, = self.check(self.run_tool("burn", image, "-p", self.box), 0, ["burn"])
        self.assertEqual(burn["result"], "sent")
        self.check(self.run_tool("burn", str(self.work / "no-such.img"), "-p", self.box), 2, ["failure"])
        self.check(self.run_tool("burn", image, "-p", self.silent), 3, ["failure"])

    def test_pack_and_inspect(self):
        out = self.work / "packs"
        out.mkdir(exist_ok=True)
        tx = str(self.images / "tx" / "tx_01" / "txapp.bin")
        pack, = self.check(self.run_tool("pack", tx, "v1.1.0.7", str(out / "K7Q2A"), "v1.0.0.7"), 0, ["pack"])
        self.check(self.run_tool("pack", tx, "1.1", str(out / "K7Q2A"), "v1.0.0.7"), 2, ["failure"])
        self.check(self.run_tool("inspect", pack["package"]), 0, ["inspect"])
        damaged = out / "damaged.img"
        damaged.write_bytes(pathlib.Path(pack["package"]).read_bytes()[:-5])
        inspected, = self.check(self.run_tool("inspect", str(damaged)), 1, ["inspect"])
        self.assertFalse(inspected["valid"])

    def test_keygen_sign_and_verify(self):
        key = self.work / "maker" / "maker.pem"
        self.check(self.run_tool("keygen", str(key)), 0, ["keygen"])
        copy = self.work / "sets" / "K7Q2A"
        shutil.copytree(self.images.parent, copy)
        self.check(self.run_tool("sign", str(copy), "--key", str(key), "--security-version", "2",
                                 "--expires", "2099-12-31"), 0, ["sign"])
        trust = ("--trust", str(key) + ".pub")
        self.check(self.run_tool("verify", str(copy), *trust), 0, ["verify"])
        (copy / "firmware" / "tx" / "tx_01" / "txapp.bin").write_bytes(b"not what was signed")
        refused, = self.check(self.run_tool("verify", str(copy), *trust), 6, ["verify"])
        self.assertEqual(refused["code"], "altered")
        errors = [e.message for e in self.validators["failure"].iter_errors(refused)]
        self.assertFalse(errors, refused)
        self.check(self.run_tool("keygen", str(key)), 2, ["failure"])

    def test_udev_rule_needs_a_usb_port(self):
        failure, = self.check(self.run_tool("udev-rule", "-p", self.box), 1, ["failure"])
        self.assertEqual(failure["code"], "no-usb-id")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
