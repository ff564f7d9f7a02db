// vynide's designer page: palette, report page, object inspector, context
// menu, chart designer, preview and save, over the server's design-time API.
// The server holds the form; the page shows what it answers and sends every
// change back, then redraws from the new state.

import { Api, ApiError } from "./api.js";
import { Messages } from "./messages.js";
import { Inspector } from "./inspector.js";
import { Surface, roundBounds } from "./surface.js";
import { ChartDesigner } from "./chart.js";
import { Preview } from "./preview.js";
import { askText } from "./dialogs.js";
import { classIcon } from "./icons.js";

const $ = (id) => document.getElementById(id);

class App {
  constructor() {
    this.api = new Api();
    this.messages = new Messages($("messages"));
    this.state = {
      session: null,
      tree: null,
      nodes: new Map(),    // name -> tree node (controls and components)
      parents: new Map(),  // name -> parent tree node
      selection: [],
      zoomChoice: localStorage.getItem("vynide.zoom") || "0.75",  // a factor or "fit"
      zoom: 0.75,
      tab: "properties",
    };
    this.armedClass = null;
    this.surface = new Surface(this);
    this.inspector = new Inspector($("inspector"), {
      onSet: (path, value) => this.setProperty(this.state.selection, path, value),
      onEdit: (path, row) => this.editProperty(this.state.selection, path, row),
    });
    this.chartDesigner = new ChartDesigner(this);
    this.preview = new Preview(this);
    this.refreshing = null;
    this.refreshAgain = false;
    this.renamed = null;  // {from, to}: a rename on its way to the server
  }

  async start() {
    this.#wireToolbar();
    this.#wireKeys();
    this.#wireMenus();
    try {
      await this.#loadPalette();
      await this.refresh();
      this.select([this.state.tree.root.name]);
    } catch (e) {
      this.report(e);
    }
    this.#poll();
  }

  // Shows an error from the server (or the network) in the message area.
  report(e) {
    if (e instanceof ApiError) {
      if (e.code === "stale_version")
        this.messages.warn(e.message + " (The page shows the current form now.)");
      else this.messages.error(e.message);
    } else {
      this.messages.error(e && e.message ? e.message : String(e));
      console.error(e);
    }
  }

  // Runs a change on the server, then redraws; an error is shown and the
  // page reloads the state (the server changed nothing).
  async change(path, body) {
    document.body.classList.add("busy");
    try {
      const answer = await this.api.post(path, body);
      if (answer && answer.message) this.messages.show(answer.message);
      await this.refresh();
      return answer;
    } catch (e) {
      this.report(e);
      await this.refresh().catch(() => {});
      return null;
    } finally {
      document.body.classList.remove("busy");
    }
  }

  // Fetches the session, the tree, the picture and the inspector again.
  // Calls that come while one runs are folded into one more run.
  refresh() {
    if (this.refreshing) {
      this.refreshAgain = true;
      return this.refreshing;
    }
    this.refreshing = (async () => {
      try {
        do {
          this.refreshAgain = false;
          await this.#refreshOnce();
        } while (this.refreshAgain);
      } finally {
        this.refreshing = null;
      }
    })();
    return this.refreshing;
  }

