#!/usr/bin/env python3
"""The station's picture in a real browser: picture_browser.py PICTURE_PAGE WORKDIR [TAVO_OTA]

PICTURE_PAGE writes the pages (tests/tools/picture_page.cpp); headless Chromium draws them at a
phone's width, a desktop's and as printed on A4, and this test checks by the screenshots' pixels
that each unit's row is there, in order, with its outcome's colour in its mark and each stage's
colour in its bar. With TAVO_OTA, the same for the summary.html a station of the simulated world
writes beside its summary.json (a hung, a resumed, a failed and an updated unit, and one skipped
by --skip-updated in a second run): its rows are the summary's units. The rows are found from Chromium's own layout (through the DevTools protocol on
a pipe: the page itself runs no script). It also checks that the page asks for nothing but itself,
runs no script that a text smuggled in, and fits a phone's width. The screenshots and the PDFs stay
in WORKDIR for a person to look at.

Chromium: $TAVO_CHROMIUM, or chromium (chromium-browser, google-chrome) on PATH; without one the
test is skipped (exit 77).
"""

import base64
import fcntl
import json
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77

# What the page must show, stated here and not read from it.
OUTCOME_COLOURS = {
    "updated": (0x1A, 0x7F, 0x37),
    "not-updated": (0xD4, 0xA7, 0x2C),
    "failed-after-erase": (0xCF, 0x22, 0x2E),
    "skipped": (0x6E, 0x77, 0x81),
}
OUTCOME_WORDS = {
    "updated": "обновлён",
    "not-updated": "не обновлён",
    "failed-after-erase": "сбой после стирания",
    "skipped": "пропущен",
}
STAGE_COLOURS = {
    "search": (0xAF, 0xB8, 0xC1),
    "connect": (0x82, 0x50, 0xDF),
    "query": (0x54, 0xAE, 0xFF),
    "erase": (0xE1, 0x6F, 0x24),
    "write": (0x09, 0x69, 0xDA),
    "resume": (0xBF, 0x39, 0x89),
    "reboot": (0x1B, 0x7C, 0x83),
}
# The station of four, top to bottom (tests/tools/picture_fixture.h): hung, resumed, failed, updated.
FOUR = [
    ("C8:47:8C:1A:2B:3C", "not-updated"),
    ("C8:47:8C:1A:2B:3D", "updated"),
    ("C8:47:8C:1A:2B:3E", "failed-after-erase"),
    ("C8:47:8C:1A:2B:3F", "updated"),
]


def forty():
    """The station of forty (fortyUnits in tests/tools/picture_fixture.h)."""
    rows = []
    for i in range(40):
        outcome = ("skipped" if i % 7 == 3 else "failed-after-erase" if i % 13 == 5 else
                   "not-updated" if i == 39 else "updated")
        rows.append((f"C8:47:8C:1A:2C:{i:02X}", outcome))
    return rows


# Views: a phone (CSS pixels, as a phone's browser lays out), a desktop, and A4 as printed: 210 mm
# less the page's 12 mm margins at 96 CSS pixels an inch.
PHONE = {"name": "phone", "width": 390, "mobile": True, "media": ""}
DESKTOP = {"name": "desktop", "width": 1280, "mobile": False, "media": ""}
A4 = {"name": "a4", "width": round((210 - 24) / 25.4 * 96), "mobile": False, "media": "print"}

failures = []


def bad(what):
    failures.append(what)
    print("FAIL: " + what)


