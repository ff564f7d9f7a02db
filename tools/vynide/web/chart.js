// The chart designer: the series of one chart (add, remove, reorder, change
// type), each series' data from the form's datasets and their real fields,
// and the chart's titles, legend, axes and 3D — every field the same
// property editor as in the inspector. The chart is drawn again with its
// data after every change.

import { editorFor, colorToCss, Inspector } from "./inspector.js";
import { swapImage } from "./images.js";

const $ = (id) => document.getElementById(id);

// The fields of each tab: [path, label] on the series (S) or the chart (C).
const Tabs = {
  series: [
    ["S", "Title", "Title"],
    ["S", "SeriesColor", "Colour"],
    ["S", "ColorEachPoint", "Colour each point"],
    ["S", "Active", "Visible"],
    ["S", "Marks.Visible", "Marks"],
    ["S", "Marks.Style", "Marks show"],
    ["S", "ShowInLegend", "In the legend"],
  ],
  chart: [
    ["C", "Title.Lines", "Title"],
    ["C", "Title.Visible", "Title visible"],
    ["C", "Title.Alignment", "Title alignment"],
    ["C", "Title.Font.Color", "Title colour"],
    ["C", "SubTitle.Lines", "Subtitle"],
    ["C", "Foot.Lines", "Footer"],
    ["C", "Legend.Visible", "Legend visible"],
    ["C", "Legend.Alignment", "Legend position"],
    ["C", "Legend.LegendStyle", "Legend shows"],
    ["C", "Color", "Background"],
  ],
  axes: [
    ["h4", "Left axis"],
    ["C", "LeftAxis.Automatic", "Automatic range"],
    ["C", "LeftAxis.Minimum", "Minimum"],
    ["C", "LeftAxis.Maximum", "Maximum"],
    ["C", "LeftAxis.AxisValuesFormat", "Value format"],
    ["C", "LeftAxis.Grid.Visible", "Grid"],
    ["C", "LeftAxis.Title.Caption", "Title"],
    ["h4", "Bottom axis"],
    ["C", "BottomAxis.Automatic", "Automatic range"],
    ["C", "BottomAxis.Minimum", "Minimum"],
    ["C", "BottomAxis.Maximum", "Maximum"],
    ["C", "BottomAxis.AxisValuesFormat", "Value format"],
    ["C", "BottomAxis.Grid.Visible", "Grid"],
    ["C", "BottomAxis.LabelsAngle", "Label angle"],
    ["C", "BottomAxis.Title.Caption", "Title"],
  ],
  "3d": [
    ["C", "View3D", "3D"],
    ["C", "Chart3DPercent", "Depth (%)"],
    ["C", "View3DWalls", "Walls"],
    ["C", "View3DOptions.Orthogonal", "Orthogonal"],
    ["C", "View3DOptions.Elevation", "Elevation"],
    ["C", "View3DOptions.Rotation", "Rotation"],
    ["C", "View3DOptions.Perspective", "Perspective"],
  ],
};

