// The page's list: the shots as ifquill-info lists them, in its orders, with
// its --best, filtered as a player types, and saved as the very CSV that
// `ifquill-info --csv` writes. Each shot's header comes with its thumbnail,
// so the list reads no file of its own; while it is hidden it builds nothing.
import { core, inCore } from "./core.js";

// Rows reach the table this many a frame, the first first.
const kRowsAFrame = 100;

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));

// UTF-16 code units in code-point order: surrogates, which make the code
// points above U+FFFF, go after U+E000 to U+FFFF.
const codePointKey = (unit) => (unit >= 0xd800 && unit <= 0xdfff ? unit + 0x2000 : unit >= 0xe000 ? unit - 0x800 : unit);

export function byCodePoints(a, b) {
  for (let i = 0; i < a.length && i < b.length; ++i) {
    const x = a.charCodeAt(i);
    const y = b.charCodeAt(i);
    if (x !== y) return codePointKey(x) - codePointKey(y);
  }
  return a.length - b.length;
}

/** The command's walk order: folder by folder, a folder's contents where its name falls. */
export function byPath(a, b) {
  const x = a.split("/");
  const y = b.split("/");
  for (let i = 0; i < x.length && i < y.length; ++i) {
    const order = byCodePoints(x[i], y[i]);
    if (order !== 0) return order;
  }
  return x.length - y.length;
}

const nameOf = (row) => row.header.spellName ?? "";

// Not-a-number is slower than any rate.
const slowKey = (row) => (Number.isNaN(row.header.slow) ? Infinity : row.header.slow);

// The direction of each order as first chosen, for aria-sort.
const descending = { score: true };

const orders = {
  name: null,
  score: (a, b) => b.header.score - a.header.score,
  slow: (a, b) => (slowKey(a) === slowKey(b) ? 0 : slowKey(a) < slowKey(b) ? -1 : 1),
  spell: (a, b) => byCodePoints(nameOf(a), nameOf(b)) || b.header.score - a.header.score,
};

/**
 * One row a spell name as it reads: its highest score, the first by name on
 * a tie. A row is named by its best shot, and so stands where that shot does.
 */
export function bestPerSpell(rows) {
  const best = new Map();
  rows.forEach((row, at) => {
    const held = best.get(nameOf(row));
    if (!held) best.set(nameOf(row), { row, at, shots: 1 });
    else best.set(nameOf(row), { ...(row.header.score > held.row.header.score ? { row, at } : held), shots: held.shots + 1 });
  });
  return [...best.values()].sort((a, b) => a.at - b.at).map(({ row, shots }) => ({ ...row, shots }));
}

// Full-width and half-width forms alike, and letter case.
const folded = (text) => text.normalize("NFKC").toLowerCase();

const utf8 = new TextEncoder();
// What web_score_csv takes for a text that is none.
const kNoText = 0xffffffff;

/** The bytes of `ifquill-info --csv` (with `best`, `--csv --best`) for these rows, by the command's own code. */
export function csvBytes(rows, best) {
  const parts = [];
  const number = (value) => parts.push(new Uint8Array(new Uint32Array([value]).buffer));
  const text = (value) => {
    if (value === null) return number(kNoText);
    const bytes = utf8.encode(value);
    number(bytes.length);
    parts.push(bytes);
  };
  for (const { name, header, shots } of rows) {
    text(name);
    for (const value of [header.kind, header.width, header.height, header.score]) number(value);
    text(header.slowText);
    text(header.spellName);
    number(shots ?? 1);
  }
  const packed = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let offset = 0;
  for (const part of parts) {
    packed.set(part, offset);
    offset += part.length;
  }
  return inCore(packed, (at) => {
    const view = new Uint32Array(core.HEAPU8.buffer, core._web_score_csv(at, packed.length, best ? 1 : 0), 2);
    return core.HEAPU8.slice(view[0], view[0] + view[1]);
  });
}

/**
 * The list view. `entries` are the gallery's ({ name, thumbnail }); each
 * comes in add() and later, with its header, in placed(). open(entry) shows
 * a shot, arrange(entries or null) lays the gallery out in the list's order
 * (null: its own), save(blob, name) saves a file.
 */
export class ScoreList {
  constructor({ words, element, open, arrange, save }) {
    this.words = words;
    this.open = open;
    this.arrange = arrange;
    this.rows = [];  // every shot read, in name order once sorted
    this.sorted = true;
    this.rowOfEntry = new Map();
    this.sort = null;  // null: by name, or by spell with best
    this.reversed = false;
    this.awaited = 0;  // entries added whose headers have not come
    this.arrangedPlain = true;  // the gallery is in its own order
    this.tableStale = false;  // the table, hidden, is not the rows'
    this.updating = false;
    this.filling = 0;
    // A row's thumbnail is drawn once the row comes into view: a thousand
    // small canvases drawn at once held the page for half a second. A row is
    // made with its header, which comes with the gallery's thumbnail.
    this.entryOfCell = new WeakMap();
    this.cellsSeen = new IntersectionObserver((changes) => {
      for (const { target, isIntersecting } of changes) {
        if (!isIntersecting) continue;
        this.cellsSeen.unobserve(target);
        this.drawThumbnail(this.entryOfCell.get(target), target);
      }
    });
    this.filter = element("input", { type: "search", id: "list-filter", autocomplete: "off" });
    this.filter.addEventListener("input", () => this.render());
    this.best = element("input", { type: "checkbox", id: "list-best" });
    // As the command orders --best unless told: by spell.
    this.best.addEventListener("change", () => {
      [this.sort, this.reversed] = [null, false];
      this.render();
    });
    this.headers = {};
    const heading = (key, text) => {
      this.headers[key] = element("th", { scope: "col" },
        element("button", { type: "button", class: "sort", "data-sort": key, text, onclick: () => this.sortBy(key) }));
      return this.headers[key];
    };
    this.shotsHeading = element("th", { scope: "col", class: "number", text: words.shots });
    this.body = element("tbody");
    const saveButton = element("button", { type: "button", id: "save-csv", text: words.saveCsv });
    saveButton.addEventListener("click", () => save(new Blob([csvBytes(this.shown, this.best.checked)], { type: "text/csv" }),
                                                    words.csvName));
    this.section = element("div", { id: "list-view", hidden: "" },
      element("div", { class: "toolbar" },
        element("label", { for: "list-filter", text: words.filter }), this.filter,
        element("label", {}, this.best, ` ${words.bestPerSpell}`),
        saveButton),
      element("table", { id: "score-list", "aria-label": words.list },
        element("thead", {}, element("tr", {},
          element("th", { scope: "col" }, element("span", { class: "visually-hidden", text: words.picture })),
          heading("name", words.file), heading("score", words.score), heading("slow", words.slow),
          heading("spell", words.spell), element("th", { scope: "col", text: words.size }), this.shotsHeading)),
        this.body));
    this.shown = [];
    this.element = element;
  }

