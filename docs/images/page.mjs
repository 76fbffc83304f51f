// The page's pictures for the README: the page opened from disk in headless
// Chromium, a folder of shots given to it, and its gallery and its list (best
// per spell, by score) taken as they are shown.
//   node docs/images/page.mjs PAGE.html SHOTS-FOLDER OUTPUT-FOLDER
// Writes page-gallery.png and page-list.png, at the browser's size; make.sh
// shrinks them.
import { join, resolve } from "node:path";
import { readdirSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { launchChromium } from "../../web/tests/chromium.mjs";

const [pagePath, shots, output] = process.argv.slice(2).map((path) => resolve(path));
const count = readdirSync(shots).length;
// Four columns of the gallery: eight shots fill two rows.
const width = 1090;

// The whole page, down to its footer, and at least HEIGHT tall, once
// it has been drawn; gives back the height taken.
async function takeWhole(page, name, height = 0) {
  const shown = await page.$eval("footer", (footer) => Math.ceil(footer.getBoundingClientRect().bottom));
  await page.setViewport({ width, height: Math.max(shown, height) });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.screenshot({ path: join(output, name) });
  return Math.max(shown, height);
}

// Redrawn whole rather than in parts as the thumbnails arrive, the edges
// come out the same pixels every run.
const browser = await launchChromium({ args: ["--disable-partial-raster"] });
try {
  const page = await browser.newPage();
  const failures = [];
  page.on("pageerror", (error) => failures.push(error.message));
  // The light scheme, whatever this machine's own.
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  await page.setViewport({ width, height: 640 });
  await page.goto(pathToFileURL(pagePath).href);
  await (await page.$("#open-folder")).uploadFile(shots);
  await page.waitForFunction((n) => document.body.dataset.ready === String(n), {}, count);
  // Both of one size, to stand side by side.
  const height = await takeWhole(page, "page-gallery.png");

  await page.click("#view-list");
  await page.waitForFunction((n) => document.body.dataset.listed === String(n), {}, count);
  await page.click("#list-best");
  await page.waitForFunction(() => !document.querySelector("#score-list thead th:last-child").hidden);
  await page.click('#score-list th button[data-sort="score"]');
  await page.mouse.move(0, 0);
  await takeWhole(page, "page-list.png", height);
  if (failures.length) throw new Error(`the page failed: ${failures.join("; ")}`);
} finally {
  await browser.close();
}