export class ChartDesigner {
  constructor(app) {
    this.app = app;
    this.dialog = $("chart-designer");
    this.chart = null;     // the inner chart's name
    this.info = null;      // /api/chart
    this.series = null;    // the selected series' name
    this.renamedTo = null; // its new name, while a rename is on its way
    this.tab = "series";
    this.allTarget = "series";
    this.fields = new Map();  // dataset -> field list
    this.dialog.addEventListener("close", () => {
      this.chart = null;
      this.app.refresh().catch((e) => this.app.report(e));
    });
    for (const tab of document.querySelectorAll("#cd-tabs .tab"))
      tab.addEventListener("click", () => {
        this.tab = tab.dataset.tab;
        this.#showPage().catch((e) => this.app.report(e));
      });
    $("cd-add").addEventListener("click", () => this.#add());
    $("cd-remove").addEventListener("click", () => this.app.change("/api/chart/remove", { series: this.series }));
    $("cd-up").addEventListener("click", () => this.#moveBy(-1));
    $("cd-down").addEventListener("click", () => this.#moveBy(1));
  }

  get isOpen() { return this.dialog.open && this.chart !== null; }

  async open(chart) {
    this.chart = chart;
    this.series = null;
    this.fields.clear();
    $("cd-name").textContent = chart;
    if (!this.dialog.open) this.dialog.showModal();
    await this.reload();
  }

  // Reads the chart again and redraws the designer.
  async reload() {
    const api = this.app.api;
    this.info = await api.get("/api/chart", { chart: this.chart });
    this.chart = this.info.chart;
    const names = this.info.series.map((s) => s.name);
    if (!names.includes(this.series) && names.includes(this.renamedTo)) this.series = this.renamedTo;
    this.renamedTo = null;
    if (!names.includes(this.series)) this.series = names[0] || null;
    const add = $("cd-add-class");
    if (!add.options.length)
      for (const c of this.info.seriesClasses) add.add(new Option(c.name, c.class));
    this.#showList();
    await Promise.all([this.#showPage(), this.#showImage()]);
  }

  async #showImage() {
    // The host's box of the design page, at the zoom that fills the preview.
    const host = this.app.state.nodes.get(this.info.host);
    const box = $("cd-image").parentElement.getBoundingClientRect();
    let zoom = 1;
    if (host && host.bounds)
      zoom = Math.min((box.width - 24) / host.bounds.width, (box.height - 24) / host.bounds.height, 2);
    zoom = Math.max(0.25, Math.round(zoom * 100) / 100);
    const url = this.app.api.imageUrl("/api/chart.png", { chart: this.chart, zoom });
    const old = $("cd-image");
    old.classList.add("busy");
    try {
      const image = await swapImage(old, url);
      image.dataset.version = String(this.app.api.version);
    } finally {
      $("cd-image").classList.remove("busy");
    }
  }

  #showList() {
    const list = $("cd-series-list");
    list.replaceChildren();
    const kinds = new Map(this.info.seriesClasses.map((c) => [c.class, c.name]));
    for (const s of this.info.series) {
      const item = document.createElement("li");
      item.dataset.series = s.name;
      item.setAttribute("role", "option");
      if (s.name === this.series) item.classList.add("selected");
      const swatch = document.createElement("span");
      swatch.className = "swatch";
      const css = colorToCss(s.color);
      swatch.style.background = css || "linear-gradient(135deg,#4e79a7,#f28e2b,#59a14f)";
      const title = document.createElement("span");
      title.textContent = s.title || s.name;
      const kind = document.createElement("span");
      kind.className = "kind";
      kind.textContent = kinds.get(s.class) || s.class;
      if (typeof s.points === "number") {
        kind.textContent += ` · ${s.points}`;
        kind.title = `${s.points} points read from ${s.dataSource || "no dataset"}`;
      }
      item.append(swatch, title, kind);
      item.addEventListener("click", () => {
        this.series = s.name;
        this.#showList();
        this.#showPage().catch((e) => this.app.report(e));
      });
      list.append(item);
    }
    if (!this.info.series.length) {
      const item = document.createElement("li");
      item.className = "hint";
      item.textContent = "No series yet: pick a type and press Add.";
      list.append(item);
    }
    const at = this.info.series.findIndex((s) => s.name === this.series);
    $("cd-remove").disabled = at < 0;
    $("cd-up").disabled = at <= 0;
    $("cd-down").disabled = at < 0 || at === this.info.series.length - 1;
  }

  async #add() {
    const answer = await this.app.change("/api/chart/add", { chart: this.chart, class: $("cd-add-class").value });
    if (answer && answer.series) {
      this.series = answer.series;
      this.tab = "data";
      await this.reload();
    }
  }

  async #moveBy(delta) {
    const at = this.info.series.findIndex((s) => s.name === this.series);
    if (at < 0) return;
    await this.app.change("/api/chart/move", { series: this.series, index: at + delta });
  }

  #handlers(component) {
    return {
      onSet: (path, value) => {
        // A series renamed stays the one shown (a wrong name changes nothing).
        if (path === "Name" && component === this.series) this.renamedTo = value;
        return this.app.change("/api/set", { components: [component], path, value });
      },
      onEdit: (path, row) => this.app.editProperty([component], path, row),
    };
  }