  async #refreshOnce() {
    const [session, tree] = await Promise.all([this.api.get("/api/session"), this.api.get("/api/tree")]);
    const { state } = this;
    state.session = session;
    state.tree = tree;
    state.nodes.clear();
    state.parents.clear();
    const index = (node, parent) => {
      state.nodes.set(node.name, node);
      if (parent) state.parents.set(node.name, parent);
      for (const child of node.children || []) index(child, node);
    };
    index(tree.root, null);
    for (const c of tree.components || []) if (!state.nodes.has(c.name)) state.nodes.set(c.name, c);
    // A component renamed in the inspector stays selected under its new name.
    const renamed = this.renamed;
    this.renamed = null;
    if (renamed && !state.nodes.has(renamed.from) && state.nodes.has(renamed.to))
      state.selection = state.selection.map((n) => (n === renamed.from ? renamed.to : n));
    state.selection = state.selection.filter((n) => state.nodes.has(n));
    if (!state.selection.length) state.selection = [tree.root.name];
    this.#showSession();
    this.#showTree();
    state.zoom = this.#zoomFor(state.zoomChoice);
    await this.surface.load(this.api.imageUrl("/api/render", { zoom: state.zoom }));
    document.body.dataset.version = String(this.api.version);
    this.surface.draw();
    await this.#loadInspector();
    const designing = this.chartDesigner.isOpen ? this.chartDesigner.chart : null;
    if (designing && state.nodes.has(designing)) await this.chartDesigner.reload();
    else if (designing) {
      // Deleted in another tab (or its drop undone there): nothing to design.
      this.messages.warn(`${designing} is no longer in the form; the chart designer closed.`);
      this.chartDesigner.dialog.close();
    }
  }

  // "fit": the form's width fills the workspace (in 5 % steps).
  #zoomFor(choice) {
    if (choice !== "fit") return Number(choice) || 0.75;
    const room = $("workspace").clientWidth - 48;
    const width = this.state.tree.root.bounds.width || 1;
    return Math.min(4, Math.max(0.25, Math.floor((room / width) * 20) / 20));
  }

  #showSession() {
    const s = this.state.session;
    $("file-name").textContent = s.file;
    $("file-name").title = `${s.root}: ${s.rootClass} (${s.format} form)`;
    $("modified").hidden = !s.modified;
    $("undo").disabled = !s.canUndo;
    $("redo").disabled = !s.canRedo;
    $("grid").textContent = `grid ${s.grid.step} ${s.grid.units.toLowerCase()}`;
    const report = s.reports && s.reports[0];
    $("preview").disabled = !report;
    $("pdf").href = this.api.url("/api/preview.pdf", { report });
    document.title = (s.modified ? "● " : "") + s.file + " — vynide";
  }

  #showTree() {
    const container = $("tree");
    container.replaceChildren();
    const { state } = this;
    const item = (node, depth) => {
      const row = document.createElement("div");
      row.className = "tree-item";
      row.dataset.name = node.name;
      row.title = `${node.name}: ${node.class}`;
      row.style.paddingLeft = 4 + depth * 12 + "px";
      if (state.selection.includes(node.name)) row.classList.add("selected");
      const name = document.createElement("span");
      name.textContent = node.name || "(unnamed)";
      const cls = document.createElement("span");
      cls.className = "cls";
      cls.textContent = node.class;
      row.append(name, cls);
      row.addEventListener("click", (e) => this.select([node.name], e.shiftKey));
      row.addEventListener("contextmenu", (e) => {
        e.preventDefault();
        this.contextMenu(node.name, e.clientX, e.clientY);
      });
      container.append(row);
    };
    const walk = (node, depth) => {
      item(node, depth);
      for (const child of node.children || []) walk(child, depth + 1);
    };
    walk(state.tree.root, 0);
    const others = state.tree.components || [];
    if (others.length) {
      const head = document.createElement("h2");
      head.textContent = "Non-visual";
      container.append(head);
      for (const c of others) item(c, c.parent ? 1 : 0);
    }
  }

  // Selects names (add: toggles them in the selection) and shows them.
  select(names, add = false) {
    const { state } = this;
    if (add) {
      const next = state.selection.filter((n) => n !== state.tree.root.name);
      for (const n of names) {
        const at = next.indexOf(n);
        if (at >= 0) next.splice(at, 1);
        else next.push(n);
      }
      state.selection = next.length ? next : [state.tree.root.name];
    } else state.selection = [...names];
    this.surface.draw();
    for (const row of $("tree").querySelectorAll(".tree-item"))
      row.classList.toggle("selected", state.selection.includes(row.dataset.name));
    // Both views show the first selected component.
    $("tree").querySelector(".tree-item.selected")?.scrollIntoView({ block: "nearest" });
    if (state.selection[0] !== state.tree.root.name)
      this.surface.overlay.querySelector(".primary-sel")?.scrollIntoView({ block: "nearest", inline: "nearest" });
    this.#loadInspector().catch((e) => this.report(e));
  }

  async #loadInspector() {
    const { state } = this;
    const names = state.selection;
    const answer = await this.api.get("/api/properties", { components: names.join(",") });
    if (names !== state.selection) return;  // the selection moved on meanwhile
    const head = $("inspector-head");
    head.replaceChildren();
    const title = document.createElement("b");
    const sub = document.createElement("span");
    sub.className = "hint";
    if (names.length === 1) {
      const node = state.nodes.get(names[0]);
      title.textContent = names[0];
      sub.textContent = node ? node.class : "";
    } else {
      title.textContent = `${names.length} components`;
      sub.textContent = "properties they share";
    }
    head.title = `${title.textContent}: ${sub.textContent}`;
    head.append(title, sub);
    const rows = answer.rows.map((r) => ({ ...r, differ: names.length > 1 && r.value === "" }));
    const events = state.tab === "events";
    this.inspector.show(rows, (r) => (r.kind === "method") === events,
                        events ? "No events for this selection." : "No properties for this selection.");
  }

  async setProperty(components, path, value) {
    if (path === "Name" && components.length === 1) this.renamed = { from: components[0], to: value };
    await this.change("/api/set", { components, path, value });
  }

  // The dialog button of a property; a picture's file dialog becomes a
  // question for a file beside the form.
  async editProperty(components, path, row) {
    const body = { components, path };
    if (row && row.editor === "TPictureProperty") {
      const file = await askText("Load a picture", "File beside the form:", "");
      if (file === null) return;
      body.file = file;
    }
    const answer = await this.change("/api/edit", body);
    if (answer && answer.dialog === "chart") await this.chartDesigner.open(answer.chart);
  }

  async applyBounds(changes) {
    await this.change("/api/bounds", { changes });
  }

  async drop(cls, target, x, y) {
    const left = this.surface.snap(x, target.bounds.left);
    const top = this.surface.snap(y, target.bounds.top);
    const answer = await this.change("/api/drop", { class: cls, parent: target.name, left, top });
    if (answer && answer.component) this.select([answer.component]);
  }

  async deleteSelection() {
    const root = this.state.tree.root.name;
    const names = this.state.selection.filter((n) => n !== root);
    if (!names.length) return;
    await this.change("/api/delete", { components: names });
  }

  // Arrow keys: move by one grid step; with Shift, resize.
  async nudge(dx, dy, resize) {
    const { state } = this;
    const step = state.session.grid.pixels;
    const changes = [];
    for (const name of state.selection) {
      const node = state.nodes.get(name);
      if (!node || !node.bounds) continue;
      const b = { ...node.bounds };
      if (node.printable && !resize) { b.left += dx * step; b.top += dy * step; }
      else if (node.printable || (node.band && resize)) {
        if (node.printable) b.width = Math.max(step, b.width + dx * step);
        b.height = Math.max(step, b.height + dy * step);
      } else continue;
      changes.push({ component: name, ...roundBounds(b) });
    }
    if (changes.length) await this.applyBounds(changes);
  }

  async save() {
    try {
      const answer = await this.api.post("/api/save", {});
      this.messages.ok(`Saved ${answer.file}`);
      await this.refresh();
    } catch (e) {
      this.report(e);
    }
  }

  // ---------------------------------------------------------------------
  // Palette: press and drag a button onto a band, or click it and then
  // click a band.

  async #loadPalette() {
    const palette = await this.api.get("/api/palette");
    const container = $("palette");
    container.replaceChildren();
    for (const page of palette.pages) {
      const details = document.createElement("details");
      details.className = "palette-page";
      details.open = true;
      const summary = document.createElement("summary");
      summary.textContent = page.name;
      const grid = document.createElement("div");
      grid.className = "palette-buttons";
      for (const button of page.buttons) grid.append(this.#paletteButton(button));
      details.append(summary, grid);
      container.append(details);
    }
  }

  #paletteButton(button) {
    const element = document.createElement("div");
    element.className = "palette-button";
    element.dataset.class = button.class;
    element.title = `${button.class} (${button.package}) — drag onto a band`;
    const icon = document.createElement("img");
    icon.src = button.icon || classIcon(button.class);
    icon.alt = "";
    icon.draggable = false;
    const label = document.createElement("span");
    label.textContent = button.class.replace(/^T(QR)?/, "");
    element.append(icon, label);
    element.addEventListener("pointerdown", (e) => this.#paletteDrag(e, button.class, element));
    return element;
  }

  #paletteDrag(e, cls, element) {
    if (e.button !== 0) return;
    e.preventDefault();
    const ghost = $("drag-ghost");
    const x0 = e.clientX, y0 = e.clientY;
    let dragging = false, target = null;
    const pointAt = (ev) => {
      const r = this.surface.overlay.getBoundingClientRect();
      const inside = ev.clientX >= r.left && ev.clientY >= r.top && ev.clientX < r.right && ev.clientY < r.bottom;
      if (!inside) return null;
      return [(ev.clientX - r.left) / this.state.zoom, (ev.clientY - r.top) / this.state.zoom];
    };
    const move = (ev) => {
      if (!dragging && Math.hypot(ev.clientX - x0, ev.clientY - y0) < 4) return;
      dragging = true;
      ghost.hidden = false;
      ghost.textContent = cls;
      ghost.style.left = ev.clientX + 12 + "px";
      ghost.style.top = ev.clientY + 12 + "px";
      const p = pointAt(ev);
      target = p ? this.surface.dropTargetAt(...p, cls) : null;
      this.surface.showDropTarget(target);
    };
    const up = (ev) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      ghost.hidden = true;
      this.surface.showDropTarget(null);
      if (!dragging) {
        // A click arms the button: the next click on a band drops it.
        if (this.armedClass === cls) this.disarm();
        else {
          this.disarm();
          this.armedClass = cls;
          element.classList.add("armed");
          this.messages.show(`Click a band to drop a ${cls} there (Esc cancels).`);
        }
        return;
      }
      const p = pointAt(ev);
      const dropOn = p ? this.surface.dropTargetAt(...p, cls) : null;
      if (dropOn) this.drop(cls, dropOn, p[0], p[1]);
      else if (p) this.messages.warn(`${cls} can only be dropped on a band or another control that takes controls.`);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  }

  disarm() {
    this.armedClass = null;
    for (const b of document.querySelectorAll(".palette-button.armed")) b.classList.remove("armed");
  }

  // ---------------------------------------------------------------------
  // The context menu: the component editor's verbs, then Delete.

  async contextMenu(name, x, y) {
    if (!this.state.selection.includes(name)) this.select([name]);
    const menu = $("context-menu");
    menu.replaceChildren();
    const single = this.state.selection.length === 1;
    try {
      if (single) {
        const answer = await this.api.get("/api/verbs", { component: name });
        for (const verb of answer.verbs) {
          const item = document.createElement("button");
          item.textContent = (verb.checked ? "✓ " : "") + verb.caption;
          item.disabled = !verb.enabled;
          item.dataset.verb = String(verb.index);
          item.addEventListener("click", () => this.runVerb(name, verb.index));
          menu.append(item);
        }
        if (answer.verbs.length) menu.append(document.createElement("hr"));
      }
    } catch (e) {
      this.report(e);
    }
    const remove = document.createElement("button");
    remove.textContent = "Delete";
    remove.dataset.action = "delete";
    remove.disabled = this.state.selection.includes(this.state.tree.root.name);
    remove.addEventListener("click", () => this.deleteSelection());
    menu.append(remove);
    menu.hidden = false;
    const r = menu.getBoundingClientRect();
    menu.style.left = Math.min(x, innerWidth - r.width - 4) + "px";
    menu.style.top = Math.min(y, innerHeight - r.height - 4) + "px";
  }

  async defaultAction(name) {
    try {
      const answer = await this.api.get("/api/verbs", { component: name });
      const first = answer.verbs.find((v) => v.index === 0 && v.enabled);
      if (first) await this.runVerb(name, 0);
    } catch (e) {
      this.report(e);
    }
  }

  async runVerb(component, index) {
    $("context-menu").hidden = true;
    const answer = await this.change("/api/verb", { component, index });
    if (answer && answer.dialog === "chart") await this.chartDesigner.open(answer.chart);
  }

  #wireMenus() {
    document.addEventListener("pointerdown", (e) => {
      const menu = $("context-menu");
      if (!menu.hidden && !menu.contains(e.target)) menu.hidden = true;
    });
    document.addEventListener("click", (e) => {
      const menu = $("context-menu");
      if (menu.contains(e.target) && e.target.tagName === "BUTTON") menu.hidden = true;
    });
  }

  // ---------------------------------------------------------------------

  #wireToolbar() {
    $("undo").addEventListener("click", () => this.change("/api/undo"));
    $("redo").addEventListener("click", () => this.change("/api/redo"));
    $("save").addEventListener("click", () => this.save());
    $("preview").addEventListener("click", () => this.preview.open());
    const zoom = $("zoom");
    zoom.value = this.state.zoomChoice;
    if (zoom.value === "") zoom.value = this.state.zoomChoice = "0.75";
    zoom.addEventListener("change", () => {
      this.state.zoomChoice = zoom.value;
      localStorage.setItem("vynide.zoom", zoom.value);
      this.refresh().catch((e) => this.report(e));
    });
    let resized = null;
    window.addEventListener("resize", () => {
      if (this.state.zoomChoice !== "fit") return;
      clearTimeout(resized);
      resized = setTimeout(() => this.refresh().catch((e) => this.report(e)), 200);
    });
    for (const tab of document.querySelectorAll("#right .tab")) {
      tab.addEventListener("click", () => {
        this.state.tab = tab.dataset.tab;
        for (const t of document.querySelectorAll("#right .tab")) t.classList.toggle("active", t === tab);
        this.#loadInspector().catch((e) => this.report(e));
      });
    }
    for (const button of document.querySelectorAll("dialog [data-close]"))
      button.addEventListener("click", () => button.closest("dialog").close());
  }

  #wireKeys() {
    document.addEventListener("keydown", (e) => {
      if (document.querySelector("dialog[open]")) return;
      const typing = e.target.closest("input, select, textarea");
      const ctrl = e.ctrlKey || e.metaKey;
      const key = e.key.toLowerCase();
      if (ctrl && key === "s") { e.preventDefault(); this.save(); return; }
      if (typing) return;
      if (ctrl && key === "z" && !e.shiftKey) { e.preventDefault(); this.change("/api/undo"); }
      else if (ctrl && (key === "y" || (key === "z" && e.shiftKey))) { e.preventDefault(); this.change("/api/redo"); }
      else if (e.key === "Delete" || e.key === "Backspace") { e.preventDefault(); this.deleteSelection(); }
      else if (e.key === "Escape") {
        this.disarm();
        $("context-menu").hidden = true;
        const parent = this.state.parents.get(this.state.selection[0]);
        if (parent) this.select([parent.name]);
      } else if (e.key.startsWith("Arrow")) {
        e.preventDefault();
        const d = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[e.key];
        this.nudge(d[0], d[1], e.shiftKey);
      }
    });
  }

  // Waits for changes made elsewhere (another tab on the same session) and
  // shows them.
  async #poll() {
    let failures = 0;
    for (;;) {
      try {
        const since = this.api.version;
        const answer = await fetch(this.api.url("/api/version", { since, wait: 20000 }), { cache: "no-store" })
          .then((r) => (r.ok ? r.json() : Promise.reject(new Error(`HTTP ${r.status}`))));
        if (failures) this.messages.ok("Connected to vynide again.");
        failures = 0;
        if (answer.version !== this.api.version && this.api.pending === 0 && !this.refreshing) {
          this.messages.warn(`The form was changed elsewhere (version ${answer.version}); the page shows it now.`);
          await this.refresh();
        }
      } catch (e) {
        if (failures++ === 0) this.messages.error("Lost the connection to vynide: " + e.message);
        await new Promise((r) => setTimeout(r, Math.min(10000, 1000 * failures)));
      }
    }
  }
}

const app = new App();
// A fault of the page itself shows like the server's errors.
window.addEventListener("error", (e) => app.messages.error("The page failed: " + e.message));
window.addEventListener("unhandledrejection", (e) => app.report(e.reason));
window.vynide = app;  // for the browser tests and the console
app.start();