def find_chromium():
    given = os.environ.get("TAVO_CHROMIUM")
    if given:
        return given
    for name in ("chromium", "chromium-browser", "google-chrome-stable", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    """Chromium with its DevTools protocol on a pipe (fd 3 in, fd 4 out), one page attached."""

    def __init__(self, exe, work):
        self.profile = tempfile.mkdtemp(prefix="tavo-chromium-")
        args = [exe, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + self.profile, "--remote-debugging-pipe", "--force-color-profile=srgb",
                "--hide-scrollbars", "--mute-audio"]
        # Chromium will not start as root with its sandbox; a user's run keeps the sandbox.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append("about:blank")
        to_r, self.to_w = os.pipe()
        self.from_r, from_w = os.pipe()
        # Above the numbers the child's ends take, so that no dup2 meets its own number.
        to_r, from_w = (fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10) for fd in (to_r, from_w))
        log = os.open(os.path.join(work, "chromium.log"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        actions = [(os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0), (os.POSIX_SPAWN_DUP2, log, 1),
                   (os.POSIX_SPAWN_DUP2, log, 2), (os.POSIX_SPAWN_DUP2, to_r, 3), (os.POSIX_SPAWN_DUP2, from_w, 4)]
        self.pid = os.posix_spawn(exe, args, os.environ, file_actions=actions, setsid=True)
        for fd in (to_r, from_w, log):
            os.close(fd)
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.session = None
        try:
            target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            for domain in ("Page", "Network", "Runtime", "Log"):
                self.call(domain + ".enable")
        except BaseException:
            self.close()
            raise

    def close(self):
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        for fd in (self.to_w, self.from_r):
            os.close(fd)
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read(self, deadline):
        while b"\0" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_r], [], [], left)[0]:
                raise TimeoutError("Chromium did not answer")
            chunk = os.read(self.from_r, 1 << 20)
            if not chunk:
                raise EOFError("Chromium closed its pipe (see chromium.log)")
            self.buf += chunk
        message, self.buf = self.buf.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, timeout=90):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session:
            message["sessionId"] = self.session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.to_w, data):]
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(method + ": " + json.dumps(answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_event(self, method, timeout=90):
        deadline = time.monotonic() + timeout
        while True:
            for i, e in enumerate(self.events):
                if e.get("method") == method:
                    return self.events.pop(i)
            self.events.append(self._read(deadline))

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in r:
            raise RuntimeError("evaluate: " + json.dumps(r["exceptionDetails"]))
        return r["result"].get("value")


def decode_png(data):
    """Width, height and rows of RGB(A) bytes of an 8-bit, non-interlaced PNG as Chromium writes it."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, []
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "an unexpected PNG format"
        elif kind == b"IDAT":
            idat.append(body)
    bpp = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(b"".join(idat)), w * bpp
    rows, prev, p = [], bytearray(stride), 0
    for _ in range(h):
        f, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        if f == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif f == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        elif f == 3:
            for i in range(stride):
                line[i] = (line[i] + ((line[i - bpp] if i >= bpp else 0) + prev[i]) // 2) & 255
        elif f == 4:
            for i in range(stride):
                a, b = (line[i - bpp] if i >= bpp else 0), prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, bpp, rows


class Shot:
    def __init__(self, png):
        self.w, self.h, self.bpp, self.rows = decode_png(png)

    def pixel(self, x, y):
        i = x * self.bpp
        return tuple(self.rows[y][i:i + 3])

    def box_is(self, box, colour, what, slack=3):
        """Every pixel of the middle of box (CSS pixels = screenshot pixels here) is colour."""
        x0, y0, x1, y1 = box["left"], box["top"], box["right"], box["bottom"]
        mx, my = (x1 - x0) * 0.25, (y1 - y0) * 0.25
        xs = range(int(x0 + mx + 0.5), max(int(x1 - mx), int(x0 + mx + 0.5) + 1))
        ys = range(int(y0 + my + 0.5), max(int(y1 - my), int(y0 + my + 0.5) + 1))
        if not xs or not ys or xs[-1] >= self.w or ys[-1] >= self.h or xs[0] < 0 or ys[0] < 0:
            bad(f"{what}: its box {box} lies outside the screenshot ({self.w}x{self.h})")
            return
        for y in ys:
            for x in xs:
                got = self.pixel(x, y)
                if any(abs(g - c) > slack for g, c in zip(got, colour)):
                    bad(f"{what}: pixel ({x}, {y}) is #{bytes(got).hex()}, not #{bytes(colour).hex()}")
                    return


# The layout as Chromium made it: every row, its mark, its outcome's words, its stages' bars.
GEOMETRY = """(() => {
  const box = e => { const r = e.getBoundingClientRect();
    return {left: r.left + scrollX, top: r.top + scrollY, right: r.right + scrollX, bottom: r.bottom + scrollY}; };
  const rows = [...document.querySelectorAll('li.unit')].map(li => ({
    mac: li.dataset.unit, outcome: li.dataset.outcome, box: box(li),
    mark: box(li.querySelector('svg.mark')), track: box(li.querySelector('svg.track')), words: li.querySelector('.out').textContent,
    macText: li.querySelector('.mac').textContent,
    macFont: parseFloat(getComputedStyle(li.querySelector('.mac')).fontSize),
    bars: [...li.querySelectorAll('rect[data-stage]')].map(r => ({stage: r.dataset.stage, box: box(r)}))}));
  return {rows, title: document.title, scripts: document.scripts.length,
          width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight,
          viewport: innerWidth};
})()"""


def view(browser, url, v, shot_path, expected):
    """Lays the page out as v, saves its screenshot, checks rows and colours by its pixels."""
    label = f"{os.path.basename(url)} at {v['name']}"
    browser.call("Emulation.setEmulatedMedia", {"media": v["media"]})
    metrics = {"width": v["width"], "height": 900, "deviceScaleFactor": 1, "mobile": v["mobile"]}
    browser.call("Emulation.setDeviceMetricsOverride", metrics)
    browser.events.clear()
    browser.call("Page.navigate", {"url": url})
    browser.wait_event("Page.loadEventFired")
    # The whole page in one screenshot: the view as tall as the page.
    height = browser.evaluate("document.documentElement.scrollHeight")
    metrics["height"] = min(int(height), 16000)
    browser.call("Emulation.setDeviceMetricsOverride", metrics)
    g = browser.evaluate(GEOMETRY)
    png = base64.b64decode(browser.call("Page.captureScreenshot", {"format": "png"})["data"])
    with open(shot_path, "wb") as f:
        f.write(png)
    shot = Shot(png)

    # Nothing but the page itself was asked for, nothing refused, no script run.
    requests = [e["params"]["request"]["url"] for e in browser.events if e.get("method") == "Network.requestWillBeSent"]
    if requests != [url]:
        bad(f"{label}: requests {requests}, not the page alone")
    for e in browser.events:
        if e.get("method") == "Log.entryAdded" and e["params"]["entry"].get("level") == "error":
            bad(f"{label}: the browser logged {e['params']['entry'].get('text')}")
    if g["scripts"] != 0 or "pwned" in g["title"]:
        bad(f"{label}: a script came out of a text ({g['scripts']} scripts, title {g['title']!r})")
    if g["width"] > g["viewport"]:
        bad(f"{label}: the page is {g['width']} px wide in a view of {g['viewport']}")
    if shot.w != v["width"] or shot.h < g["rows"][-1]["box"]["bottom"]:
        bad(f"{label}: a screenshot of {shot.w}x{shot.h} does not hold the page")

    # Each unit a row, in order, one below the other, its mark in its outcome's colour, its
    # outcome in words, each bar that is wide enough to see in its stage's colour.
    rows = g["rows"]
    if [(r["mac"], r["outcome"]) for r in rows] != expected:
        bad(f"{label}: rows {[(r['mac'], r['outcome']) for r in rows]}, expected {expected}")
    for i, r in enumerate(rows):
        what = f"{label}, row {i + 1} ({r['mac']})"
        if i > 0 and r["box"]["top"] < rows[i - 1]["box"]["bottom"] - 0.5:
            bad(f"{what} overlaps the row above")
        if r["words"] != OUTCOME_WORDS.get(r["outcome"]) or r["macText"] != r["mac"]:
            bad(f"{what}: says {r['macText']!r} {r['words']!r}")
        if r["macFont"] < 12:
            bad(f"{what}: its MAC is {r['macFont']} px high")
        t = r["track"]
        if t["right"] - t["left"] < g["viewport"] / 2:
            bad(f"{what}: its time line is {t['right'] - t['left']:.0f} px wide in a view of {g['viewport']}")
        m = r["mark"]
        if not (r["box"]["top"] <= m["top"] and m["bottom"] <= r["box"]["bottom"]) or m["right"] - m["left"] < 8:
            bad(f"{what}: its mark {m} is not a visible part of the row")
        shot.box_is(m, OUTCOME_COLOURS[r["outcome"]], what + ", outcome mark")
        for b in r["bars"]:
            if b["box"]["right"] - b["box"]["left"] >= 4:
                shot.box_is(b["box"], STAGE_COLOURS[b["stage"]], f"{what}, {b['stage']} bar")
    return rows


def station_pages(tavo, work):
    """Runs two stations with --report-dir; their summary.html pages and the rows their summary.json
    gives, in its order: [(name, url, [(mac, outcome)])]."""
    folder = os.path.join(work, "station-records")
    subprocess.run([tavo, "make-sample", "fw.bin", "20000", "--force"], cwd=work, check=True, capture_output=True)
    runs = [("station-run-1", ["--fault", "lookup-never-returns@1", "--fault", "link-lost-returns@2", "--fault",
                               "stall@3"]),
            ("station-run-2", ["--skip-updated"])]
    pages = []
    for name, extra in runs:
        before = set(os.listdir(folder)) if os.path.isdir(folder) else set()
        p = subprocess.run([tavo, "update", "fw.bin", "--all", "--scanners", "4", "--yes", "--quiet", "--report-dir",
                            folder] + extra, cwd=work, capture_output=True, timeout=240)
        made = sorted(set(os.listdir(folder)) - before)
        if len(made) != 1:
            bad(f"{name}: exit {p.returncode}, run folders {made}: {p.stderr.decode('utf-8', 'replace')[-500:]}")
            continue
        run_dir = os.path.join(folder, made[0])
        with open(os.path.join(run_dir, "summary.json"), encoding="utf-8") as f:
            summary = json.load(f)
        rows = [(u["mac"], u["outcome"]) for u in summary["units"]]
        pages.append((name, "file://" + os.path.join(run_dir, "summary.html"), rows))
    outcomes = [o for _, _, rows in pages for _, o in rows]
    for o in OUTCOME_COLOURS:
        if o not in outcomes:
            bad(f"the stations' pages show no unit {o}")
    return pages


def pdf_pages(browser, path):
    pdf = base64.b64decode(browser.call("Page.printToPDF", {"preferCSSPageSize": True, "printBackground": False})["data"])
    with open(path, "wb") as f:
        f.write(pdf)
    return len(re.findall(rb"/Type\s*/Page(?![a-z])", pdf))


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    page_tool, work = sys.argv[1], os.path.abspath(sys.argv[2])
    tavo = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    chromium = find_chromium()
    if not chromium:
        print("SKIP: no Chromium found on PATH (chromium, chromium-browser, google-chrome): install Debian's "
              "chromium (scripts/deps.sh does) or set TAVO_CHROMIUM to one")
        return SKIP
    if not (os.path.isfile(chromium) and os.access(chromium, os.X_OK)):
        print(f"FAIL: TAVO_CHROMIUM={chromium} is no program")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    subprocess.run([page_tool, work], check=True)
    stations = station_pages(tavo, work) if tavo else []
    four = "file://" + os.path.join(work, "station-4.html")
    forty_url = "file://" + os.path.join(work, "station-40.html")
    started = time.monotonic()
    try:
        browser = Browser(chromium, work)
    except (OSError, EOFError, RuntimeError) as e:
        print(f"FAIL: Chromium did not start: {e} (see {work}/chromium.log)")
        return 1
    try:
        for v in (PHONE, DESKTOP, A4):
            view(browser, four, v, os.path.join(work, f"station-4-{v['name']}.png"), FOUR)
        for v in (PHONE, A4):
            view(browser, forty_url, v, os.path.join(work, f"station-40-{v['name']}.png"), forty())
        for name, url, rows in stations:
            for v in (PHONE, DESKTOP):
                view(browser, url, v, os.path.join(work, f"{name}-{v['name']}.png"), rows)
        browser.call("Emulation.setEmulatedMedia", {"media": ""})
        for name, url, most in (("station-4", four, 1), ("station-40", forty_url, 4)):
            browser.call("Page.navigate", {"url": url})
            browser.wait_event("Page.loadEventFired")
            pages = pdf_pages(browser, os.path.join(work, name + ".pdf"))
            if not 1 <= pages <= most:
                bad(f"{name} prints on {pages} A4 pages (at most {most})")
    except (OSError, EOFError, RuntimeError) as e:
        bad(f"the browser: {e}")
    finally:
        browser.close()
    print(f"Chromium {chromium}: {time.monotonic() - started:.1f} s; the screenshots and PDFs: {work}/")
    for f in sorted(os.listdir(work)):
        if f.endswith((".png", ".pdf")):
            print("  " + os.path.join(work, f))
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
