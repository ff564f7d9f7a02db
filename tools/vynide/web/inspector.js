// The object inspector: the rows the server's property editors give for a
// selection, each with the editor its attributes call for. Every change is
// typed text sent back to the same editor (onSet), so the page never
// validates on its own and shows the editor's refusal instead.

import { askText } from "./dialogs.js";

// TColor names with their RGB; a TColor stores blue in the high byte.
const NamedColors = {
  clBlack: 0x000000, clMaroon: 0x800000, clGreen: 0x008000, clOlive: 0x808000,
  clNavy: 0x000080, clPurple: 0x800080, clTeal: 0x008080, clGray: 0x808080,
  clSilver: 0xc0c0c0, clRed: 0xff0000, clLime: 0x00ff00, clYellow: 0xffff00,
  clBlue: 0x0000ff, clFuchsia: 0xff00ff, clAqua: 0x00ffff, clWhite: 0xffffff,
  clMoneyGreen: 0xc0dcc0, clSkyBlue: 0xa6caf0, clCream: 0xfffbf0, clMedGray: 0xa0a0a4,
  clLtGray: 0xc0c0c0, clDkGray: 0x808080,
};

// "clRed", "$000000FF" or "255" -> "#ff0000"; null for system colours,
// clNone and the chart's automatic colour.
export function colorToCss(text) {
  let rgb;
  if (text in NamedColors) rgb = NamedColors[text];
  else {
    const t = String(text).trim();
    const n = t.startsWith("$") ? parseInt(t.slice(1), 16) : /^-?\d+$/.test(t) ? Number(t) : NaN;
    if (!Number.isFinite(n) || n < 0 || n > 0xffffff) return null;
    rgb = ((n & 0xff) << 16) | (n & 0xff00) | ((n >> 16) & 0xff);
  }
  return "#" + rgb.toString(16).padStart(6, "0");
}

// "#rrggbb" -> the TColor text "$00BBGGRR".
export function cssToColor(css) {
  const r = css.slice(1, 3), g = css.slice(3, 5), b = css.slice(5, 7);
  return ("$00" + b + g + r).toUpperCase();
}

function has(row, attribute) {
  return row.attributes && row.attributes.includes(attribute);
}

function isBooleanList(values) {
  return values && values.length === 2 && values[0] === "False" && values[1] === "True";
}

// The value editor for one row. handlers: {onSet(path, text), onEdit(path, row)};
// parent: the row above it in the tree (a set's members are check boxes).
export function editorFor(row, handlers, parent = null) {
  const cell = document.createElement("div");
  cell.className = "value";
  // Enter and the change event that follows it send a text once.
  let sent = row.value;
  const commit = (text) => {
    if (text === sent) return;
    sent = text;
    handlers.onSet(row.path, text);
  };
  const readOnly = row.readOnly || has(row, "paReadOnly");
  const dialogButton = () => {
    const button = document.createElement("button");
    button.textContent = "…";
    button.title = "Edit " + row.path;
    button.dataset.edit = row.path;
    button.addEventListener("click", () => handlers.onEdit(row.path, row));
    return button;
  };

  if (parent && parent.kind === "set" && isBooleanList(row.values)) {
    const box = document.createElement("input");
    box.type = "checkbox";
    box.checked = row.value === "True";
    box.disabled = readOnly;
    box.addEventListener("change", () => commit(box.checked ? "True" : "False"));
    cell.append(box);
    return cell;
  }

  if (row.editor === "TStringsProperty") {
    const lines = row.text !== undefined ? row.text : null;
    const span = document.createElement("span");
    span.className = "readonly";
    span.textContent =
      lines === null ? row.value : lines === "" ? "(empty)" : lines.replace(/\n/g, " ⏎ ");
    span.title = lines || row.value;
    const button = document.createElement("button");
    button.textContent = "…";
    button.title = "Edit the lines of " + row.path;
    button.dataset.edit = row.path;
    button.addEventListener("click", async () => {
      const text = await askText(row.path, "Lines", lines || "", true);
      if (text !== null) handlers.onSet(row.path, text);
    });
    cell.append(span, button);
    return cell;
  }

  if (readOnly && !row.values) {
    const span = document.createElement("span");
    span.className = "readonly";
    span.textContent = row.value;
    span.title = row.value;
    cell.append(span);
    if (has(row, "paDialog")) cell.append(dialogButton());
    return cell;
  }

  if (row.values && row.kind !== "method" && !has(row, "paValueEditable")) {
    const select = document.createElement("select");
    const values = [...row.values];
    if (has(row, "paSortList") && !isBooleanList(values)) values.sort((a, b) => a.localeCompare(b));
    if (!values.includes(row.value)) values.unshift(row.value);
    for (const v of values) select.add(new Option(v === "" ? "" : v, v, false, v === row.value));
    select.disabled = readOnly;
    select.addEventListener("change", () => commit(select.value));
    cell.append(select);
  } else {
    const input = document.createElement("input");
    input.type = "text";
    input.value = row.value;
    input.spellcheck = false;
    if (row.value === "" && row.differ) input.placeholder = "(differ)";
    if (row.values) {
      // Events and editable lists: type a name or pick one.
      const list = document.createElement("datalist");
      list.id = "dl-" + row.path.replace(/\W/g, "_") + "-" + Math.random().toString(36).slice(2, 7);
      for (const v of row.values) list.append(new Option(v, v));
      input.setAttribute("list", list.id);
      cell.append(list);
    }
    input.readOnly = readOnly;
    input.addEventListener("keydown", (e) => {
      if (e.key === "Enter") { e.preventDefault(); commit(input.value); }
      else if (e.key === "Escape") { input.value = row.value; input.blur(); }
      e.stopPropagation();
    });
    input.addEventListener("change", () => commit(input.value));
    cell.append(input);
    if (row.editor === "TColorProperty") {
      const swatch = document.createElement("input");
      swatch.type = "color";
      swatch.title = "Pick a colour";
      const css = colorToCss(row.value);
      swatch.value = css || "#ffffff";
      swatch.addEventListener("change", () => commit(cssToColor(swatch.value)));
      cell.append(swatch);
    }
  }
  if (has(row, "paDialog")) cell.append(dialogButton());
  return cell;
}

