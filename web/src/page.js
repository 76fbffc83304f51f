// The page: best shots opened from disk, shown in a gallery and one by one,
// saved as PNG. Everything happens here; no byte leaves the machine.
import { decodeBestShot, toPng, simd } from "./ifquill.js";
import { Zip, ZipPassThrough } from "fflate";
import { wordsFor } from "./page_words.js";
import { ScoreList, byPath } from "./score_list.js";
import { readableName } from "./readable_name.js";
import { readShot, thumbnailOf } from "./thumbnail.js";
import { WorkerPool } from "./worker_pool.js";

const words = wordsFor(navigator.languages ?? [navigator.language]);
document.documentElement.lang = words.lang;
document.documentElement.dataset.wasm = simd ? "simd" : "plain";
document.title = words.title;

const element = (tag, attributes = {}, ...children) => {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === "text") node.textContent = value;
    else if (name.startsWith("on")) node.addEventListener(name.slice(2), value);
    else node.setAttribute(name, value);
  }
  node.append(...children);
  return node;
};

// ---- layout

const fileInput = element("input", { type: "file", multiple: "", id: "open-files", class: "hidden-input" });
const folderInput = element("input", { type: "file", multiple: "", webkitdirectory: "", id: "open-folder",
                                       class: "hidden-input" });
const saveAllButton = element("button", { type: "button", id: "save-all", disabled: "", text: words.saveAll });
const status = element("p", { id: "status", role: "status", "aria-live": "polite", text: words.empty });
const gallery = element("ul", { id: "gallery", "aria-label": words.gallery });
const scoreList = new ScoreList({ words, element, open: (entry) => show(entries.indexOf(entry)),
                                  arrange: arrangeGallery, save: download });
const galleryButton = element("button", { type: "button", id: "view-gallery", "aria-pressed": "true",
                                          text: words.galleryView, onclick: () => showList(false) });
const listButton = element("button", { type: "button", id: "view-list", "aria-pressed": "false",
                                       text: words.listView, onclick: () => showList(true) });
const gallerySection = element("section", { id: "gallery-view" },
  element("div", { class: "toolbar" },
    element("label", { for: "open-files", class: "button primary", tabindex: "0", role: "button",
                       id: "open-files-button" }, words.openFiles),
    fileInput,
    element("label", { for: "open-folder", class: "button", tabindex: "0", role: "button",
                       id: "open-folder-button" }, words.openFolder),
    folderInput,
    saveAllButton,
    element("span", { class: "group", role: "group", "aria-label": words.views }, galleryButton, listButton),
    status),
  element("p", { class: "hint", text: words.dropHint }),
  gallery,
  scoreList.section);

function showList(list) {
  galleryButton.setAttribute("aria-pressed", String(!list));
  listButton.setAttribute("aria-pressed", String(list));
  gallery.hidden = list;
  scoreList.show(list);
}

// The gallery in the list's order and with its filter; null: in its own.
function arrangeGallery(order) {
  const shown = order ?? entries;
  gallery.append(...shown.map((entry) => entry.item));
  const visible = new Set(shown);
  for (const entry of entries) entry.item.hidden = !visible.has(entry);
}

const canvas = element("canvas", { id: "picture", width: "1", height: "1" });
const pictureFrame = element("div", { id: "picture-frame", class: "fit", tabindex: "0",
                                      "aria-label": words.picture }, canvas);
const info = element("dl", { id: "info" });
const warning = element("p", { id: "warning", role: "alert", hidden: "" });
const viewTitle = element("h2", { id: "shot-title", tabindex: "-1" });
const fitButton = element("button", { type: "button", id: "view-fit", "aria-pressed": "true", text: words.fit });
const actualButton = element("button", { type: "button", id: "view-actual", "aria-pressed": "false",
                                         text: words.actualSize });
const previousButton = element("button", { type: "button", id: "previous", text: words.previous,
                                           "aria-keyshortcuts": "ArrowLeft" });
const nextButton = element("button", { type: "button", id: "next", text: words.next,
                                       "aria-keyshortcuts": "ArrowRight" });
const backButton = element("button", { type: "button", id: "back", text: words.back,
                                       "aria-keyshortcuts": "Escape" });
const saveButton = element("button", { type: "button", id: "save", class: "primary", text: words.save });
const shotSection = element("section", { id: "shot-view", hidden: "", "aria-labelledby": "shot-title" },
  element("div", { class: "toolbar" }, backButton, previousButton, nextButton,
    element("span", { class: "group", role: "group", "aria-label": words.view }, fitButton, actualButton),
    saveButton),
  viewTitle,
  element("div", { class: "shot" }, pictureFrame, element("aside", {}, info, warning)));

