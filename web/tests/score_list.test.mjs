// The page's List in Chromium, on the score book that ifquill-info's own
// tests list: its rows in the command's order, each sort and its reverse,
// the filter with a half-width query, "Best per spell", the gallery in the
// list's order, and every saved CSV byte for byte against `ifquill-info --csv`
// on the same folder, and on names that a spreadsheet would take as formulas.
//   IFQUILL_INFO and IFQUILL_MAKE_BEST_SHOT name the two programs;
//   IFQUILL_WEB_BUILD and IFQUILL_WEB_OUTPUT as for page.test.mjs.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launchChromium } from "./chromium.mjs";

const root = resolve(new URL(".", import.meta.url).pathname, "../..");
const build = resolve(process.env.IFQUILL_WEB_BUILD ?? join(root, "build/web"));
const info = resolve(process.env.IFQUILL_INFO ?? join(root, "build/native/bin/ifquill-info"));
const makeShot = resolve(process.env.IFQUILL_MAKE_BEST_SHOT ?? join(root, "build/native/bin/make-best-shot"));
const output = resolve(process.env.IFQUILL_WEB_OUTPUT ?? join(root, "build/web-test/score-list"));
const pageUrl = pathToFileURL(join(build, "ifquill.html")).href;

// The book, as the browser names its files: "book/..." below the folder picked.
const work = mkdtempSync(join(tmpdir(), "ifquill-score-list-"));
const book = join(work, "book");
const made = spawnSync(join(root, "info/tests/make_score_book.sh"), [makeShot, book], { encoding: "utf8" });
assert.equal(made.status, 0, made.stderr);
const shots = 9;

const commandCsv = (...options) => {
  const run = spawnSync(info, ["-q", "--csv", ...options, "book"], { cwd: work });
  assert.equal(run.status, 0, String(run.stderr));
  return run.stdout;
};
const csvFiles = (csv) => csv.toString("utf8").replace(/^\ufeff/, "").split("\r\n").slice(1, -1)
  .map((line) => (line.startsWith('"') ? line.slice(1, line.indexOf('",')).replaceAll('""', '"') : line.split(",")[0]));

let browser;
let page;
const requests = [];
const downloads = join(output, "downloads");

before(async () => {
  rmSync(downloads, { recursive: true, force: true });
  mkdirSync(downloads, { recursive: true });
  browser = await launchChromium();
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  page = await browser.newPage();
  page.on("request", (request) => requests.push(request.url()));
  page.on("pageerror", (error) => requests.push(`page error: ${error.message}`));
  await page.setViewport({ width: 1280, height: 860 });
  await page.goto(pageUrl);
  await (await page.$("#open-folder")).uploadFile(book);
  await page.waitForFunction((n) => document.body.dataset.ready === "11" && document.body.dataset.listed === String(n),
                             {}, shots);
});

after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

const listedFiles = () => page.$$eval("#score-list tbody tr .open", (buttons) => buttons.map((b) => b.textContent));
const galleryFiles = () => page.$$eval("#gallery li:not([hidden]) button", (buttons) => buttons.map((b) => b.dataset.name));

// Saves the list and hands back its bytes.
async function savedCsv(from = page) {
  const path = join(downloads, "best-shots.csv");
  rmSync(path, { force: true });
  await from.click("#save-csv");
  for (let i = 0; i < 200 && !existsSync(path); ++i) await new Promise((r) => setTimeout(r, 50));
  assert.ok(existsSync(path), "the list was saved");
  return readFileSync(path);
}

test("the List shows the shots in the command's order, and saves its CSV byte for byte", async () => {
  assert.equal(await page.$eval("#list-view", (view) => view.hidden), true, "the gallery is the default");
  await page.click("#view-list");
  assert.equal(await page.$eval("#gallery", (gallery) => gallery.hidden), true);
  assert.deepEqual(await listedFiles(), csvFiles(commandCsv()));
  assert.ok((await savedCsv()).equals(commandCsv()), "the CSV of the name order");
  // A row reads as the command's table does.
  const cells = await page.$$eval("#score-list tbody tr", (rows) => rows[6].innerText.split("\t").map((s) => s.trim()));
  assert.deepEqual(cells.slice(1), ["book/deeper/g.dat", "900", "nan%", "星符「ドリーム」", "8 × 6"]);
  await page.screenshot({ path: join(output, "list.png") });
});

test("each column's header sorts as --sort does, and a second click reverses the list", async () => {
  const keys = { score: "Score", slow: "Slow", spell: "Spell", name: "File" };
  for (const [key, label] of Object.entries(keys)) {
    const button = await page.$(`#score-list th button[data-sort="${key}"]`);
    assert.equal(await button.evaluate((b) => b.textContent), label);
    await button.click();
    assert.ok((await savedCsv()).equals(commandCsv("--sort", key)), `the CSV of --sort ${key}`);
    assert.equal(await button.evaluate((b) => b.parentElement.getAttribute("aria-sort")),
                 key === "score" ? "descending" : "ascending");
    // The keyboard too: the headers are buttons.
    await button.focus();
    await page.keyboard.press("Enter");
    assert.deepEqual(await listedFiles(), csvFiles(commandCsv("--sort", key)).reverse(), `--sort ${key} reversed`);
    assert.deepEqual(await galleryFiles(), await listedFiles(), "the gallery follows");
    await button.click();
  }
});

