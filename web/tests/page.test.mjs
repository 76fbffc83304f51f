// The page in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core. It is opened from disk and given real files, through the
// file input and by dropping a folder; the canvas, the information, the
// keyboard and the saved files are checked against the reference decoder
// and the converter, and any network request fails the test.
//   IFQUILL_WEB_SIMD=off starts Chromium without WebAssembly SIMD, so the
//   page must fall back to the plain build.
//   IFQUILL_WEB_WORKERS=off gives the page no Worker, so it must make the
//   gallery itself, the same gallery.
//   CHROMIUM names the browser (else chromium on PATH); IFQUILL_WEB_BUILD,
//   IFQUILL_WEB_FIXTURES, IFQUILL_CONVERT as for module.test.mjs;
//   IFQUILL_WEB_OUTPUT takes the screenshots and downloads.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launchChromium } from "./chromium.mjs";
import { unzipSync } from "fflate";
import { pngContent } from "./png_chunks.mjs";
import { spellNameTable, tableDigest } from "./spell_name_table.mjs";
import { thumbnailBox } from "../src/thumbnail_box.js";

const root = resolve(new URL(".", import.meta.url).pathname, "../..");
const build = resolve(process.env.IFQUILL_WEB_BUILD ?? join(root, "build/web"));
const fixtures = resolve(process.env.IFQUILL_WEB_FIXTURES ?? join(root, "build/web-test/fixtures"));
const converter = resolve(process.env.IFQUILL_CONVERT ?? join(root, "build/native/bin/ifquill-convert"));
const simdOff = process.env.IFQUILL_WEB_SIMD === "off";
const workersOff = process.env.IFQUILL_WEB_WORKERS === "off";
const output = resolve(process.env.IFQUILL_WEB_OUTPUT ??
                       join(root, "build/web-test", `page-simd-${simdOff ? "off" : "on"}${workersOff ? "-no-workers" : ""}`));
const manifest = JSON.parse(readFileSync(join(fixtures, "manifest.json"), "utf8"));
const pageUrl = pathToFileURL(join(build, "ifquill.html")).href;

// What the converter writes and warns for the fixtures.
const converted = mkdtempSync(join(tmpdir(), "ifquill-converted-"));
const conversion = spawnSync(converter, ["-o", converted, ...manifest.pictures.map((c) => join(fixtures, `${c.name}.dat`))],
                             { encoding: "utf8" });
assert.equal(conversion.status, 0, conversion.stderr);
const converterWarnings = new Map(
  [...conversion.stderr.matchAll(/^.*\/([^/]+)\.dat: warning: (.*)$/gm)].map((m) => [m[1], m[2]]));

let browser;
const requests = [];

async function openPage(options = {}) {
  const page = await browser.newPage();
  page.on("request", (request) => requests.push(request.url()));
  page.on("pageerror", (error) => requests.push(`page error: ${error.message}`));
  if (workersOff) await page.evaluateOnNewDocument(() => Object.defineProperty(window, "Worker", { value: undefined }));
  if (options.worker) {
    // Workers that run the given script in place of the page's.
    await page.evaluateOnNewDocument((script) => {
      const PageWorker = window.Worker;
      window.Worker = class extends PageWorker {
        constructor() {
          super(URL.createObjectURL(new Blob([script], { type: "text/javascript" })));
        }
      };
    }, options.worker);
  }
  if (options.languages) {
    await page.evaluateOnNewDocument((languages) => {
      Object.defineProperty(navigator, "languages", { get: () => languages });
      Object.defineProperty(navigator, "language", { get: () => languages[0] });
    }, options.languages);
  }
  await page.setViewport({ width: 1280, height: 860 });
  await page.goto(options.url ?? pageUrl);
  return page;
}

// The gallery's workers: one per core, at most 16; none where there is no Worker.
const expectedWorkers = (page) => page.evaluate((off) => (off ? 0 : Math.min(16, Math.max(1, navigator.hardwareConcurrency))),
                                                workersOff);

// Waits until every file given has been read and its thumbnail made.
async function waitForGallery(page, count) {
  await page.waitForFunction((n) => document.body.dataset.ready === String(n) &&
                                    document.querySelectorAll("#gallery li").length === n, {}, count);
}