  async #rows(component) {
    const answer = await this.app.api.get("/api/properties", { components: component });
    return answer.rows;
  }

  async #fieldsOf(dataset) {
    if (!dataset) return [];
    if (!this.fields.has(dataset)) {
      const answer = await this.app.api.get("/api/fields", { dataset });
      this.fields.set(dataset, answer.fields);
    }
    return this.fields.get(dataset);
  }

  async #showPage() {
    for (const t of document.querySelectorAll("#cd-tabs .tab")) t.classList.toggle("active", t.dataset.tab === this.tab);
    const page = $("cd-page");
    const current = this.info.series.find((s) => s.name === this.series);
    const seriesTab = this.tab === "series" || this.tab === "data";
    if (seriesTab && !current) {
      page.replaceChildren(Object.assign(document.createElement("div"), {
        className: "empty", textContent: "Add a series first.",
      }));
      return;
    }
    if (this.tab === "data") return this.#showData(page, current);
    if (this.tab === "all") return this.#showAll(page, current);
    const [seriesRows, chartRows] = await Promise.all([
      current ? this.#rows(current.name) : [],
      this.tab === "series" ? [] : this.#rows(this.chart),
    ]);
    const grid = document.createElement("div");
    grid.className = "form-grid";
    if (this.tab === "series") {
      this.#label(grid, "Type");
      const type = document.createElement("select");
      type.id = "cd-type";
      for (const c of this.info.seriesClasses) type.add(new Option(c.name, c.class, false, c.class === current.class));
      type.addEventListener("change", () => this.app.change("/api/chart/type", { series: current.name, class: type.value }));
      this.#control(grid, type);
    }
    for (const field of Tabs[this.tab]) {
      if (field[0] === "h4") {
        const h = document.createElement("h4");
        h.textContent = field[1];
        grid.append(h);
        continue;
      }
      const [on, path, label] = field;
      const rows = on === "S" ? seriesRows : chartRows;
      const row = rows.find((r) => r.path.toLowerCase() === path.toLowerCase());
      if (!row) continue;  // a series type without that property
      this.#label(grid, label, row.path);
      const cell = editorFor(row, this.#handlers(on === "S" ? current.name : this.chart));
      cell.classList.add("ctl");
      cell.dataset.path = row.path;
      grid.append(cell);
    }
    page.replaceChildren(grid);
  }

  #label(grid, text, path = "") {
    const label = document.createElement("label");
    label.textContent = text;
    if (path) label.title = path;
    grid.append(label);
  }

  #control(grid, ...elements) {
    const cell = document.createElement("div");
    cell.className = "ctl";
    cell.append(...elements);
    grid.append(cell);
  }

  // The series' data: a dataset of the form, then fields from its real list.
  async #showData(page, current) {
    const grid = document.createElement("div");
    grid.className = "form-grid";
    const set = (path, value) => this.app.change("/api/set", { components: [current.name], path, value });

    this.#label(grid, "Dataset", "DataSource");
    const dataset = document.createElement("select");
    dataset.id = "cd-dataset";
    dataset.add(new Option("(none)", ""));
    for (const d of this.info.datasets) dataset.add(new Option(d, d, false, d === current.dataSource));
    dataset.addEventListener("change", () => set("DataSource", dataset.value));
    this.#control(grid, dataset);

    let fields = [];
    try {
      fields = await this.#fieldsOf(current.dataSource);
    } catch (e) {
      this.app.report(e);
    }
    const fieldSelect = (id, path, value) => {
      const select = document.createElement("select");
      select.id = id;
      select.add(new Option("(none)", ""));
      for (const f of fields) select.add(new Option(`${f.name}  (${f.type.replace(/^ft/, "")})`, f.name, false, f.name === value));
      if (value && !fields.some((f) => f.name === value)) select.add(new Option(value + " (not in the dataset)", value, false, true));
      select.disabled = !current.dataSource;
      select.addEventListener("change", () => set(path, select.value));
      return select;
    };
    this.#label(grid, "Labels (X)", "XLabelsSource");
    this.#control(grid, fieldSelect("cd-xfield", "XLabelsSource", current.xLabelsSource));
    this.#label(grid, "Values (Y)", "YValues.ValueSource");
    this.#control(grid, fieldSelect("cd-yfield", "YValues.ValueSource", current.yValuesSource));
    if (current.dataSource && !fields.length) {
      const note = document.createElement("div");
      note.className = "hint";
      note.style.gridColumn = "1 / -1";
      note.textContent = `${current.dataSource} shows no fields: its query did not open (see the messages).`;
      grid.append(note);
    }
    page.replaceChildren(grid);
  }

  // Every property of the chart or of the series, as in the inspector.
  async #showAll(page, current) {
    const bar = document.createElement("div");
    bar.className = "row";
    const pick = document.createElement("select");
    pick.add(new Option("Chart " + this.chart, "chart", false, this.allTarget === "chart" || !current));
    if (current) pick.add(new Option("Series " + current.name, "series", false, this.allTarget === "series"));
    pick.addEventListener("change", () => {
      this.allTarget = pick.value;
      this.#showPage().catch((e) => this.app.report(e));
    });
    bar.append(pick);
    const target = pick.value === "series" && current ? current.name : this.chart;
    const box = document.createElement("div");
    box.className = "inspector";
    const inspector = new Inspector(box, this.#handlers(target));
    inspector.show(await this.#rows(target), (r) => r.kind !== "method");
    page.replaceChildren(bar, box);
  }
}
