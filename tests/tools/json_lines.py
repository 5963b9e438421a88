#!/usr/bin/env python3
"""tavo-ota --json against its schema: json_lines.py TAVO_OTA SCHEMA WORKDIR

A station of four on the simulated world (a unit whose connection hangs inside Windows, one whose
link is lost and resumed, one that fails after erasing, one updated) runs with --json and
--report-dir: every line of its standard output must be valid against docs/tavo-ota.schema.json
(Debian's python3-jsonschema, Draft 2020-12), the stream must hold together (run-start first,
run-end last, each unit-start ended once), and each unit-end must say what the unit's report and
the summary say (the outcome, the seconds, the bytes, the exit status). The same for a scan, a
checksum, a refusal and a dry run. The schema must refuse what it should (a line mutated).
"""

import copy
import json
import os
import shutil
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    print("FAIL: python3-jsonschema is not installed (scripts/deps.sh installs it)")
    sys.exit(1)

failures = []


def bad(what):
    failures.append(what)
    print("FAIL: " + what)


def run(tool, args, cwd):
    p = subprocess.run([tool] + args, cwd=cwd, capture_output=True, timeout=240)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def lines_of(out, validator, what):
    """Each line of standard output as JSON, validated; strict UTF-8 or a failure."""
    try:
        text = out.decode("utf-8", "strict")
    except UnicodeDecodeError as e:
        bad(f"{what}: standard output is no strict UTF-8: {e}")
        return []
    lines = []
    for n, line in enumerate(text.splitlines(), 1):
        try:
            obj = json.loads(line)
        except ValueError as e:
            bad(f"{what}: line {n} is no JSON ({e}): {line[:200]}")
            continue
        for err in validator.iter_errors(obj):
            bad(f"{what}: line {n} ({obj.get('type')}): {err.message} at {list(err.absolute_path)}")
        lines.append(obj)
    if not lines or lines[0]["type"] != "run-start" or lines[-1]["type"] != "run-end":
        bad(f"{what}: not run-start ... run-end: {[l.get('type') for l in lines[:1] + lines[-1:]]}")
    if sum(l["type"] == "run-start" for l in lines) != 1 or sum(l["type"] == "run-end" for l in lines) != 1:
        bad(f"{what}: more than one run-start or run-end")
    return lines


