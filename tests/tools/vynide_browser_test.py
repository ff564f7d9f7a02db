#!/usr/bin/python3
"""The designer page of `vynide serve` in headless Chromium, as a user drives it.

On a copy of the bundled sales report (with one query of plain numbers added,
as a user adds the data a chart needs): drag a chart host from the palette
onto the summary band, set VynPrintMethod in the inspector, open the chart
designer from the host's context menu, add a bar series bound to a query and
fields picked from the lists and see its bars, title the chart, move and
resize the host with the mouse, undo and redo, nudge with an arrow key,
delete and undo, see a change from another tab, a stale page's refused change
and an editor's refusal in the message area, the chart designer closed when
another tab deletes its chart, preview two pages and fetch the PDF, give the
host a long name, save; then vynreport prints the saved form and pdftotext
finds the chart's title.

Every step leaves a screenshot in --out (kept for a look after the run; the
paths are printed). The form, the browser profile and the PDF live in a
scratch folder that is removed at the end.
"""

import argparse
import base64
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.mouse_button import MouseButton
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

WAIT = 20  # seconds for any one thing to show; a healthy run needs far less
CHART_TITLE = "Revenue by region 2024"

# A query of plain numbers for the chart: the report's own queries format
# their sums as text ("1,068,171.94") for printing.
REGION_QUERY = """  object RegionQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT r.region, ROUND(SUM(s.amount)) AS revenue'
      'FROM sales s JOIN regions r ON r.region_id = s.region_id'
      'WHERE s.year = 2024 GROUP BY r.region_id ORDER BY r.region_id')
  end
"""


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Run:
    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch
        self.step = 0
        self.shots = []
        self.server = None
        self.driver = None
        self.started = time.monotonic()

    # -- the server ---------------------------------------------------------

    def start_server(self):
        form = os.path.join(self.scratch, "sales_report.dfm")
        with open(self.args.form, encoding="utf-8") as f:
            text = f.read()
        marker = "  object SalesReport: TQuickRep\n"
        check(marker in text, "the sales report has no SalesReport")
        with open(form, "w", encoding="utf-8") as f:
            f.write(text.replace(marker, REGION_QUERY + marker, 1))
        self.form = form
        self.server = subprocess.Popen(
            [os.path.join(self.args.bin, "vynide"), "serve", form, "--db", self.args.db, "--port", "0"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=self.scratch)
        ready, _, _ = select.select([self.server.stdout], [], [], WAIT)
        check(ready, "vynide serve printed no URL")
        line = self.server.stdout.readline().strip()
        check(re.fullmatch(r"http://127\.0\.0\.1:\d+/\?token=[0-9a-f]{64}", line),
              f"vynide serve printed {line!r}, not its URL")
        self.url = line
        self.base = line.split("/?")[0]

    def stop_server(self):
        if not self.server:
            return ""
        if self.server.poll() is None:
            self.server.send_signal(signal.SIGTERM)
        try:
            _, err = self.server.communicate(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.server.kill()
            _, err = self.server.communicate()
        return err

    # -- the browser --------------------------------------------------------

    def start_browser(self):
        options = webdriver.ChromeOptions()
        for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                  "--window-size=1280,800", "--force-device-scale-factor=1",
                  "--user-data-dir=" + os.path.join(self.scratch, "profile")):
            options.add_argument(a)
        options.binary_location = self.args.chromium
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(self.args.chromedriver), options=options)
        # The page as a 1280x800 screen shows it, whatever the window's frame takes.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        # The page redraws its parts after every change: an element found a
        # moment ago may have been replaced, and the wait looks again.
        self.wait = WebDriverWait(self.driver, WAIT, ignored_exceptions=(StaleElementReferenceException,))

    def shot(self, name):
        self.step += 1
        path = os.path.join(self.args.out, f"{self.step:02d}-{name}.png")
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "clip": {"x": 0, "y": 0, "width": 1280, "height": 800, "scale": self.args.scale}})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        self.shots.append(f"{path}  ({time.monotonic() - self.started:.1f} s)")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    # Fetches an API path from inside the page (its cookie carries the token).
    def api(self, path):
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(arguments[0]).then(r => r.json()).then(done, e => done({error: String(e)}));", path)

    def until(self, what, condition):
        try:
            return self.wait.until(lambda d: condition())
        except TimeoutException:
            raise Failure("timed out waiting for " + what) from None

    def version(self):
        return int(self.js("return Number(document.body.dataset.version || 0)"))

    # Waits until the page shows a version after `before` and is idle.
    def settled(self, before, what):
        self.until(what, lambda: self.version() > before and self.idle())

    def idle(self):
        return self.js("return !window.vynide.refreshing && window.vynide.api.pending === 0")

    def node(self, name):
        return self.js("const n = window.vynide.state.nodes.get(arguments[0]);"
                       "return n ? {bounds: n.bounds, cls: n.class} : null;", name)

    # The viewport point of a zoom-1 image point of the report page.
    def screen(self, x, y):
        r = self.js("const r = document.getElementById('overlay').getBoundingClientRect();"
                    "return [r.left, r.top, window.vynide.state.zoom];")
        return round(r[0] + x * r[2]), round(r[1] + y * r[2])

    def mouse(self, *moves, button=MouseButton.LEFT):
        """moves: ('move', x, y) | ('down',) | ('up',) in viewport pixels."""
        actions = ActionBuilder(self.driver)
        for m in moves:
            if m[0] == "move":
                actions.pointer_action.move_to_location(m[1], m[2])
            elif m[0] == "down":
                actions.pointer_action.pointer_down(button)
            else:
                actions.pointer_action.pointer_up(button)
        actions.perform()

    def drag(self, start, end, steps=4):
        moves = [("move", *start), ("down",)]
        for i in range(1, steps + 1):
            moves.append(("move", round(start[0] + (end[0] - start[0]) * i / steps),
                          round(start[1] + (end[1] - start[1]) * i / steps)))
        moves.append(("up",))
        self.mouse(*moves)

    def inspector_select(self, path, value):
        self.until("the page at rest", self.idle)
        before = self.version()
        element = self.until(f"the inspector row {path}", lambda: self.driver.find_element(
            By.CSS_SELECTOR, f'#inspector .prop[data-path="{path}"] select'))
        Select(element).select_by_value(value)
        self.settled(before, f"{path} = {value}")

    def property_value(self, component, path):
        rows = self.api(f"/api/properties?components={component}")["rows"]
        return next((r["value"] for r in rows if r["path"] == path), None)

    # Counts the strongly coloured pixels of an image element (bars, not the
    # chart's white, grey and black).
    def colored_pixels(self, element_id):
        return self.js("""
            const img = document.getElementById(arguments[0]);
            const c = document.createElement('canvas');
            c.width = img.naturalWidth; c.height = img.naturalHeight;
            const g = c.getContext('2d'); g.drawImage(img, 0, 0);
            const d = g.getImageData(0, 0, c.width, c.height).data;
            let n = 0;
            for (let i = 0; i < d.length; i += 4) {
              const mx = Math.max(d[i], d[i+1], d[i+2]), mn = Math.min(d[i], d[i+1], d[i+2]);
              if (mx - mn > 80) n++;
            }
            return n;""", element_id)

    # -- the scenario -------------------------------------------------------

    def scenario(self):
        d = self.driver
        d.get(self.url)
        self.until("the page", lambda: self.version() > 0 and d.find_elements(
            By.CSS_SELECTOR, '#palette .palette-button[data-class="TQRChart"]'))
        check("token=" not in d.current_url, "the token stayed in the address bar")
        self.shot("opened")

        # Palette -> summary band.
        band = self.node("SummaryBand")
        check(band, "no SummaryBand in the tree")
        b = band["bounds"]
        button = d.find_element(By.CSS_SELECTOR, '#palette .palette-button[data-class="TQRChart"]')
        r = button.rect
        before = self.version()
        self.drag((round(r["x"] + r["width"] / 2), round(r["y"] + r["height"] / 2)),
                  self.screen(b["left"] + 20, b["top"] + 40), steps=8)
        self.settled(before, "the drop")
        host = self.js("return window.vynide.state.selection[0]")
        node = self.node(host)
        check(node and node["cls"] == "TQRChart", f"the drop selected {host}, not a chart host")
        tree = self.api("/api/tree")
        check(self.find(tree["root"], host)["chart"], f"{host} has no inner chart")
        self.shot("chart-dropped")

        # The inspector: an enumeration from its list.
        self.inspector_select("VynPrintMethod", "qtmBitmap")
        check(self.property_value(host, "VynPrintMethod") == "qtmBitmap", "VynPrintMethod was not set")
        self.shot("print-method-set")

        # The context menu's verbs; Edit Chart opens the chart designer.
        hb = self.node(host)["bounds"]
        centre = self.screen(hb["left"] + hb["width"] / 2, hb["top"] + hb["height"] / 2)
        self.mouse(("move", *centre), ("down",), ("up",), button=MouseButton.RIGHT)
        item = self.until("the Edit Chart verb", lambda: next(
            (e for e in d.find_elements(By.CSS_SELECTOR, "#context-menu button[data-verb]")
             if e.text == "Edit Chart..." and e.is_displayed()), None))
        captions = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#context-menu button[data-verb]")]
        check("Export Chart..." in captions and any(c.startswith("About") for c in captions),
              f"the context menu shows {captions}")
        self.shot("context-menu")
        item.click()
        self.until("the chart designer", lambda: d.find_element(By.ID, "chart-designer").is_displayed()
                   and d.find_element(By.ID, "cd-image").get_attribute("data-version"))
        empty = self.colored_pixels("cd-image")

        # A bar series on RegionQuery: the fields come from its real list.
        Select(d.find_element(By.ID, "cd-add-class")).select_by_value("TVynBarSeries")
        before = self.version()
        d.find_element(By.ID, "cd-add").click()
        self.settled(before, "the new series")
        self.until("the Data tab", lambda: d.find_elements(By.ID, "cd-dataset"))
        before = self.version()
        Select(d.find_element(By.ID, "cd-dataset")).select_by_value("RegionQuery")
        self.settled(before, "the data source")
        for select_id, field in (("cd-xfield", "region"), ("cd-yfield", "revenue")):
            element = self.until(f"the {field} field in the list", lambda: next(
                (e for e in d.find_elements(By.ID, select_id) if e.is_enabled() and
                 field in [o.get_attribute("value") for o in Select(e).options]), None))
            before = self.version()
            Select(element).select_by_value(field)
            self.settled(before, f"the field {field}")
        chart = self.api(f"/api/chart?chart={host}")
        series = chart["series"]
        check(len(series) == 1 and series[0]["class"] == "TVynBarSeries", f"the chart has {series}")
        check(series[0]["dataSource"] == "RegionQuery" and series[0]["xLabelsSource"] == "region"
              and series[0]["yValuesSource"] == "revenue", f"the series is bound as {series[0]}")
        check(series[0]["points"] == 5, f"the series read {series[0]['points']} points, not one per region")
        self.until("the chart drawn again", lambda: int(
            d.find_element(By.ID, "cd-image").get_attribute("data-version") or 0) >= self.version())
        bars = self.colored_pixels("cd-image")
        check(bars > empty + 2000, f"no bars: {bars} coloured pixels, {empty} before the series")

        # The chart's title, typed into its lines editor.
        d.find_element(By.CSS_SELECTOR, '#cd-tabs .tab[data-tab="chart"]').click()
        edit = self.until("the title's lines editor", lambda: d.find_element(
            By.CSS_SELECTOR, '#cd-page .ctl[data-path="Title.Lines"] button[data-edit]'))
        edit.click()
        box = self.until("the lines dialog", lambda: d.find_element(By.ID, "ask-input"))
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(CHART_TITLE)
        before = self.version()
        d.find_element(By.CSS_SELECTOR, '#ask-dialog button[value="ok"]').click()
        self.settled(before, "the chart title")
        self.until("the chart drawn again", lambda: int(
            d.find_element(By.ID, "cd-image").get_attribute("data-version") or 0) >= self.version())
        self.shot("chart-designer")
        d.find_element(By.CSS_SELECTOR, "#chart-designer [data-close]").click()
        self.until("the designer closed", lambda: not d.find_element(By.ID, "chart-designer").is_displayed())

        # Move, then resize by the south-east handle; both snap to the grid.
        hb = self.node(host)["bounds"]
        before = self.version()
        start = self.screen(hb["left"] + hb["width"] / 2, hb["top"] + hb["height"] / 2)
        self.drag(start, (start[0] + 60, start[1]))
        self.settled(before, "the move")
        moved = self.node(host)["bounds"]
        # The size may round to the grid too (350 px is not a whole number of mm).
        check(moved["left"] > hb["left"] + 60 and abs(moved["width"] - hb["width"]) < 4,
              f"the host moved from {hb} to {moved}")
        before = self.version()
        corner = self.screen(moved["left"] + moved["width"], moved["top"] + moved["height"])
        self.drag(corner, (corner[0] + 70, corner[1] - 30))
        self.settled(before, "the resize")
        resized = self.node(host)["bounds"]
        check(resized["width"] > moved["width"] + 60 and resized["height"] < moved["height"] - 20,
              f"the host was resized from {moved} to {resized}")
        self.shot("moved-resized")

        # Undo (Ctrl+Z) takes the resize back; Redo (the button) puts it again.
        before = self.version()
        d.find_element(By.ID, "workspace").send_keys(Keys.CONTROL, "z")
        self.settled(before, "undo")
        check(self.node(host)["bounds"] == moved, f"undo left {self.node(host)['bounds']}, not {moved}")
        self.shot("undone")
        before = self.version()
        d.find_element(By.ID, "redo").click()
        self.settled(before, "redo")
        check(self.node(host)["bounds"] == resized, "redo did not resize the host again")

        # An arrow key nudges by one grid step; Delete removes, Ctrl+Z brings back.
        step = self.api("/api/session")["grid"]["pixels"]
        before = self.version()
        d.find_element(By.ID, "workspace").send_keys(Keys.ARROW_RIGHT)
        self.settled(before, "the nudge")
        nudged = self.node(host)["bounds"]
        check(abs(nudged["left"] - resized["left"] - step) <= 1, f"the nudge moved {resized} to {nudged}")
        self.js("window.vynide.select(['TotalLabel'])")
        before = self.version()
        d.find_element(By.ID, "workspace").send_keys(Keys.DELETE)
        self.settled(before, "the deletion")
        check(self.node("TotalLabel") is None, "Delete left TotalLabel")
        before = self.version()
        d.find_element(By.ID, "undo").click()
        self.settled(before, "undoing the deletion")
        check(self.node("TotalLabel"), "undo did not bring TotalLabel back")
        self.js("window.vynide.select([arguments[0]])", host)

        # A change from another tab shows up with a notice; a refused value
        # shows the editor's message and changes nothing.
        before = self.version()
        self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch('/api/set', {method: 'POST', headers: {'Content-Type': 'application/json'},"
            " body: JSON.stringify({version: window.vynide.api.version, components: [arguments[0]],"
            " path: 'Tag', value: '7'})}).then(r => r.json()).then(done);", host)
        self.settled(before, "the other tab's change")
        self.until("the notice of the other tab's change", lambda: d.find_elements(
            By.XPATH, "//div[contains(@class,'message')][contains(., 'changed elsewhere')]"))
        tag = self.until("the Tag row", lambda: d.find_element(
            By.CSS_SELECTOR, '#inspector .prop[data-path="Tag"] input'))
        check(tag.get_attribute("value") == "7", "the inspector does not show the other tab's Tag")
        version = self.version()
        tag.send_keys(Keys.CONTROL, "a")
        tag.send_keys("seven", Keys.ENTER)
        self.until("the editor's refusal", lambda: d.find_elements(By.CSS_SELECTOR, "#messages .message.error"))
        self.until("the page at rest", self.idle)
        check(len(d.find_elements(By.CSS_SELECTOR, "#messages .message.error")) == 1,
              "the refused value was sent more than once")
        check(self.api("/api/session")["version"] == version, "a refused value changed the form")

        # A change sent from a stale page (one version behind, as a tab that
        # missed another's change) is refused with a notice, and the page
        # catches up.
        version = self.version()
        self.js("const app = window.vynide; app.api.version -= 1;"
                "app.change('/api/set', {components: [arguments[0]], path: 'Tag', value: '8'});", host)
        self.until("the stale notice", lambda: d.find_elements(
            By.XPATH, "//div[contains(@class,'message')][contains(., 'The page shows the current form now')]"))
        self.until("the page caught up", lambda: self.idle() and self.version() == version)
        check(self.property_value(host, "Tag") == "7", "a stale change went through")

        # VynPrintMethod back to the vector chart, so the PDF keeps its text.
        self.inspector_select("VynPrintMethod", "qtmMetafile")
        self.shot("messages")

        # The inspector's button of the Chart property opens the designer too;
        # another tab deleting the host closes it with a notice, and that
        # tab's undo brings the host back.
        self.until("the page at rest", self.idle)
        d.find_element(By.CSS_SELECTOR, '#inspector .prop[data-path="Chart"] button[data-edit]').click()
        self.until("the chart designer", lambda: d.find_element(By.ID, "chart-designer").is_displayed()
                   and d.find_element(By.ID, "cd-image").get_attribute("data-version"))
        chart = self.js("return window.vynide.chartDesigner.chart")
        for path, body in (("/api/delete", {"components": [host]}), ("/api/undo", {})):
            before = self.version()
            self.driver.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "fetch('/api/session').then(r => r.json()).then(s => fetch(arguments[0], {method: 'POST',"
                " headers: {'Content-Type': 'application/json'}, body: JSON.stringify("
                "Object.assign({version: s.version}, arguments[1]))})).then(r => r.json()).then(done);",
                path, body)
            self.settled(before, "the other tab's " + path)
        self.until("the notice of the chart gone", lambda: d.find_elements(
            By.XPATH, f"//div[contains(@class,'message')][contains(., '{chart} is no longer in the form')]"))
        check(not d.find_element(By.ID, "chart-designer").is_displayed(), "the designer stayed open on a deleted chart")
        check(not d.find_elements(By.XPATH, "//div[contains(@class,'message')][contains(., 'Lost the connection')]"),
              "a chart deleted elsewhere was shown as a lost connection")
        check(self.node(host), "the other tab's undo did not bring the host back")
        self.js("window.vynide.select([arguments[0]])", host)

        # Preview: the printed pages one by one, and the PDF behind its link.
        d.find_element(By.ID, "preview").click()
        self.until("the first printed page", lambda: d.find_element(By.ID, "pv-image").get_attribute("data-page") == "1")
        check("Page 1 of" in d.find_element(By.ID, "pv-pages").text, "the preview shows no page count")
        d.find_element(By.ID, "pv-next").click()
        self.until("the second printed page", lambda: d.find_element(By.ID, "pv-image").get_attribute("data-page") == "2")
        self.shot("preview")
        head = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(document.getElementById('pv-pdf').href).then(r => r.arrayBuffer())"
            ".then(b => done(String.fromCharCode(...new Uint8Array(b.slice(0, 5)))), e => done(String(e)));")
        check(head == "%PDF-", f"the PDF link gives {head!r}")
        d.find_element(By.CSS_SELECTOR, "#preview-dialog [data-close]").click()

        # A long name, typed into the inspector: the structure and the
        # inspector's head cut it short, and still show the class.
        long_name = "RegionRevenueChartHostWithAVeryLongNameForTheSummaryBand"
        self.until("the page at rest", self.idle)
        before = self.version()
        name = d.find_element(By.CSS_SELECTOR, '#inspector .prop[data-path="Name"] input')
        name.send_keys(Keys.CONTROL, "a")
        name.send_keys(long_name, Keys.ENTER)
        self.settled(before, "the new name")
        host = long_name
        self.until("the renamed host selected", lambda: self.js("return window.vynide.state.selection[0]") == host)
        for box, part in ((f'#tree .tree-item[data-name="{host}"]', ".cls"), ("#inspector-head", ".hint")):
            fits = self.js("""
                const box = document.querySelector(arguments[0]), part = box.querySelector(arguments[1]);
                const b = box.getBoundingClientRect(), p = part.getBoundingClientRect();
                return p.width > 20 && p.left >= b.left && p.right <= b.right + 0.5;""", box, part)
            check(fits, f"the class in {box} is pushed out of sight by a long name")
        self.shot("long-name")

        # Save, then print the saved form as a user would.
        before_bytes = open(self.form, "rb").read()
        d.find_element(By.ID, "save").click()
        self.until("the saved message", lambda: d.find_elements(
            By.XPATH, "//div[contains(@class,'message')][contains(., 'Saved')]"))
        self.until("the saved state", lambda: d.find_element(By.ID, "modified").get_attribute("hidden"))
        saved = open(self.form, "rb").read()
        check(saved != before_bytes and host.encode() in saved, "the saved form lacks the chart host")
        self.shot("saved")
        pdf = os.path.join(self.scratch, "saved.pdf")
        printed = subprocess.run([os.path.join(self.args.bin, "vynreport"), "print", self.form,
                                  "--db", self.args.db, "-o", pdf], capture_output=True, text=True)
        check(printed.returncode == 0, "vynreport failed: " + printed.stderr)
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, check=True).stdout
        check(CHART_TITLE in text, f"pdftotext does not find {CHART_TITLE!r} in the printed report")
        check("North" in text and "Central" in text, "the printed chart lacks its region labels")

    def find(self, node, name):
        if node["name"] == name:
            return node
        for child in node.get("children", []):
            hit = self.find(child, name)
            if hit:
                return hit
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="the folder of vynide and vynreport")
    parser.add_argument("--form", required=True, help="examples/reports/sales_report.dfm")
    parser.add_argument("--db", required=True, help="the built sales.db")
    parser.add_argument("--out", required=True, help="where the screenshots are kept")
    parser.add_argument("--scale", type=float, default=1.0, help="screenshots at this scale")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for old in os.listdir(args.out):
        if old.endswith(".png"):
            os.remove(os.path.join(args.out, old))
    scratch = tempfile.mkdtemp(prefix="vynide_browser_")
    run = Run(args, scratch)
    status = 0
    started = time.monotonic()
    try:
        run.start_server()
        run.start_browser()
        run.scenario()
    except Exception as e:  # every failure: a message, a last screenshot, the server's stderr
        status = 1
        print(f"FAILED: {e}", file=sys.stderr)
        if run.driver:
            try:
                run.shot("failure")
                for line in run.js("return [...document.querySelectorAll('#messages .text')]"
                                   ".map(e => e.textContent)"):
                    print("  page message: " + line, file=sys.stderr)
                for entry in run.driver.get_log("browser"):
                    print("  console: " + entry["message"], file=sys.stderr)
            except Exception:
                pass
    finally:
        if run.driver:
            run.driver.quit()
        err = run.stop_server()
        if err.strip():
            print("vynide serve said:\n" + err, file=sys.stderr)
        shutil.rmtree(scratch, ignore_errors=True)
    for path in run.shots:
        print("screenshot: " + path)
    print(f"{'failed' if status else 'passed'} in {time.monotonic() - started:.1f} s")
    return status


if __name__ == "__main__":
    sys.exit(main())