  /** Newly added entries, whose headers placed() brings. */
  add(entries) {
    this.awaited += entries.length;
    if (entries.length) delete document.body.dataset.listed;
  }

  /** The gallery has read an entry: `header` is readShotHeader's, null for a file not listed. */
  placed(entry, header) {
    this.awaited--;
    if (header) {
      const row = { entry, name: entry.name, header, row: null };
      this.rows.push(row);
      this.rowOfEntry.set(entry, row);
      this.sorted = false;
      this.changed();
    }
    if (this.awaited === 0) document.body.dataset.listed = String(this.rows.length);
  }

  // New rows reach what shows them once a frame: the table while it is
  // shown, the gallery while it follows the list's order.
  changed() {
    this.tableStale = true;
    if (this.updating || (this.section.hidden && this.arrangedPlain)) return;
    this.updating = true;
    requestAnimationFrame(() => {
      this.updating = false;
      this.render();
    });
  }

  show(visible) {
    this.section.hidden = !visible;
    if (visible && this.tableStale) this.render();
  }

  sortBy(key) {
    if (this.effectiveSort() === key) this.reversed = !this.reversed;
    else [this.sort, this.reversed] = [key, false];
    this.render();
  }

  effectiveSort() {
    return this.sort ?? (this.best.checked ? "spell" : "name");
  }

  render() {
    if (!this.sorted) {
      this.rows.sort((a, b) => byPath(a.name, b.name));
      this.sorted = true;
    }
    const query = folded(this.filter.value);
    let rows = this.rows.filter((r) => !query || folded(r.name).includes(query) || folded(nameOf(r)).includes(query));
    const best = this.best.checked;
    if (best) rows = bestPerSpell(rows);
    const order = orders[this.effectiveSort()];
    if (order) rows = [...rows].sort(order);
    if (this.reversed) rows.reverse();
    this.shown = rows;
    for (const [key, heading] of Object.entries(this.headers)) {
      if (key === this.effectiveSort()) {
        heading.setAttribute("aria-sort", Boolean(descending[key]) !== this.reversed ? "descending" : "ascending");
      } else {
        heading.removeAttribute("aria-sort");
      }
    }
    this.shotsHeading.hidden = !best;
    const plain = !query && !best && this.effectiveSort() === "name" && !this.reversed;
    if (!(plain && this.arrangedPlain)) this.arrange(plain ? null : rows.map((row) => row.entry));
    this.arrangedPlain = plain;
    this.tableStale = this.section.hidden;
    if (!this.tableStale) this.fillTable(rows, best);
  }

  async fillTable(rows, best) {
    const filling = ++this.filling;
    this.body.replaceChildren();
    for (let start = 0; start < rows.length; start += kRowsAFrame) {
      if (start > 0) {
        await nextFrame();
        if (filling !== this.filling) return;
      }
      this.body.append(...rows.slice(start, start + kRowsAFrame).map((row) => this.rowOf(row, best)));
    }
  }

  rowOf(shown, best) {
    const row = this.rowOfEntry.get(shown.entry);
    if (!row.row) {
      const { header } = row;
      const { element, words } = this;
      const thumbnail = element("td", { class: "list-thumbnail" });
      row.row = element("tr", {}, thumbnail,
        element("td", {}, element("button", { type: "button", class: "open", text: row.entry.shownName, onclick: () => this.open(row.entry) })),
        element("td", { class: "number", text: String(header.score) }),
        element("td", { class: "number", text: header.slowText }),
        element("td", { text: header.spellName ?? words.none }),
        element("td", { class: "number", text: `${header.width} × ${header.height}` }),
        element("td", { class: "number" }));
      this.entryOfCell.set(thumbnail, row.entry);
      this.cellsSeen.observe(thumbnail);
    }
    const shots = row.row.lastChild;
    shots.hidden = !best;
    shots.textContent = best ? String(shown.shots) : "";
    return row.row;
  }

  drawThumbnail(entry, cell) {
    const source = entry.thumbnail?.querySelector("canvas");
    if (!source || cell.firstChild) return;
    const scale = Math.min(1, 64 / source.width, 48 / source.height);
    const small = this.element("canvas", { width: String(Math.max(1, Math.round(source.width * scale))),
                                           height: String(Math.max(1, Math.round(source.height * scale))) });
    small.getContext("2d").drawImage(source, 0, 0, small.width, small.height);
    cell.append(small);
  }
}