def station(tool, validator, work):
    folder = os.path.join(work, "reports")
    rc, out, err = run(tool, ["update", "fw.bin", "--all", "--scanners", "4", "--yes", "--json",
                              "--report-dir", folder, "--fault", "lookup-never-returns@1", "--fault",
                              "link-lost-returns@2", "--fault", "stall@3"], work)
    with open(os.path.join(work, "station.jsonl"), "wb") as f:
        f.write(out)
    with open(os.path.join(work, "station.err"), "w") as f:
        f.write(err)
    if rc != 3:
        bad(f"station: exit {rc}, not 3 (a unit failed after erasing)")
    lines = lines_of(out, validator, "station")
    if not lines:
        return
    if "[search]" in out.decode("utf-8", "replace") or "unit               outcome" not in err:
        bad("station: the text is not on standard error alone")
    end = lines[-1]
    if end["exitStatus"] != rc:
        bad(f"station: run-end says {end['exitStatus']}, the process {rc}")
    run_id = lines[0]["run"]
    run_dir = os.path.join(folder, run_id)
    if end["reportFolder"] != run_dir:
        bad(f"station: run-end's folder {end['reportFolder']}, not {run_dir}")
    with open(os.path.join(run_dir, "summary.json"), encoding="utf-8") as f:
        summary = json.load(f)
    if summary["exitStatus"] != rc:
        bad(f"station: the summary says {summary['exitStatus']}")
    size = lines[1]["size"] if lines[1]["type"] == "image" else None
    if size != 20000 or summary["file"]["sha256"] != lines[1]["sha256"]:
        bad(f"station: the image line {lines[1]} is not the summary's file {summary['file']}")

    # Each unit-start ended once, after it; each unit's lines between them carry its MAC.
    started, ended = {}, {}
    for i, l in enumerate(lines):
        if l["type"] == "unit-start":
            started[(l["unit"], l["try"])] = i
        elif l["type"] == "unit-end":
            key = (l["unit"], l["try"])
            if key in ended:
                bad(f"station: {key} ended twice")
            ended[key] = (i, l)
    if set(started) != set(ended):
        bad(f"station: started {sorted(started)}, ended {sorted(ended)}")
    for key, at in started.items():
        if key in ended and ended[key][0] < at:
            bad(f"station: {key} ended before it started")

    # Each unit-end says what the unit's report and the summary say.
    by_mac = {u["mac"]: u for u in summary["units"]}
    want = {"C8:47:8C:1A:2B:3C": ("not-updated", "timed-out"), "C8:47:8C:1A:2B:3D": ("updated", None),
            "C8:47:8C:1A:2B:3E": ("failed-after-erase", "unanswered"), "C8:47:8C:1A:2B:3F": ("updated", None)}
    for (mac, _), (_, e) in sorted(ended.items()):
        u = by_mac.get(mac)
        if u is None:
            bad(f"station: {mac} is not in the summary")
            continue
        with open(e["report"], encoding="utf-8") as f:
            report = json.load(f)
        for field, theirs in (("outcome", report["outcome"]), ("exitStatus", report["exitStatus"]),
                              ("bytes", report["bytesWritten"]), ("total", report["file"]["size"]),
                              ("resumes", report["resumes"]), ("linkLosses", report["linkLosses"]),
                              ("flashTouched", report["flashTouched"]), ("rebootConfirmed", report["rebootConfirmed"]),
                              ("watchdogAlarm", report["watchdogAlarm"]), ("errc", report["errc"]),
                              ("error", report["error"]), ("try", report["try"]),
                              ("seconds", u["seconds"]), ("outcome", u["outcome"]), ("bytes", u["bytesWritten"]),
                              ("writeBytesPerSecond", u["writeBytesPerSecond"])):
            if e[field] != theirs:
                bad(f"station: {mac}'s unit-end {field} {e[field]!r}, its records {theirs!r}")
        if (e["outcome"], e["errc"]) != want[mac]:
            bad(f"station: {mac} ended {e['outcome']}/{e['errc']}, not {want[mac]}")
        if e["outcome"] == "updated" and e["bytes"] != size:
            bad(f"station: {mac} updated with {e['bytes']} of {size} bytes")
        # The unit's progress lines end where its end says the writes stood.
        writes = [l for l in lines if l["type"] == "progress" and l.get("unit") == mac and l["step"] == "write"
                  and l["total"] > 0]
        if writes and writes[-1]["bytes"] != e["bytes"]:
            bad(f"station: {mac}'s last write line at {writes[-1]['bytes']}, its end at {e['bytes']}")
    counts = {"updated": 0, "notUpdated": 0, "failedAfterErase": 0, "skipped": 0}
    for _, e in ended.values():
        counts[{"updated": "updated", "not-updated": "notUpdated", "failed-after-erase": "failedAfterErase",
                "skipped": "skipped"}[e["outcome"]]] += 1
    if end["units"] != counts:
        bad(f"station: run-end counts {end['units']}, the units {counts}")
    # The resumed unit's loss and resumption as their facts, and the hung unit's alarm.
    kinds = {(l["type"], l.get("unit")) for l in lines}
    for k in (("link-lost", "C8:47:8C:1A:2B:3D"), ("resumed", "C8:47:8C:1A:2B:3D"), ("reboot", "C8:47:8C:1A:2B:3F"),
              ("link", "C8:47:8C:1A:2B:3F"), ("attempt", "C8:47:8C:1A:2B:3C"), ("stage", None)):
        if k not in kinds:
            bad(f"station: no {k[0]} line of {k[1]}")
    if not ended.get(("C8:47:8C:1A:2B:3C", 1), (0, {}))[1].get("watchdogAlarm"):
        bad("station: the hung unit's end tells no watchdog alarm")
    percents = {}
    for l in lines:
        if l["type"] == "progress" and l["step"] == "write":
            p = percents.setdefault(l["unit"], [])
            p.append(l["percent"])
    if len(percents.get("C8:47:8C:1A:2B:3F", [])) > 101:
        bad(f"station: {len(percents['C8:47:8C:1A:2B:3F'])} write lines for one unit, more than one a percent")
    print(f"station: {len(lines)} lines valid, {len(ended)} units as their reports say")
    return lines


