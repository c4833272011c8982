#!/usr/bin/python3
"""Opens a bench/report page in headless Chromium and checks it as a reader would see it.

    browser_check.py PAGE SCREENSHOT_DIR --programs avx,sse41,... [--stages] [--techniques] [--scale]

Drives Chromium through its DevTools protocol over a pipe (no port, no network): loads the page at
1280 x 800 and at a phone's 390 x 844, saves a screenshot of each, and fails (status 1, one line per
fault) on a console error, an exception, a broken image, a missing mode image of a program, a
missing chart, or a page wider than the phone's window.
"""
import argparse
import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import benchlib as bl  # noqa: E402  the modes, as the build's programs list them

CHROMIUM = "/usr/bin/chromium"
DEADLINE_S = 45
PHONE = (390, 844)

CHECK_JS = r"""
(() => {
  const imgs = [...document.images];
  const modeImages = {};
  for (const i of document.querySelectorAll('img.mode-image')) {
    for (const p of (i.dataset.programs || i.dataset.program).split(' ')) {
      (modeImages[p] = modeImages[p] || new Set()).add(i.dataset.mode);
    }
  }
  return JSON.stringify({
    images: imgs.length,
    broken: imgs.filter(i => !i.complete || i.naturalWidth === 0).map(i => i.alt || i.id),
    modeImages: Object.fromEntries(Object.entries(modeImages).map(([k, v]) => [k, v.size])),
    charts: [...document.querySelectorAll('img.chart')].filter(i => i.naturalWidth > 0).map(i => i.id),
    sections: [...document.querySelectorAll('section')].map(s => s.id),
    width: document.documentElement.scrollWidth, viewport: window.innerWidth,
  });
})()
"""


class Browser:
    def __init__(self, profile):
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def wire():
            a, b = os.dup(to_child_r), os.dup(from_child_w)
            os.dup2(a, 3)
            os.dup2(b, 4)

        flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--remote-debugging-pipe", "about:blank"]
        if os.geteuid() == 0:
            flags.insert(0, "--no-sandbox")
        self.process = subprocess.Popen([CHROMIUM] + flags, preexec_fn=wire, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.deadline = time.monotonic() + DEADLINE_S

    def _read_message(self):
        while b"\0" not in self.buffer:
            left = self.deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_child], [], [], left)[0]:
                raise TimeoutError("Chromium did not answer in %d s" % DEADLINE_S)
            chunk = os.read(self.from_child, 1 << 20)
            if not chunk:
                raise EOFError("Chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"].get("message")))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, method, session):
        for i, e in enumerate(self.events):
            if e.get("method") == method and e.get("sessionId") == session:
                return self.events.pop(i)
        while True:
            e = self._read_message()
            if e.get("method") == method and e.get("sessionId") == session:
                return e
            self.events.append(e)

    def close(self):
        try:
            self.send("Browser.close")
        except (RuntimeError, EOFError, TimeoutError, OSError):
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def errors_of(events):
    out = []
    for e in events:
        p = e.get("params", {})
        if e.get("method") == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
            out.append("console error: " + " ".join(str(a.get("value", a.get("description", ""))) for a in p["args"]))
        elif e.get("method") == "Runtime.exceptionThrown":
            out.append("exception: " + p["exceptionDetails"].get("text", "?"))
        elif e.get("method") == "Log.entryAdded" and p["entry"].get("level") == "error":
            out.append("console error: " + p["entry"].get("text", "?"))
    return out


def visit(browser, url, width, height, mobile, screenshot):
    target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    for method in ("Page.enable", "Runtime.enable", "Log.enable"):
        browser.send(method, session=session)
    browser.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                        "deviceScaleFactor": 1, "mobile": mobile}, session)
    browser.send("Page.navigate", {"url": url}, session)
    browser.wait_event("Page.loadEventFired", session)
    value = browser.send("Runtime.evaluate", {"expression": CHECK_JS, "returnByValue": True}, session)
    state = json.loads(value["result"]["value"])
    shot = browser.send("Page.captureScreenshot", {"format": "png"}, session)
    with open(screenshot, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    errors = errors_of([e for e in browser.events if e.get("sessionId") == session])
    browser.send("Target.closeTarget", {"targetId": target})
    return state, errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("page")
    parser.add_argument("screenshots")
    parser.add_argument("--programs", required=True)
    parser.add_argument("--stages", action="store_true", help="the stage chart must be there")
    parser.add_argument("--techniques", action="store_true", help="the technique chart must be there")
    parser.add_argument("--scale", action="store_true", help="the scaling plots must be there")
    options = parser.parse_args()
    if not os.access(CHROMIUM, os.X_OK):
        print("%s is not installed (tools/install-deps installs it)" % CHROMIUM)
        return 1
    os.makedirs(options.screenshots, exist_ok=True)
    url = "file://" + os.path.abspath(options.page)
    profile = tempfile.mkdtemp(prefix="facetlab-chromium-")
    faults = []
    browser = Browser(profile)
    try:
        desk, desk_errors = visit(browser, url, 1280, 800, False, os.path.join(options.screenshots, "report-1280.png"))
        phone, phone_errors = visit(browser, url, PHONE[0], PHONE[1], True, os.path.join(options.screenshots, "report-phone.png"))
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)
    faults += sorted(set(desk_errors + phone_errors))
    faults += ["broken image: %s" % name for name in desk["broken"]]
    for v in options.programs.split(","):
        if desk["modeImages"].get(v, 0) != len(bl.MODE_NAMES):
            faults.append("facetlab-%s: %d of the %d mode images" % (v, desk["modeImages"].get(v, 0), len(bl.MODE_NAMES)))
    expected = (["chart-medians"] + (["chart-stages"] if options.stages else []) +
                (["chart-techniques"] if options.techniques else []))
    faults += ["chart missing or broken: %s" % c for c in expected if c not in desk["charts"]]
    if options.scale and not any(c.startswith("chart-scale-") for c in desk["charts"]):
        faults.append("no scaling plot")
    for s in ("machine", "images", "time", "stages", "workload", "techniques", "scaling"):
        if s not in desk["sections"]:
            faults.append("no section %s" % s)
    if phone["width"] > PHONE[0] or phone["viewport"] > PHONE[0]:
        faults.append("the page is %d px wide in a %d px window" % (phone["width"], PHONE[0]))
    for f in faults:
        print("FAIL: " + f)
    print("%d images, charts %s, screenshots in %s" % (desk["images"], ", ".join(desk["charts"]), options.screenshots))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
