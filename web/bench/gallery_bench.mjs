// The page in Chromium given a folder of shots through its file input, in
// five ways side by side, with and without WebAssembly SIMD, rounds in turn:
//   pool        the page's workers, one per core
//   pool, list  the same with the List shown while the files load
//   one worker  the same page told the machine has one core
//   page alone  the same page where no worker can start: the page itself
//               makes every thumbnail
//   PNG pool    the same page and pool given the same pictures as PNG files,
//               each made by the browser's own createImageBitmap
// For each: the time from the files' arrival to the first thumbnail and to
// the whole gallery; the peak memory of the page and its workers together,
// each context's read through its own DevTools session: the JavaScript heap
// and the buffers (ArrayBuffers' and external strings' storage), sampled
// every 50 ms, and every WebAssembly memory, which DevTools' heap usage
// leaves out (each context keeps its own in self.wasmMemories as it makes
// them); besides, the private memory of the browser's renderer processes,
// where the thumbnails' bitmaps live too; and the page's long tasks (a
// PerformanceObserver's): the file input's own task, in which the page's
// handler runs, and the longest after it. Figures are medians of the rounds.
//   node gallery_bench.mjs PAGE.html PNG_PAGE.html SHOT_FOLDER PNG_FOLDER [--rounds N]
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { launchChromium } from "../tests/chromium.mjs";

const [pagePath, pngPagePath, shotFolder, pngFolder, ...options] = process.argv.slice(2);
const rounds = options[0] === "--rounds" ? Number(options[1]) : 3;
const filesIn = (folder) => readdirSync(folder).sort().map((name) => join(folder, name));
const shots = filesIn(shotFolder);
const pngs = filesIn(pngFolder);

const ways = [
  { name: "pool", page: pagePath, files: shots },
  { name: "pool, list", page: pagePath, files: shots, list: true },
  { name: "one worker", page: pagePath, files: shots, cores: 1 },
  { name: "page alone", page: pagePath, files: shots, noWorkers: true },
  { name: "PNG pool", page: pngPagePath, files: pngs },
];

const sum = (values) => values.reduce((total, value) => total + value, 0);

// Run first in the page and in each worker: every WebAssembly memory made
// there is kept in self.wasmMemories, to be measured. The workers' script is
// a Blob of JavaScript, which starts with this too.
function trackWasmMemories(track) {
  self.wasmMemories = [];
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = async (...rest) => {
    const made = await instantiate(...rest);
    for (const value of Object.values((made.instance ?? made).exports)) {
      if (value instanceof WebAssembly.Memory) self.wasmMemories.push(value);
    }
    return made;
  };
  if (typeof document === "undefined") return;
  const PageBlob = self.Blob;
  self.Blob = class extends PageBlob {
    constructor(parts, options) {
      super(options?.type === "text/javascript" ? [`(${track})();\n`, ...parts] : parts, options);
    }
  };
}

// { heap, buffers } of all the contexts together, in bytes; a context that
// has gone counts nothing.
async function heapOf(sessions) {
  const each = await Promise.all(sessions.map((session) =>
    session.send("Runtime.getHeapUsage").catch(() => ({ usedSize: 0, backingStorageSize: 0 }))));
  return { heap: sum(each.map((m) => m.usedSize)), buffers: sum(each.map((m) => m.backingStorageSize)) };
}

// The WebAssembly memories' bytes, all the contexts' together. A memory
// never shrinks, so its peak is its last size.
async function wasmOf(sessions) {
  return sum(await Promise.all(sessions.map((session) =>
    session.send("Runtime.evaluate", {
      expression: "self.wasmMemories.reduce((sum, memory) => sum + memory.buffer.byteLength, 0)",
      returnByValue: true,
    }).then(({ result }) => result.value, () => 0))));
}