def others(tool, validator, work):
    rc, out, _ = run(tool, ["scan", "--seconds", "2", "--json", "--scanners", "3"], work)
    lines = lines_of(out, validator, "scan")
    devices = [l for l in lines if l["type"] == "scan-device"]
    if rc != 0 or len(devices) < 3:
        bad(f"scan: exit {rc}, {len(devices)} devices")
    rc, out, _ = run(tool, ["checksum", "fw.bin", "--json"], work)
    lines = lines_of(out, validator, "checksum")
    sha = subprocess.run(["sha256sum", os.path.join(work, "fw.bin")], capture_output=True, text=True).stdout.split()[0]
    if rc != 0 or [l["type"] for l in lines] != ["run-start", "image", "run-end"] or lines[1]["sha256"] != sha:
        bad(f"checksum: exit {rc}, {lines}")
    rc, out, _ = run(tool, ["update", "missing.bin", "--json"], work)
    lines = lines_of(out, validator, "refusal")
    if rc != 2 or not lines or lines[-1]["exitStatus"] != 2 or "missing.bin" not in (lines[-1]["error"] or ""):
        bad(f"refusal: exit {rc}, {lines}")
    # A list of addresses refused by its line: the refusal is the run's last line too.
    with open(os.path.join(work, "bad-list.txt"), "w") as f:
        f.write("C8:47:8C:1A:2B:3C\nC8:47:8C:1A:2B\n")
    rc, out, _ = run(tool, ["update", "fw.bin", "--addresses", "bad-list.txt", "--yes", "--json"], work)
    lines = lines_of(out, validator, "a list refused")
    if rc != 2 or not lines or lines[-1]["exitStatus"] != 2 or "line 2" not in (lines[-1]["error"] or ""):
        bad(f"a list refused: exit {rc}, {lines[-1:]}")
    rc, out, _ = run(tool, ["update", "fw.bin", "--all", "--scanners", "2", "--dry-run", "--json"], work)
    lines = lines_of(out, validator, "dry run")
    if rc != 0 or not lines or lines[-1]["wouldUpdate"] != 2:
        bad(f"dry run: exit {rc}, {lines[-1:]}")
    # A question answered on standard input.
    p = subprocess.run([tool, "update", "fw.bin", "--json"], cwd=work, input=b"y\n", capture_output=True, timeout=120)
    lines = lines_of(p.stdout, validator, "question")
    asked = [(l["type"], l["by"]) for l in lines if l["type"] in ("question", "answer")]
    if p.returncode != 0 or asked != [("question", "input"), ("answer", "input")]:
        bad(f"question: exit {p.returncode}, {asked}")


def schema_refuses(validator, lines):
    """The schema bites: each mutation of a valid line is refused."""
    sample = {l["type"]: l for l in lines}
    mutations = [
        ("an unknown type", "run-end", lambda l: l.update(type="run-ended")),
        ("a field the type has not", "progress", lambda l: l.update(speed=1)),
        ("a field missing", "unit-end", lambda l: l.pop("outcome")),
        ("an outcome of no one's", "unit-end", lambda l: l.update(outcome="done")),
        ("an error's kind as text", "unit-end", lambda l: l.update(errc="link lost")),
        ("a time without its offset", "log", lambda l: l.update(time=l["time"][:23])),
        ("a MAC in lower case", "unit-start", lambda l: l.update(unit=l["unit"].lower())),
        ("a percent past 100", "progress", lambda l: l.update(percent=101)),
        ("an exit status no run has", "run-end", lambda l: l.update(exitStatus=4)),
    ]
    for what, type_, mutate in mutations:
        if type_ not in sample:
            bad(f"schema: no {type_} line to mutate")
            continue
        line = copy.deepcopy(sample[type_])
        mutate(line)
        if validator.is_valid(line):
            bad(f"schema: {what} passes: {json.dumps(line)[:200]}")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tool, schema_path, work = os.path.abspath(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    subprocess.run([tool, "make-sample", "fw.bin", "20000"], cwd=work, check=True)
    lines = station(tool, validator, work) or []
    others(tool, validator, work)
    schema_refuses(validator, lines)
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
