// The report page: the server's picture of the form with the page's own
// selection outlines and handles over it. Coordinates from the server are
// image pixels at zoom 1; everything here converts with the zoom and snaps
// to the grid of the report's units, measured from the parent's origin.

import { swapImage } from "./images.js";

const DragThreshold = 3;  // screen pixels before a press becomes a drag
const Directions = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

export class Surface {
  // app: {state, select(names, add), applyBounds(changes), drop(cls, parent, x, y),
  //       contextMenu(name, clientX, clientY)}
  constructor(app) {
    this.app = app;
    this.image = document.getElementById("page-image");
    this.overlay = document.getElementById("overlay");
    this.workspace = document.getElementById("workspace");
    this.drag = null;
    this.overlay.addEventListener("pointerdown", (e) => this.#down(e));
    this.overlay.addEventListener("pointermove", (e) => this.#hover(e));
    this.overlay.addEventListener("pointerleave", () => this.#hover(null));
    window.addEventListener("pointermove", (e) => this.#move(e));
    window.addEventListener("pointerup", (e) => this.#up(e));
    // A double click runs the component editor's default action (its first verb).
    this.overlay.addEventListener("dblclick", (e) => {
      const node = this.nodeAt(...this.#point(e));
      if (node) this.app.defaultAction(node.name);
    });
    this.overlay.addEventListener("contextmenu", (e) => {
      e.preventDefault();
      const node = this.nodeAt(...this.#point(e));
      if (node) this.app.contextMenu(node.name, e.clientX, e.clientY);
    });
  }

  get zoom() { return this.app.state.zoom; }
  get step() { return this.app.state.session.grid.pixels; }

  // Loads the picture for the current version and zoom.
  async load(url) {
    this.image = await swapImage(this.image, url);
  }

  // The zoom-1 point under a mouse event.
  #point(e) {
    const r = this.overlay.getBoundingClientRect();
    return [(e.clientX - r.left) / this.zoom, (e.clientY - r.top) / this.zoom];
  }

  static contains(node, x, y) {
    const b = node.bounds;
    return x >= b.left && y >= b.top && x < b.left + b.width && y < b.top + b.height;
  }

  // The deepest visible control under (x, y); later children lie on top.
  nodeAt(x, y, accept = () => true) {
    const visit = (node) => {
      if (node.visible === false) return null;
      const kids = node.children || [];
      for (let i = kids.length - 1; i >= 0; i--) {
        const hit = visit(kids[i]);
        if (hit) return hit;
      }
      return Surface.contains(node, x, y) && accept(node) ? node : null;
    };
    const root = this.app.state.tree.root;
    return visit(root) || root;
  }

  // The control a palette drop of cls at (x, y) lands on: one that accepts
  // controls; a band goes on the report, not into the band under the mouse.
  dropTargetAt(x, y, cls) {
    // A report goes on the form, a band on the report under the point, the
    // rest on the band under it (the server refuses what would not print).
    if (cls === "TQuickRep") return this.app.state.tree.root;
    let node = this.nodeAt(x, y, (n) => n.acceptsControls);
    if (/Band$|SubDetail$/.test(cls))
      while (node && node.band) node = this.app.state.parents.get(node.name);
    return node && node.acceptsControls ? node : null;
  }

  snap(value, origin) {
    const step = this.step;
    return step > 0 ? origin + Math.round((value - origin) / step) * step : value;
  }

  #box(bounds, className) {
    const z = this.zoom;
    const box = document.createElement("div");
    box.className = className;
    box.style.left = bounds.left * z + "px";
    box.style.top = bounds.top * z + "px";
    box.style.width = Math.max(1, bounds.width * z) + "px";
    box.style.height = Math.max(1, bounds.height * z) + "px";
    this.overlay.append(box);
    return box;
  }

  // Outlines the selection; a single movable or band selection gets handles.
  draw(ghosts = null) {
    const { state } = this.app;
    this.overlay.replaceChildren();
    this.overlay.style.width = this.image.width + "px";
    this.overlay.style.height = this.image.height + "px";
    const selected = state.selection.map((n) => state.nodes.get(n)).filter((n) => n && n.bounds);
    selected.forEach((node, i) => {
      const bounds = ghosts?.get(node.name) || node.bounds;
      const box = this.#box(bounds, "sel" + (i === 0 ? " primary-sel" : ""));
      box.dataset.name = node.name;
      if (i === 0) {
        const tag = document.createElement("div");
        tag.className = "tag";
        tag.textContent = `${node.name}: ${node.class}`;
        tag.style.left = bounds.left * this.zoom + "px";
        tag.style.top = bounds.top * this.zoom + "px";
        this.overlay.append(tag);
      }
    });
    if (selected.length !== 1 || ghosts) return;
    const node = selected[0];
    const dirs = node.printable ? Directions : node.band ? ["s"] : [];
    const b = node.bounds, z = this.zoom;
    for (const dir of dirs) {
      const handle = document.createElement("div");
      handle.className = "handle";
      handle.dataset.dir = dir;
      handle.dataset.name = node.name;
      const x = dir.includes("w") ? b.left : dir.includes("e") ? b.left + b.width : b.left + b.width / 2;
      const y = dir.includes("n") ? b.top : dir.includes("s") ? b.top + b.height : b.top + b.height / 2;
      handle.style.left = x * z + "px";
      handle.style.top = y * z + "px";
      handle.style.cursor = dir + "-resize";
      this.overlay.append(handle);
    }
  }

  // Shows where a palette drop would land (null clears it).
  showDropTarget(node) {
    this.overlay.querySelectorAll(".target").forEach((t) => t.remove());
    if (node) this.#box(node.bounds, "sel target");
  }

  // A dotted outline and the name of what a click would select; the move
  // cursor over a selected printable.
  #hover(e) {
    let outline = this.overlay.querySelector(".hover-outline");
    const node = e && !this.drag && !e.target.classList.contains("handle") ? this.nodeAt(...this.#point(e)) : null;
    if (!node || node === this.app.state.tree.root) {
      outline?.remove();
      this.overlay.style.cursor = "";
      this.overlay.title = "";
      return;
    }
    if (!outline) {
      outline = document.createElement("div");
      outline.className = "hover-outline";
      this.overlay.append(outline);
    }
    const z = this.zoom, b = node.bounds;
    Object.assign(outline.style, {
      left: b.left * z + "px", top: b.top * z + "px",
      width: b.width * z + "px", height: b.height * z + "px",
    });
    this.overlay.title = `${node.name}: ${node.class}`;
    const selected = this.app.state.selection.includes(node.name);
    this.overlay.style.cursor = selected && node.printable ? "move" : "default";
  }

  #down(e) {
    if (e.button !== 0) return;
    this.workspace.focus({ preventScroll: true });
    const [x, y] = this.#point(e);
    if (this.app.armedClass) {
      const target = this.dropTargetAt(x, y, this.app.armedClass);
      if (target) this.app.drop(this.app.armedClass, target, x, y);
      this.app.disarm();
      return;
    }
    e.preventDefault();
    const { state } = this.app;
    if (e.target.classList.contains("handle")) {
      const node = state.nodes.get(e.target.dataset.name);
      this.drag = { kind: "resize", dir: e.target.dataset.dir, node, x0: e.clientX, y0: e.clientY, moved: false };
      return;
    }
    const node = this.nodeAt(x, y);
    if (e.shiftKey) {
      this.app.select([node.name], true);
      return;
    }
    if (!state.selection.includes(node.name)) this.app.select([node.name]);
    const movable = state.selection.map((n) => state.nodes.get(n)).filter((n) => n && n.printable);
    if (movable.length) this.drag = { kind: "move", nodes: movable, x0: e.clientX, y0: e.clientY, moved: false };
  }

  // The new bounds of every dragged node for the mouse at (clientX, clientY).
  #dragBounds(d, e) {
    const dx = (e.clientX - d.x0) / this.zoom, dy = (e.clientY - d.y0) / this.zoom;
    const out = new Map();
    if (d.kind === "move") {
      // The first node snaps; the others keep their places relative to it.
      const first = d.nodes[0], parent = this.app.state.parents.get(first.name);
      const origin = parent ? parent.bounds : { left: 0, top: 0 };
      const sx = this.snap(first.bounds.left + dx, origin.left) - first.bounds.left;
      const sy = this.snap(first.bounds.top + dy, origin.top) - first.bounds.top;
      for (const n of d.nodes)
        out.set(n.name, { ...n.bounds, left: n.bounds.left + sx, top: n.bounds.top + sy });
      return out;
    }
    const b = d.node.bounds, parent = this.app.state.parents.get(d.node.name);
    const origin = parent ? parent.bounds : { left: 0, top: 0 };
    let left = b.left, top = b.top, right = b.left + b.width, bottom = b.top + b.height;
    const min = Math.max(1, this.step);
    if (d.dir.includes("w")) left = Math.min(this.snap(left + dx, origin.left), right - min);
    if (d.dir.includes("e")) right = Math.max(this.snap(right + dx, origin.left), left + min);
    if (d.dir.includes("n")) top = Math.min(this.snap(top + dy, origin.top), bottom - min);
    if (d.dir.includes("s")) bottom = Math.max(this.snap(bottom + dy, d.node.band ? top : origin.top), top + min);
    out.set(d.node.name, { left, top, width: right - left, height: bottom - top });
    return out;
  }

  #move(e) {
    if (!this.drag) return;
    if (!this.drag.moved &&
        Math.hypot(e.clientX - this.drag.x0, e.clientY - this.drag.y0) < DragThreshold) return;
    this.drag.moved = true;
    this.draw(this.#dragBounds(this.drag, e));
  }

  #up(e) {
    const d = this.drag;
    this.drag = null;
    if (!d || !d.moved) return;
    const ghosts = this.#dragBounds(d, e);
    const changes = [];
    for (const [name, b] of ghosts) {
      const node = this.app.state.nodes.get(name);
      const same = ["left", "top", "width", "height"].every((k) => Math.abs(b[k] - node.bounds[k]) < 0.01);
      if (!same) changes.push({ component: name, ...roundBounds(b) });
    }
    if (changes.length) this.app.applyBounds(changes);
    else this.draw();
  }
}

export function roundBounds(b) {
  const r = (v) => Math.round(v * 100) / 100;
  return { left: r(b.left), top: r(b.top), width: r(b.width), height: r(b.height) };
}