const dropOverlay = element("div", { id: "drop-overlay", hidden: "", text: words.dropHere });
document.body.append(
  element("header", {},
    element("h1", {}, element("span", { class: "logo", "aria-hidden": "true" }), words.title),
    element("p", { class: "privacy", text: words.privacy })),
  element("main", {}, gallerySection, shotSection),
  element("footer", {}, element("p", { text: `${words.footer} ${simd ? words.simdOn : words.simdOff}` })),
  dropOverlay);

// ---- the shots

// Each entry: { name, file, button, shot: { width, height, score } | null, problem, notShot }
const entries = [];
const pending = [];
let working = false;  // the page itself works through `pending`
let shown = -1;

function describe() {
  const shots = entries.filter((e) => e.shot).length;
  const others = entries.filter((e) => e.notShot).length;
  const failed = entries.filter((e) => e.problem && !e.notShot).length;
  const waiting = entries.length - shots - others - failed;
  status.textContent = entries.length === 0 ? words.empty : words.summary(shots, others, failed, waiting);
  saveAllButton.disabled = shots === 0;
}

// The converter's order: folder by folder, names by their code points.
const byName = (a, b) => byPath(a.name, b.name);

// Each entry starts as a copy of this one: a copy is made in a fraction of
// the time the elements take to build.
const newItem = element("li", {},
  element("button", { type: "button", class: "entry" },
    element("div", { class: "thumbnail loading", "aria-hidden": "true" }),
    element("span", { class: "name" }),
    element("span", { class: "score", text: words.reading })));

function newEntry(name, file) {
  const item = newItem.cloneNode(true);
  const button = item.firstChild;
  const [thumbnail, label, caption] = button.children;
  button.dataset.name = name;
  const shownName = readableName(name);
  label.textContent = shownName;
  const entry = { name, shownName, file, shot: null, problem: null, notShot: false, item, button, thumbnail, caption };
  button.addEventListener("click", () => show(entries.indexOf(entry)));
  return entry;
}

function addFiles(found) {
  const known = new Set(entries.map((e) => e.name));
  const added = [];
  for (const { name, file } of found) {
    if (known.has(name)) continue;
    known.add(name);
    added.push(newEntry(name, file));
  }
  added.sort(byName);
  const merged = [];
  for (let a = 0, e = 0; a < added.length || e < entries.length;) {
    merged.push(a < added.length && (e === entries.length || byName(added[a], entries[e]) < 0) ? added[a++] : entries[e++]);
  }
  entries.splice(0, entries.length, ...merged);
  attachEntries();
  pending.push(...added);
  pending.sort(byName);
  scoreList.add(added);
  describe();
  // The workers are handed their first files in a task of their own.
  yieldToPage().then(fill);
}

// Entries reach the gallery a hundred a frame, the first first: the style
// and layout of a thousand at once held the page for 50 to 80 ms.
const kEntriesAFrame = 100;
let attaching = false;

function attachEntries() {
  let budget = kEntriesAFrame;
  let previous = null;
  for (const entry of entries) {
    if (!entry.item.isConnected) {
      if (budget-- === 0) break;
      if (previous) previous.after(entry.item);
      else gallery.prepend(entry.item);
    }
    previous = entry.item;
  }
  if (budget < 0 && !attaching) {
    attaching = true;
    requestAnimationFrame(() => {
      attaching = false;
      attachEntries();
    });
  }
}

// Lets the page draw and take input between shots, without the 4 ms that
// nested timers cost.
const yieldToPage = () => new Promise((resolve) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => resolve();
  channel.port2.postMessage(null);
});

// The gallery's workers, one per core, each with a core of its own; they
// start from the page's own script, so they need nothing but this file.
// Where none starts, the page makes the thumbnails itself.
function startWorkers() {
  const script = document.querySelector("script[type=module]")?.textContent;
  if (typeof Worker !== "function" || !script) return null;
  // A page opened from disk cannot start a module worker from a Blob URL, but
  // a classic one: the bundle, which imports and exports nothing, runs in an
  // async function as it would run as a module. A failure is thrown anew so
  // that the worker reports it.
  const source = `(async () => {"use strict";\n${script}\n})().catch((error) => setTimeout(() => { throw error; }));`;
  const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  const count = Math.min(16, Math.max(1, navigator.hardwareConcurrency || 1));
  // Each worker reads its next file while it decodes one.
  return new WorkerPool(url, count, 2, {
    take: () => pending.shift(),
    message: (entry) => entry.file,
    started: (ready) => { document.documentElement.dataset.workers = String(ready); },
    done: (entry, answer) => {
      place(entry, answer);
      settle();
    },
    lost: (lost) => pending.unshift(...lost),
    gone: () => {
      workers = null;
      document.documentElement.dataset.workers = "0";
      fill();
    },
  });
}

let workers = startWorkers();
if (!workers) document.documentElement.dataset.workers = "0";

function fill() {
  if (workers) workers.feed();
  else if (!working) workOnPage();
  settle();
}