const galleryNames = (page) => page.$$eval("#gallery button", (buttons) => buttons.map((b) => b.dataset.name));

before(async () => {
  mkdirSync(output, { recursive: true });
  browser = await launchChromium({ simd: !simdOff });
});

after(async () => {
  await browser?.close();
});

test(`the page runs the core ${simdOff ? "without SIMD, by its fallback" : "with WebAssembly SIMD"}, ` +
     `${workersOff ? "alone, where it has no workers" : "in a worker for each core"}`, async () => {
  const page = await openPage();
  assert.equal(await page.$eval("html", (html) => html.dataset.wasm), simdOff ? "plain" : "simd");
  const workers = await expectedWorkers(page);
  await page.waitForFunction((n) => document.documentElement.dataset.workers === String(n), {}, workers);
  assert.equal(page.workers().length, workers);
  assert.match(await page.$eval(".privacy", (p) => p.textContent), /stay on this computer/);
  await page.close();
});

test("files given to the file input make a gallery in name order, shots and others alike", async (t) => {
  const page = await openPage();
  const all = [...manifest.pictures.map((c) => c.name), ...manifest.refusals.map((c) => c.name)];
  // Given in an order of their own: the gallery sorts them.
  const input = await page.$("#open-files");
  await input.uploadFile(...[...all].reverse().map((name) => join(fixtures, `${name}.dat`)));
  await waitForGallery(page, all.length);
  const names = all.map((name) => `${name}.dat`).sort();
  assert.deepEqual(await galleryNames(page), names);

  await t.test("each entry is a button named by its file, with its score or why it is no shot", async () => {
    const snapshot = await page.accessibility.snapshot({ interestingOnly: true });
    const buttons = [];
    const walk = (node) => {
      if (node.role === "button") buttons.push(node.name);
      node.children?.forEach(walk);
    };
    walk(snapshot);
    const notShot = { "wrong-magic": "not a best shot", "unknown-kind": "not a best shot",
                      "zero-height": "not a best shot", "too-short": "too short: 103 bytes",
                      "zero-width": "the picture is 0 pixels wide" };
    for (const c of manifest.pictures) {
      assert.ok(buttons.some((name) => name.includes(`${c.name}.dat`) && name.includes(`Score ${c.score}`)),
                `a button for ${c.name}: ${buttons.join(" | ")}`);
    }
    for (const c of manifest.refusals) {
      assert.ok(buttons.some((name) => name.includes(`${c.name}.dat`) && name.includes(notShot[c.reason])),
                `a button for ${c.name}`);
    }
  });
  await page.screenshot({ path: join(output, "gallery.png"), fullPage: true });

  await t.test("each thumbnail is the shot at the size that fits the gallery's box, by the scaling rule", async () => {
    for (const c of manifest.scaled.filter((s) => s.options.maxWidth === thumbnailBox.maxWidth &&
                                                  s.options.maxHeight === thumbnailBox.maxHeight)) {
      const shown = await page.$eval(`#gallery button[data-name="${c.shot}.dat"] .thumbnail canvas`, (thumbnail) => {
        const copy = document.createElement("canvas");
        copy.width = thumbnail.width;
        copy.height = thumbnail.height;
        const context = copy.getContext("2d");
        context.drawImage(thumbnail, 0, 0);
        return { width: copy.width, height: copy.height,
                 pixels: [...context.getImageData(0, 0, copy.width, copy.height).data] };
      });
      assert.deepEqual([shown.width, shown.height], [c.width, c.height], c.name);
      const rgb = readFileSync(join(fixtures, `${c.name}.rgb`));
      for (let i = 0, o = 0; i < rgb.length; i += 3, o += 4) {
        const pixel = shown.pixels.slice(o, o + 4);
        if (pixel.join() !== [...rgb.subarray(i, i + 3), 255].join()) {
          assert.fail(`${c.name}: pixel ${i / 3} is ${pixel}, the reference ${[...rgb.subarray(i, i + 3)]}`);
        }
      }
    }
  });

  await t.test("a shot opens at 1:1 in a canvas of its size, with the reference pixels and its information", async () => {
    for (const c of manifest.pictures) {
      await page.click(`#gallery button[data-name="${c.name}.dat"]`);
      await page.waitForFunction((name) => document.body.dataset.shown === name, {}, `${c.name}.dat`);
      const shown = await page.evaluate(() => {
        const canvas = document.querySelector("#picture");
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        const info = {};
        const terms = [...document.querySelectorAll("#info dt")];
        terms.forEach((dt) => { info[dt.textContent] = dt.nextElementSibling.textContent; });
        const warning = document.querySelector("#warning");
        let pixels = "";
        for (let at = 0; at < data.length; at += 0x8000) pixels += String.fromCharCode(...data.subarray(at, at + 0x8000));
        return { width: canvas.width, height: canvas.height, pixels: btoa(pixels),
                 info, warning: warning.hidden ? null : warning.textContent };
      });
      assert.deepEqual([shown.width, shown.height], [c.width, c.height]);
      const bgr = readFileSync(join(fixtures, `${c.name}.bgr`));
      const pixels = Buffer.from(shown.pixels, "base64");
      for (let i = 0, o = 0; i < bgr.length; i += 3, o += 4) {
        if (pixels[o] !== bgr[i + 2] || pixels[o + 1] !== bgr[i + 1] || pixels[o + 2] !== bgr[i] || pixels[o + 3] !== 255) {
          assert.fail(`${c.name}: pixel ${i / 3} is ${[...pixels.subarray(o, o + 4)]}, the reference ${[bgr[i + 2], bgr[i + 1], bgr[i]]}`);
        }
      }
      assert.deepEqual(shown.info, {
        File: `${c.name}.dat`,
        Score: String(c.score),
        Slow: c.text.split("\n")[1].replace("Slow: ", ""),
        "Spell name": c.spellName ?? "(none)",
        Size: `${c.width} × ${c.height} pixels`,
      });
      const expectedWarning = converterWarnings.get(c.name);
      assert.equal(shown.warning, expectedWarning ? `warning: ${expectedWarning}` : null);
      if (c.name === "kind2-japanese-321x241") {
        assert.equal(shown.info["Spell name"], "星符「夢の空」");
        await page.screenshot({ path: join(output, "shot.png") });
        await page.click("#view-actual");
        await page.screenshot({ path: join(output, "shot-1to1.png") });
        await page.click("#view-fit");
      }
      if (c.name === "kind1-cut-40x30") await page.screenshot({ path: join(output, "damaged-shot.png") });
      await page.keyboard.press("Escape");
    }
    assert.equal(converterWarnings.size, manifest.pictures.filter((c) => c.supplied < c.pictureBytes).length);
  });

  await t.test("a file that is no shot opens to say so", async () => {
    await page.click('#gallery button[data-name="refused-note.dat"]');
    await page.waitForFunction(() => document.body.dataset.shown === "refused-note.dat");
    assert.equal(await page.$eval("#warning", (w) => w.textContent), "not a best shot");
    assert.equal(await page.$eval("#picture", (c) => c.hidden), true);
    await page.keyboard.press("Escape");
  });

  await t.test("the keyboard alone opens, moves through and leaves the shots", async () => {
    await page.focus("#gallery button");  // the first, by name
    await page.keyboard.press("Enter");
    await page.waitForFunction((name) => document.body.dataset.shown === name, {}, names[0]);
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction((name) => document.body.dataset.shown === name, {}, names[1]);
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction((name) => document.body.dataset.shown === name, {}, names[2]);
    await page.keyboard.press("ArrowLeft");
    await page.waitForFunction((name) => document.body.dataset.shown === name, {}, names[1]);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector("#gallery-view").hidden);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.name), names[1]);
    // Tab reaches the next entry; Space opens it, as it does any button.
    await page.keyboard.press("Tab");
    await page.keyboard.press("Space");
    await page.waitForFunction((name) => document.body.dataset.shown === name, {}, names[2]);
    await page.keyboard.press("Escape");
  });

  await t.test("Save as PNG and Save all as PNG give the converter's files", async () => {
    const downloads = join(output, "downloads");
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads, { recursive: true });
    const session = await browser.target().createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    const saved = async (name) => {
      const path = join(downloads, name);
      for (let i = 0; i < 200 && !existsSync(path); ++i) await new Promise((r) => setTimeout(r, 50));
      assert.ok(existsSync(path), `${name} was saved`);
      return readFileSync(path);
    };
    const same = (ours, name) => {
      const a = pngContent(ours);
      const b = pngContent(readFileSync(join(converted, name)));
      assert.deepEqual(a.chunks, b.chunks, name);
      assert.ok(a.scanlines.equals(b.scanlines), `${name}: the same pixels`);
    };

    await page.click('#gallery button[data-name="kind2-japanese-321x241.dat"]');
    await page.waitForFunction(() => document.body.dataset.shown === "kind2-japanese-321x241.dat");
    await page.click("#save");
    same(await saved("kind2-japanese-321x241.png"), "kind2-japanese-321x241.png");
    await page.keyboard.press("Escape");

    await page.click("#save-all");
    const zip = unzipSync(new Uint8Array(await saved("best-shots.zip")));
    assert.deepEqual(Object.keys(zip).sort(), manifest.pictures.map((c) => `${c.name}.png`).sort());
    for (const [name, png] of Object.entries(zip)) same(png, name);
  });
  await page.close();
});