test("the filter ignores case and width, and the gallery keeps to it", async () => {
  await page.type("#list-filter", "ﾄﾞﾘｰﾑ");
  const dream = ["book/b.dat", "book/deeper/cut.dat", "book/deeper/g.dat"];
  assert.deepEqual(await listedFiles(), dream);
  assert.deepEqual(await galleryFiles(), dream);
  await page.$eval("#list-filter", (input) => { input.value = "DEEPER/"; input.dispatchEvent(new Event("input")); });
  assert.deepEqual(await listedFiles(), ["book/deeper/cut.dat", "book/deeper/e.dat", "book/deeper/f.dat", "book/deeper/g.dat"]);
  assert.equal(await page.$eval("label[for=list-filter]", (label) => label.textContent), "Filter");
  await page.$eval("#list-filter", (input) => { input.value = ""; input.dispatchEvent(new Event("input")); });
  assert.equal((await galleryFiles()).length, 11, "every file again, the non-shots too");
});

test("Best per spell shows the rows of --best, in its orders", async () => {
  await page.click("#list-best");
  assert.ok((await savedCsv()).equals(commandCsv("--best")), "the CSV of --best");
  await page.click('#score-list th button[data-sort="score"]');
  assert.ok((await savedCsv()).equals(commandCsv("--best", "--sort", "score")), "the CSV of --best --sort score");
  const shotsColumn = await page.$$eval("#score-list tbody tr", (rows) => rows.map((row) => row.lastChild.textContent));
  assert.deepEqual(shotsColumn, ["3", "1", "3", "2"]);
  await page.screenshot({ path: join(output, "list-best.png") });
  // A row is named by its spell's best shot, and by that name it sorts.
  await page.click('#score-list th button[data-sort="name"]');
  assert.deepEqual(await listedFiles(), ["book/b.dat", "book/deeper/e.dat", "book/deeper/f.dat", "book/renamed.bin"]);
  assert.ok((await savedCsv()).equals(commandCsv("--best", "--sort", "name")), "the CSV of --best --sort name");
  await page.click("#list-best");
  await page.click("#view-gallery");
  assert.equal(await page.$eval("#list-view", (view) => view.hidden), true);
});

test("names that a spreadsheet would take as formulas, or that hold control characters, save as the command writes them", async () => {
  const odd = join(work, "odd");
  const made = spawnSync(join(root, "info/tests/make_formula_names.sh"), [makeShot, odd], { encoding: "utf8" });
  assert.equal(made.status, 0, made.stderr);
  for (const name of ["esc\x1b]0;pwned\x07\x1b[31mred.dat", "two\nlines.dat"]) {
    const shot = spawnSync(makeShot, [join(odd, name), "--kind", "2", "--width", "2", "--height", "2", "--spell", "=1"]);
    assert.equal(shot.status, 0, String(shot.stderr));
  }
  const names = readdirSync(odd).sort();
  const command = spawnSync(info, ["-q", "--csv", "--", ...names], { cwd: odd });
  assert.equal(command.status, 0, String(command.stderr));
  const csv = command.stdout.toString("utf8");
  for (const cell of ["'=1+2.dat", "'+sum.dat,2,2,2,0,-1.000000,'+1", "\"'\rreturn.dat\"", "\"two\nlines.dat\""]) {
    assert.ok(csv.includes(cell), cell);
  }
  const oddPage = await browser.newPage();
  try {
    await oddPage.goto(pageUrl);
    await (await oddPage.$("#open-files")).uploadFile(...names.map((name) => join(odd, name)));
    await oddPage.waitForFunction((n) => document.body.dataset.listed === String(n), {}, names.length);
    assert.deepEqual(await oddPage.$$eval("#gallery li button", (buttons) => buttons.map((b) => b.dataset.name)), names,
                     "the browser keeps the names");
    await oddPage.click("#view-list");
    // Shown as the command's table shows them; the list's order is the walk's.
    const shown = ["\\x09tab.dat", "\\x0Dreturn.dat", "+sum.dat", "-minus.dat", "=1+2.dat", "@at.dat",
                   "esc\\x1B]0;pwned\\x07\\x1B[31mred.dat", "two\\x0Alines.dat"];
    assert.deepEqual(await oddPage.$$eval("#score-list tbody tr .open", (buttons) => buttons.map((b) => b.textContent)), shown);
    assert.deepEqual(await oddPage.$$eval("#gallery li .name", (labels) => labels.map((l) => l.textContent)), shown);
    assert.ok((await savedCsv(oddPage)).equals(command.stdout), "the page's CSV is the command's");
  } finally {
    await oddPage.close();
  }
});

test("the list made no network request", () => {
  const foreign = requests.filter((url) => url !== pageUrl && !url.startsWith("blob:") && !url.startsWith("data:"));
  assert.deepEqual(foreign, []);
});