async function workOnPage() {
  working = true;
  let since = performance.now();
  while (pending.length) {
    const entry = pending.shift();
    place(entry, await thumbnailOf(readShot(entry.file)));
    if (performance.now() - since > 30) {
      describe();
      await yieldToPage();
      since = performance.now();
    }
  }
  working = false;
  settle();
}

// The count is brought up to date once a frame, and at the end.
let describing = false;

function settle() {
  if (pending.length === 0 && !working && !workers?.working) {
    describe();
    document.body.dataset.ready = String(entries.length);
  } else if (!describing) {
    describing = true;
    requestAnimationFrame(() => {
      describing = false;
      describe();
    });
  }
}

function place(entry, { shot, thumbnail, notShot, problem, header }) {
  entry.shot = shot ?? null;
  entry.notShot = Boolean(notShot);
  entry.problem = notShot ? words.notShot : problem ?? null;
  entry.button.classList.toggle("not-shot", !entry.shot);
  entry.caption.textContent = entry.shot ? words.scoreLine(entry.shot.score) : entry.problem;
  if (entry.shot && !entry.shot.complete) entry.caption.append(element("span", { class: "damaged", text: words.damaged }));
  entry.thumbnail.classList.remove("loading");
  if (entry.shot && thumbnail instanceof HTMLCanvasElement) {
    entry.thumbnail.replaceChildren(thumbnail);
  } else if (entry.shot) {  // a worker's
    const canvas = element("canvas", { width: String(thumbnail.width), height: String(thumbnail.height) });
    canvas.getContext("bitmaprenderer").transferFromImageBitmap(thumbnail);
    entry.thumbnail.replaceChildren(canvas);
  } else {
    entry.thumbnail.replaceChildren(element("span", { class: "no-picture", text: "?" }));
  }
  scoreList.placed(entry, header ?? null);
}

// ---- one shot at a time

let viewToken = 0;

async function show(index) {
  if (index < 0 || index >= entries.length) return;
  const token = ++viewToken;
  const entry = entries[index];
  shown = index;
  gallerySection.hidden = true;
  shotSection.hidden = false;
  viewTitle.textContent = entry.shownName;
  previousButton.disabled = index === 0;
  nextButton.disabled = index === entries.length - 1;
  warning.hidden = true;
  info.replaceChildren();
  let shot = null;
  let problem = entry.problem;
  try {
    const read = await readShot(entry.file);
    if (token !== viewToken) return;
    if (read.notShot) problem = words.notShot;
    else shot = decodeBestShot(read.bytes);
  } catch (error) {
    problem = error.message;
  }
  const rows = [[words.file, entry.shownName]];
  if (shot) {
    canvas.width = shot.width;
    canvas.height = shot.height;
    canvas.getContext("2d").putImageData(new ImageData(shot.rgba, shot.width, shot.height), 0, 0);
    canvas.hidden = false;
    // Fitted, a picture smaller than the window is enlarged with its pixels kept sharp.
    pictureFrame.classList.toggle("enlarged", shot.width < pictureFrame.clientWidth &&
                                              shot.height < pictureFrame.clientHeight);
    rows.push([words.score, String(shot.score)],
              // As the plug-in's text has it, whatever the number.
              [words.slow, shot.text.split("\n")[1].replace(/^Slow: /, "")],
              [words.spellName, shot.spellName ?? words.none],
              [words.size, words.pixels(shot.width, shot.height)]);
    if (!shot.complete) {
      warning.textContent = `${words.warning}: ${shot.missing}`;
      warning.hidden = false;
    }
  } else {
    canvas.width = 1;
    canvas.height = 1;
    canvas.hidden = true;
    warning.textContent = problem;
    warning.hidden = false;
  }
  saveButton.disabled = !shot;
  for (const [term, value] of rows) info.append(element("dt", { text: term }), element("dd", { text: value }));
  viewTitle.focus();
  document.body.dataset.shown = entry.name;
}

function backToGallery() {
  viewToken++;
  shotSection.hidden = true;
  gallerySection.hidden = false;
  const entry = entries[shown];
  shown = -1;
  delete document.body.dataset.shown;
  entry?.button.focus();
}

function setFit(fit) {
  pictureFrame.classList.toggle("fit", fit);
  fitButton.setAttribute("aria-pressed", String(fit));
  actualButton.setAttribute("aria-pressed", String(!fit));
}

fitButton.addEventListener("click", () => setFit(true));
actualButton.addEventListener("click", () => setFit(false));
previousButton.addEventListener("click", () => show(shown - 1));
nextButton.addEventListener("click", () => show(shown + 1));
backButton.addEventListener("click", backToGallery);