test("a dropped or picked folder is searched through, and its shots are named by their path", async () => {
  const folder = mkdtempSync(join(tmpdir(), "ifquill-drop-"));
  const top = join(folder, "shots");
  mkdirSync(join(top, "old", "cut"), { recursive: true });
  cpSync(join(fixtures, "kind2-japanese-321x241.dat"), join(top, "b-japanese.dat"));
  cpSync(join(fixtures, "kind1-1x1.dat"), join(top, "a-tiny.dat"));
  // Taken by its content, whatever its name says.
  cpSync(join(fixtures, "kind1-mixed-64x48.dat"), join(top, "old", "renamed.bin"));
  cpSync(join(fixtures, "kind1-cut-40x30.dat"), join(top, "old", "cut", "cut.dat"));
  cpSync(join(fixtures, "refused-note.dat"), join(top, "old", "note.txt"));

  const page = await openPage();
  // A drag of files from outside the browser, as the desktop makes it.
  const session = await page.createCDPSession();
  await page.mouse.move(300, 300);
  for (const type of ["dragEnter", "dragOver", "drop"]) {
    await session.send("Input.dispatchDragEvent",
                       { type, x: 300, y: 300, data: { items: [], files: [top], dragOperationsMask: 1 } });
  }
  await waitForGallery(page, 5);
  assert.deepEqual(await galleryNames(page),
                   ["shots/a-tiny.dat", "shots/b-japanese.dat", "shots/old/cut/cut.dat", "shots/old/note.txt",
                    "shots/old/renamed.bin"]);
  const captions = await page.$$eval("#gallery .score", (spans) => spans.map((s) => s.textContent));
  assert.deepEqual(captions, ["Score 3001", "Score 5321", "Score 7040damaged", "not a best shot", "Score 1064"]);
  await page.close();

  // "Open a folder…" gives the same gallery.
  const picked = await openPage();
  await (await picked.$("#open-folder")).uploadFile(top);
  await waitForGallery(picked, 5);
  assert.deepEqual(await galleryNames(picked),
                   ["shots/a-tiny.dat", "shots/b-japanese.dat", "shots/old/cut/cut.dat", "shots/old/note.txt",
                    "shots/old/renamed.bin"]);
  await picked.close();
  rmSync(folder, { recursive: true, force: true });
});