// Rows with their children: a row's children follow it with a higher level.
function hasChildren(rows, index) {
  return index + 1 < rows.length && rows[index + 1].level > rows[index].level;
}

export class Inspector {
  // handlers: {onSet(path, text), onEdit(path, row)}
  constructor(container, handlers) {
    this.container = container;
    this.handlers = handlers;
    this.expanded = new Set();
    this.rows = [];
    this.filter = () => true;
  }

  show(rows, filter = this.filter, emptyText = "Nothing to show.") {
    this.rows = rows;
    this.filter = filter;
    this.emptyText = emptyText;
    this.render();
  }

  render() {
    const focused = document.activeElement;
    const focusPath = this.container.contains(focused)
      ? focused.closest(".prop")?.dataset.path
      : null;
    this.container.replaceChildren();
    const parents = [];  // the open ancestors of the current row, by level
    let hiddenBelow = Infinity;  // rows deeper than this are inside a closed row
    this.rows.forEach((row, index) => {
      parents.length = row.level;
      const parent = row.level > 0 ? parents[row.level - 1] : null;
      if (row.level > hiddenBelow) return;
      hiddenBelow = Infinity;
      if (row.level === 0 && !this.filter(row)) {
        hiddenBelow = 0;
        return;
      }
      const element = document.createElement("div");
      element.className = `prop level${Math.min(row.level, 4)}`;
      element.dataset.path = row.path;
      const name = document.createElement("div");
      name.className = "name";
      const toggle = document.createElement("span");
      toggle.className = "toggle";
      const open = this.expanded.has(row.path);
      if (hasChildren(this.rows, index)) {
        toggle.textContent = open ? "▾" : "▸";
        toggle.addEventListener("click", () => {
          if (open) this.expanded.delete(row.path);
          else this.expanded.add(row.path);
          this.render();
        });
        if (!open) hiddenBelow = row.level;
      }
      const label = document.createElement("span");
      label.textContent = row.name;
      name.title = row.path + " — " + row.editor;
      name.append(toggle, label);
      element.append(name, editorFor(row, this.handlers, parent));
      this.container.append(element);
      parents[row.level] = row;
    });
    if (!this.container.children.length) {
      const empty = document.createElement("div");
      empty.className = "empty";
      empty.textContent = this.emptyText;
      this.container.append(empty);
    }
    if (focusPath) {
      const again = this.container.querySelector(`.prop[data-path="${CSS.escape(focusPath)}"] input, .prop[data-path="${CSS.escape(focusPath)}"] select`);
      if (again) again.focus();
    }
  }
}
