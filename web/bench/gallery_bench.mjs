// The page in Chromium given a folder of shots through its file input: the
// time from the files' arrival to the first thumbnail and to the whole
// gallery, and the peak JavaScript heap meanwhile (sampled every 20 ms).
//   node gallery_bench.mjs PAGE.html FOLDER [--no-simd]
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { launchChromium } from "../tests/chromium.mjs";

const [pagePath, folder, option] = process.argv.slice(2);
const simd = option !== "--no-simd";
const files = readdirSync(folder).filter((name) => name.endsWith(".dat")).sort().map((name) => join(folder, name));

const browser = await launchChromium({ simd });
const page = await browser.newPage();
await page.setViewport({ width: 1280, height: 860 });
await page.goto(pathToFileURL(pagePath).href);
const wasm = await page.$eval("html", (html) => html.dataset.wasm);
await page.evaluate(() => {
  const times = (window.galleryTimes = {});
  // Before the page's own handler: listeners on the way down come first.
  document.addEventListener("change", () => { times.start = performance.now(); }, true);
  new MutationObserver(() => {
    if (times.first === undefined && document.querySelector("#gallery .thumbnail canvas")) times.first = performance.now();
    if (document.body.dataset.ready) times.all = performance.now();
  }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-ready"] });
});
const session = await page.createCDPSession();
await session.send("HeapProfiler.collectGarbage");
const before = (await session.send("Runtime.getHeapUsage")).usedSize;
let peak = before;
let sampling = true;
const sampler = (async () => {
  while (sampling) {
    peak = Math.max(peak, (await session.send("Runtime.getHeapUsage")).usedSize);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
})();
await (await page.$("#open-files")).uploadFile(...files);
await page.waitForFunction((n) => document.body.dataset.ready === String(n), { timeout: 600_000, polling: 100 }, files.length);
sampling = false;
await sampler;
const times = await page.evaluate(() => window.galleryTimes);
const thumbnails = await page.$$eval("#gallery .thumbnail canvas", (c) => c.length);
await browser.close();

const mb = (bytes) => (bytes / 1e6).toFixed(1);
console.log(`Chromium, ${files.length} shots from ${folder}, core ${wasm}: ${thumbnails} thumbnails`);
console.log(`  first thumbnail     ${(times.first - times.start).toFixed(0).padStart(8)} ms after the files arrived`);
console.log(`  whole gallery       ${(times.all - times.start).toFixed(0).padStart(8)} ms (${((times.all - times.start) / files.length).toFixed(2)} ms a shot)`);
console.log(`  peak JS heap        ${mb(peak).padStart(8)} MB used (${mb(before)} MB before the files)`);