const fallbacks = [
  ["fail as they start", "throw new Error('no start');"],
  ["fail on their first file", "postMessage('ready'); onmessage = () => { throw new Error('lost'); };"],
];
for (const [how, script] of fallbacks) {
  test(`where the workers ${how}, the page makes the same gallery itself`, { skip: workersOff && "no workers here" },
       async () => {
    const page = await openPage({ worker: script });
    const names = ["kind1-cut-40x30", "kind2-japanese-321x241", "refused-note", "refused-too-short"];
    await (await page.$("#open-files")).uploadFile(...names.map((name) => join(fixtures, `${name}.dat`)));
    await waitForGallery(page, names.length);
    assert.deepEqual(await galleryNames(page), names.map((name) => `${name}.dat`));
    const captions = await page.$$eval("#gallery .score", (spans) => spans.map((s) => s.textContent));
    assert.deepEqual(captions.slice(0, 3), ["Score 7040damaged", "Score 5321", "not a best shot"]);
    assert.match(captions[3], /^too short: 103 bytes/);
    assert.equal(await page.$$eval("#gallery .thumbnail canvas", (c) => c.length), 2);
    assert.equal(await page.$eval("html", (html) => html.dataset.workers), "0");
    await page.close();
  });
}

test("a 100 MB file of zeros beside a shot is read only as far as its first bytes, and the shot shows", async () => {
  const folder = mkdtempSync(join(tmpdir(), "ifquill-large-"));
  writeFileSync(join(folder, "zeros.dat"), "");
  truncateSync(join(folder, "zeros.dat"), 100_000_000);
  cpSync(join(fixtures, "kind1-mixed-64x48.dat"), join(folder, "shot.dat"));
  const page = await openPage();
  await page.waitForFunction((n) => document.documentElement.dataset.workers === String(n), {}, await expectedWorkers(page));
  // Whatever reads the files, in the page or its workers, reads them through Blob.
  const watchReads = () => {
    self.sizesRead = [];
    for (const name of ["arrayBuffer", "bytes", "stream", "text"]) {
      const read = Blob.prototype[name];
      if (read) Blob.prototype[name] = function (...rest) {
        self.sizesRead.push(this.size);
        return read.apply(this, rest);
      };
    }
  };
  const readers = [page, ...page.workers()];
  for (const reader of readers) await reader.evaluate(watchReads);
  await (await page.$("#open-folder")).uploadFile(folder);
  await waitForGallery(page, 2);
  const captions = await page.$$eval("#gallery .score", (spans) => spans.map((s) => s.textContent));
  assert.deepEqual(captions, ["Score 1064", "not a best shot"]);
  assert.equal(await page.$$eval("#gallery .thumbnail canvas", (c) => c.length), 1);
  const sizesRead = (await Promise.all(readers.map((reader) => reader.evaluate(() => self.sizesRead)))).flat();
  assert.ok(sizesRead.includes(readFileSync(join(folder, "shot.dat")).length), `the shot was read: ${sizesRead}`);
  assert.ok(Math.max(...sizesRead) < 1_000_000, `reads of ${sizesRead} bytes`);
  await page.close();
  rmSync(folder, { recursive: true, force: true });
});

