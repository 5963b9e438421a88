#!/usr/bin/env python3
"""A station's --json lines against its schema and its records, wherever it ran:
json_station_check.py SCHEMA LINES.jsonl EXIT_STATUS [MAC=OUTCOME[/ERRC] ...]

Every line valid against the schema (python3-jsonschema, Draft 2020-12), strict UTF-8, one object a
line ending in LF alone, run-start first and run-end last; each unit-start ended once; each unit-end
saying what its unit's report and the summary say (the outcome, the exit status, the seconds, the
bytes, the error's kind, the try); run-end's counts and status those of the summary and of the
process; each unit's last try as the arguments want it. Report paths are read relative to the
current folder, with Windows' separators taken as '/'.
"""

import json
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import jsonschema  # noqa: E402
from json_lines import bad, failures, lines_of  # noqa: E402


def local(path):
    return path.replace("\\", "/")


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    schema_path, lines_path, status = sys.argv[1], sys.argv[2], int(sys.argv[3])
    want = dict(a.split("=", 1) for a in sys.argv[4:])
    with open(schema_path, encoding="utf-8") as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    with open(lines_path, "rb") as f:
        out = f.read()
    if b"\r" in out:
        bad("a line ends in CR LF: JSON Lines end in LF alone")
    lines = lines_of(out, validator, "station")
    if not lines:
        return 1
    end = lines[-1]
    if end["exitStatus"] != status:
        bad(f"run-end says {end['exitStatus']}, the process {status}")
    run_dir = local(end["reportFolder"] or "")
    if os.path.basename(run_dir) != lines[0]["run"]:
        bad(f"run-end's folder {run_dir} is not the run {lines[0]['run']}'s")
    with open(os.path.join(run_dir, "summary.json"), encoding="utf-8") as f:
        summary = json.load(f)
    if summary["exitStatus"] != status or not summary["complete"]:
        bad(f"the summary says {summary['exitStatus']}, complete {summary['complete']}")

    started, ended = set(), {}
    for l in lines:
        key = (l.get("unit"), l.get("try"))
        if l["type"] == "unit-start":
            started.add(key)
        elif l["type"] == "unit-end":
            if key in ended:
                bad(f"{key} ended twice")
            if key not in started and l["outcome"] != "skipped":
                bad(f"{key} ended before it started")
            ended[key] = l
    if started - set(ended):
        bad(f"started and never ended: {sorted(started - set(ended))}")

    in_summary = {(u["mac"], u["try"]): u for u in summary["units"]}
    if set(in_summary) != set(ended):
        bad(f"the summary's tries {sorted(in_summary)}, the lines' {sorted(ended)}")
    last = {}
    for (mac, tried), e in sorted(ended.items()):
        with open(local(e["report"]), encoding="utf-8") as f:
            report = json.load(f)
        u = in_summary.get((mac, tried), {})
        for field, theirs in (("outcome", report["outcome"]), ("exitStatus", report["exitStatus"]),
                              ("bytes", report["bytesWritten"]), ("total", report["file"]["size"]),
                              ("errc", report["errc"]), ("error", report["error"]), ("try", report["try"]),
                              ("flashTouched", report["flashTouched"]),
                              ("rebootConfirmed", report["rebootConfirmed"]), ("unit", report["target"]["mac"]),
                              ("outcome", u.get("outcome")), ("seconds", u.get("seconds")),
                              ("bytes", u.get("bytesWritten")), ("errc", u.get("errc")),
                              ("writeBytesPerSecond", u.get("writeBytesPerSecond"))):
            if e[field] != theirs:
                bad(f"{mac} try {tried}: unit-end's {field} {e[field]!r}, its records {theirs!r}")
        last[mac] = e
    counts = {"updated": 0, "notUpdated": 0, "failedAfterErase": 0, "skipped": 0}
    names = {"updated": "updated", "not-updated": "notUpdated", "failed-after-erase": "failedAfterErase",
             "skipped": "skipped"}
    for e in last.values():
        counts[names[e["outcome"]]] += 1
    if end["units"] != counts:
        bad(f"run-end counts {end['units']}, the units' last tries {counts}")
    for mac, w in want.items():
        got = last.get(mac)
        outcome, _, errc = w.partition("/")
        if got is None or got["outcome"] != outcome or (errc and got["errc"] != errc):
            bad(f"{mac}: its last try {got and (got['outcome'], got['errc'])}, not {w}")
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print(f"{len(lines)} lines valid; {len(ended)} tries as their records say")
    return 0


if __name__ == "__main__":
    sys.exit(main())