// The private memory (resident and swapped) of the browser's renderer
// processes, which hold the pages, their workers and their canvases.
function rendererMemory(browser) {
  const renderers = [];
  const walk = (pid) => {
    let children = "";
    try {
      children = readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8");
    } catch {
      return;
    }
    for (const child of children.split(" ").filter(Boolean)) {
      try {
        if (readFileSync(`/proc/${child}/cmdline`, "utf8").includes("--type=renderer")) renderers.push(child);
      } catch {}
      walk(child);
    }
  };
  walk(browser.process().pid);
  return sum(renderers.map((pid) => {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kB = (field) => Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0);
      return 1024 * (kB("Private_Clean") + kB("Private_Dirty") + kB("Swap"));
    } catch {
      return 0;
    }
  }));
}

async function measure(browser, way) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 860 });
  await page.evaluateOnNewDocument((track) => (0, eval)(`(${track})(${track})`), trackWasmMemories.toString());
  if (way.noWorkers) {
    await page.evaluateOnNewDocument(() => Object.defineProperty(window, "Worker", { value: undefined }));
  } else if (way.cores) {
    await page.evaluateOnNewDocument((cores) => Object.defineProperty(navigator, "hardwareConcurrency", { get: () => cores }),
                                     way.cores);
  }
  await page.goto(pathToFileURL(way.page).href);
  await page.waitForFunction((none) => document.documentElement.dataset.workers ===
                                       (none ? "0" : String(Math.min(16, Math.max(1, navigator.hardwareConcurrency)))),
                             {}, Boolean(way.noWorkers));
  if (way.list) await page.click("#view-list");
  const wasm = await page.$eval("html", (html) => html.dataset.wasm);
  const workers = Number(await page.$eval("html", (html) => html.dataset.workers));
  await page.evaluate(() => {
    const times = (window.galleryTimes = { longTasks: [] });
    new PerformanceObserver((list) => {
      for (const task of list.getEntries()) times.longTasks.push({ start: task.startTime, duration: task.duration });
    }).observe({ type: "longtask" });
    // Before the page's own handler: listeners on the way down come first.
    document.addEventListener("change", () => { times.start = performance.now(); }, true);
    document.addEventListener("change", () => { times.handled = performance.now(); });
    new MutationObserver(() => {
      if (times.first === undefined && document.querySelector("#gallery .thumbnail canvas")) times.first = performance.now();
      if (document.body.dataset.ready) times.all = performance.now();
    }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-ready"] });
  });
  const sessions = [await page.createCDPSession(), ...page.workers().map((worker) => worker.client)];
  await Promise.all(sessions.map((s) => s.send("HeapProfiler.collectGarbage")));
  const total = ({ heap, buffers }) => heap + buffers;
  const before = await heapOf(sessions);
  const wasmBefore = await wasmOf(sessions);
  const renderersBefore = rendererMemory(browser);
  let peak = before;
  let renderersPeak = renderersBefore;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      const now = await heapOf(sessions);
      if (total(now) > total(peak)) peak = now;
      renderersPeak = Math.max(renderersPeak, rendererMemory(browser));
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  })();
  await (await page.$("#open-files")).uploadFile(...way.files);
  await page.waitForFunction((n) => document.body.dataset.ready === String(n), { timeout: 600_000, polling: 100 },
                             way.files.length);
  sampling = false;
  await sampler;
  const wasmPeak = await wasmOf(sessions);
  const times = await page.evaluate(() => window.galleryTimes);
  const thumbnails = await page.$$eval("#gallery .thumbnail canvas", (c) => c.length);
  await page.close();
  if (thumbnails !== way.files.length) throw new Error(`${way.name}: ${thumbnails} thumbnails of ${way.files.length}`);
  const input = times.longTasks.find((t) => t.start <= times.start && times.start < t.start + t.duration);
  const later = times.longTasks.filter((t) => t !== input && t.start + t.duration > times.start && t.start < times.all);
  return {
    wasm, workers,
    first: times.first - times.start,
    all: times.all - times.start,
    handler: times.handled - times.start,
    inputTask: input?.duration ?? 0,
    longest: Math.max(0, ...later.map((t) => t.duration)),
    longTasks: later.length,
    before: total(before) + wasmBefore, peak: total(peak) + wasmPeak, peakHeap: peak.heap, peakBuffers: peak.buffers,
    peakWasm: wasmPeak, wasmBefore, renderersBefore, renderersPeak,
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const builds = [{ simd: true }, { simd: false }];
for (const build of builds) build.browser = await launchChromium({ simd: build.simd });
const results = new Map();  // "build way" -> [measurements]
for (let round = 0; round < rounds; ++round) {
  for (const build of builds) {
    for (const way of ways) {
      const key = `${build.simd} ${way.name}`;
      if (!results.has(key)) results.set(key, []);
      const measured = await measure(build.browser, way);
      results.get(key).push(measured);
      console.error(`round ${round + 1}, ${build.simd ? "SIMD" : "plain"}, ${way.name}: ${measured.all.toFixed(0)} ms`);
    }
  }
}
for (const build of builds) await build.browser.close();

const ms = (value) => `${value.toFixed(0)} ms`;
const mb = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;
for (const build of builds) {
  const of = (way) => results.get(`${build.simd} ${way}`);
  const figure = (way, name) => median(of(way).map((m) => m[name]));
  const [{ wasm, workers }] = of("pool");
  console.log(`Chromium, ${shots.length} shots, core ${wasm}, ${workers} workers in the pool; medians of ${rounds} rounds`);
  console.log(`  ${"".padEnd(11)} ${"first".padStart(8)} ${"whole gallery".padStart(22)} ${"peak memory".padStart(12)}` +
              ` ${"input task".padStart(11)} ${"handler".padStart(8)} ${"longest after".padStart(14)} ${"long tasks".padStart(11)}`);
  for (const { name } of ways) {
    const all = figure(name, "all");
    console.log(`  ${name.padEnd(11)} ${ms(figure(name, "first")).padStart(8)} ` +
                `${`${ms(all)} (${(all / shots.length).toFixed(2)} ms a shot)`.padStart(22)} ` +
                `${mb(figure(name, "peak")).padStart(12)} ${ms(figure(name, "inputTask")).padStart(11)} ` +
                `${ms(figure(name, "handler")).padStart(8)} ${ms(figure(name, "longest")).padStart(14)} ` +
                `${String(figure(name, "longTasks")).padStart(11)}`);
  }
  // Ratios are the medians of each round's own ratio.
  const ratio = (slower, faster) =>
    median(of(slower).map((m, round) => m.all / of(faster)[round].all)).toFixed(2);
  console.log(`  whole gallery, pool against: page alone ${ratio("page alone", "pool")}x faster, ` +
              `one worker ${ratio("one worker", "pool")}x, PNG pool ${ratio("PNG pool", "pool")}x`);
  console.log("  peak memory of the page and its workers together, each part at the peak of their sum" +
              " (before the files); renderer processes' private memory at its own peak (before the files):");
  for (const { name } of ways) {
    console.log(`  ${name.padEnd(11)} ${mb(figure(name, "peak"))} (${mb(figure(name, "before"))}): ` +
                `heap ${mb(figure(name, "peakHeap"))}, buffers ${mb(figure(name, "peakBuffers"))}, ` +
                `WebAssembly ${mb(figure(name, "peakWasm"))} (${mb(figure(name, "wasmBefore"))}); ` +
                `renderers ${mb(figure(name, "renderersPeak"))} (${mb(figure(name, "renderersBefore"))})`);
  }
  const memoryRatio = (way) => median(of(way).map((m, round) => m.peak / of("pool")[round].peak)).toFixed(2);
  console.log(`  peak memory, PNG pool against pool: ${memoryRatio("PNG pool")}x`);
}