document.addEventListener("keydown", (event) => {
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  // The labels that open the pickers answer Enter and Space, as buttons do.
  if ((event.key === "Enter" || event.key === " ") && event.target?.matches?.("label.button")) {
    event.preventDefault();
    event.target.click();
    return;
  }
  if (shown < 0) return;
  if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
    // At 1:1 a focused picture scrolls with the arrows instead.
    if (document.activeElement === pictureFrame && !pictureFrame.classList.contains("fit")) return;
    show(shown + (event.key === "ArrowLeft" ? -1 : 1));
  } else if (event.key === "Escape") backToGallery();
  else return;
  event.preventDefault();
});

// ---- saving

// NAME.dat becomes NAME.png, as the converter names it; a folder's shots
// keep their folders in the zip.
function pngName(name) {
  const slash = name.lastIndexOf("/");
  const base = name.slice(slash + 1);
  const dot = base.lastIndexOf(".");
  const stem = dot > 0 ? base.slice(0, dot) : base;
  return `${name.slice(0, slash + 1)}${stem}.png`;
}

function download(blob, name) {
  const link = element("a", { href: URL.createObjectURL(blob), download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

saveButton.addEventListener("click", async () => {
  const entry = entries[shown];
  if (!entry) return;
  const png = toPng(new Uint8Array(await entry.file.arrayBuffer()));
  download(new Blob([png], { type: "image/png" }), pngName(entry.name).split("/").pop());
});

saveAllButton.addEventListener("click", async () => {
  saveAllButton.disabled = true;
  const parts = [];
  const zip = new Zip((error, data) => {
    if (error) throw error;
    parts.push(data);
  });
  // Two shots bound for one name are both left out, as the converter refuses both.
  const named = new Map();
  for (const entry of entries.filter((e) => e.shot)) {
    const name = pngName(entry.name);
    named.set(name, named.has(name) ? null : entry);
  }
  let count = 0;
  for (const [name, entry] of named) {
    if (!entry) continue;
    status.textContent = words.zipping(++count, named.size);
    const png = toPng(new Uint8Array(await entry.file.arrayBuffer()));
    const file = new ZipPassThrough(name);  // PNG is deflated already
    file.mtime = entry.file.lastModified || Date.now();
    zip.add(file);
    file.push(png, true);
    await yieldToPage();
  }
  zip.end();
  download(new Blob(parts, { type: "application/zip" }), words.zipName);
  describe();
});

// ---- opening

fileInput.addEventListener("change", () => {
  addFiles([...fileInput.files].map((file) => ({ name: file.name, file })));
  fileInput.value = "";
});
folderInput.addEventListener("change", () => {
  addFiles([...folderInput.files].map((file) => ({ name: file.webkitRelativePath || file.name, file })));
  folderInput.value = "";
});

// A dropped folder is searched through; its files are named by their path
// below the folder's parent. Chromium gives a page opened from disk its
// folders only as handles; other browsers as entries.
async function filesBelowHandle(handle, path, found) {
  if (handle.kind === "file") {
    found.push({ name: path, file: await handle.getFile() });
  } else {
    for await (const child of handle.values()) await filesBelowHandle(child, `${path}/${child.name}`, found);
  }
}

async function filesBelowEntry(entry, found) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    found.push({ name: entry.fullPath.replace(/^\//, ""), file });
  } else if (entry.isDirectory) {
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) await filesBelowEntry(child, found);
    }
  }
}

async function filesDropped(item) {
  const found = [];
  try {
    const handle = await item.handle;
    if (handle) {
      await filesBelowHandle(handle, handle.name, found);
      return found;
    }
  } catch {
    // Not given as a handle here: the entry, then the file.
  }
  try {
    if (item.entry) {
      await filesBelowEntry(item.entry, found);
      return found;
    }
  } catch {
    // Nor as an entry.
  }
  return item.file ? [{ name: item.file.name, file: item.file }] : [];
}

let dragDepth = 0;
document.addEventListener("dragenter", (event) => {
  if (!event.dataTransfer?.types?.includes("Files")) return;
  event.preventDefault();
  dragDepth++;
  dropOverlay.hidden = false;
});
document.addEventListener("dragleave", () => {
  if (--dragDepth <= 0) {
    dragDepth = 0;
    dropOverlay.hidden = true;
  }
});
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
});
document.addEventListener("drop", async (event) => {
  event.preventDefault();
  dragDepth = 0;
  dropOverlay.hidden = true;
  const items = [...(event.dataTransfer?.items ?? [])].filter((item) => item.kind === "file");
  // Everything must be asked for before the first await: the drop's data
  // goes then.
  const dropped = items.map((item) => ({
    handle: item.getAsFileSystemHandle?.() ?? null,
    entry: item.webkitGetAsEntry?.() ?? null,
    file: item.getAsFile(),
  }));
  const found = [];
  for (const item of dropped) found.push(...(await filesDropped(item)));
  addFiles(found);
});