test("the page is in Japanese when the browser asks for Japanese", async () => {
  const page = await openPage({ languages: ["ja-JP", "ja", "en"] });
  assert.equal(await page.$eval("html", (html) => html.lang), "ja");
  assert.equal(await page.title(), "ベストショット");
  const input = await page.$("#open-files");
  await input.uploadFile(join(fixtures, "kind2-japanese-321x241.dat"), join(fixtures, "refused-note.dat"));
  await waitForGallery(page, 2);
  const captions = await page.$$eval("#gallery .score", (spans) => spans.map((s) => s.textContent));
  assert.deepEqual(captions, ["スコア 5321", "ベストショットではありません"]);
  await page.screenshot({ path: join(output, "gallery-ja.png") });
  await page.close();
});

test("the module reads every one- and two-byte spell name in Chromium as the native build does", async () => {
  const page = await openPage({ url: "about:blank" });
  const digest = await page.evaluate(async (moduleSource, tableSource) => {
    const load = (source) => import(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
    const { decodeBestShot } = await load(moduleSource);
    const { spellNameTable, tableDigest } = await load(tableSource);
    return tableDigest(spellNameTable(decodeBestShot));
  }, readFileSync(join(build, "ifquill.mjs"), "utf8"), readFileSync(new URL("./spell_name_table.mjs", import.meta.url), "utf8"));
  assert.equal(digest, readFileSync(join(root, "tests/spell_names/code_page_932.digest"), "utf8").trim());
  assert.equal(digest, tableDigest(spellNameTable((await import(pathToFileURL(join(build, "ifquill.mjs")))).decodeBestShot)));
  await page.close();
});

test("the page made no network request", () => {
  const foreign = requests.filter((url) => url !== pageUrl && url !== "about:blank" &&
                                           !url.startsWith("blob:") && !url.startsWith("data:"));
  assert.deepEqual(foreign, []);
  assert.ok(requests.includes(pageUrl));
});
