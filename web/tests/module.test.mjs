// The module under Node: the plug-in's cases for pixels and refusals, the
// scaling rule's, the converter's PNG, and the spell-name rule, all through
// the WebAssembly core.
//   IFQUILL_WEB_BUILD (build/web), IFQUILL_WEB_FIXTURES (made by
//   make-web-fixtures) and IFQUILL_CONVERT (the native ifquill-convert).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { pngContent } from "./png_chunks.mjs";
import { spellNameTable, tableDigest } from "./spell_name_table.mjs";

const root = resolve(import.meta.dirname ?? new URL(".", import.meta.url).pathname, "../..");
const build = resolve(process.env.IFQUILL_WEB_BUILD ?? join(root, "build/web"));
const fixtures = resolve(process.env.IFQUILL_WEB_FIXTURES ?? join(root, "build/web-test/fixtures"));
const converter = resolve(process.env.IFQUILL_CONVERT ?? join(root, "build/native/bin/ifquill-convert"));
const manifest = JSON.parse(readFileSync(join(fixtures, "manifest.json"), "utf8"));
const { decodeBestShot, isBestShot, toPng, simd } = await import(pathToFileURL(join(build, "ifquill.mjs")));

const file = (name) => readFileSync(join(fixtures, `${name}.dat`));
const slowOf = (c) => new Float32Array(new Uint32Array([c.slowBits]).buffer)[0];

// The reference's pixels as the module's RGBA: the decoder's blue, green,
// red (NAME.bgr), or the scaling rule's red, green, blue (NAME.rgb).
function referenceRgba(name, order = "bgr") {
  const pixels = readFileSync(join(fixtures, `${name}.${order}`));
  const [red, blue] = order === "bgr" ? [2, 0] : [0, 2];
  const rgba = new Uint8ClampedArray((pixels.length / 3) * 4);
  for (let i = 0, o = 0; i < pixels.length; i += 3, o += 4) {
    rgba[o] = pixels[i + red];
    rgba[o + 1] = pixels[i + 1];
    rgba[o + 2] = pixels[i + blue];
    rgba[o + 3] = 255;
  }
  return rgba;
}

function firstDifference(actual, expected) {
  for (let i = 0; i < Math.max(actual.length, expected.length); ++i) {
    if (actual[i] !== expected[i]) return `byte ${i}: ${actual[i]} where the reference has ${expected[i]}`;
  }
  return null;
}

test("Node runs the core with WebAssembly SIMD", () => assert.equal(simd, true));

test("every shot decodes to the reference decoder's pixels, with the plug-in's information", async (t) => {
  for (const c of manifest.pictures) {
    await t.test(c.name, () => {
      const shot = decodeBestShot(file(c.name));
      assert.ok(shot.rgba instanceof Uint8ClampedArray);
      assert.equal(shot.rgba.length, c.width * c.height * 4);
      assert.equal(firstDifference(shot.rgba, referenceRgba(c.name)), null);
      assert.deepEqual(
        { width: shot.width, height: shot.height, kind: shot.kind, score: shot.score, slow: shot.slow,
          spellName: shot.spellName, text: shot.text, complete: shot.complete },
        { width: c.width, height: c.height, kind: c.kind, score: c.score, slow: slowOf(c),
          spellName: c.spellName, text: c.text, complete: c.supplied === c.pictureBytes });
      if (shot.complete) {
        assert.equal(shot.missing, null);
      } else {
        const row = Math.floor(c.supplied / (c.width * 3)) + 1;
        assert.equal(shot.missing, `part of the picture is missing: the pixel stream supplies ${c.supplied} ` +
                                   `of its ${c.pictureBytes} bytes, so the picture is black from row ${row} ` +
                                   `of ${c.height} down`);
      }
    });
  }
});

test("a size asked for gives the scaling rule's pixels, with the whole picture's information", async (t) => {
  for (const c of manifest.scaled) {
    await t.test(`${c.name}: ${JSON.stringify(c.options)}`, () => {
      const whole = manifest.pictures.find((p) => p.name === c.shot);
      const shot = decodeBestShot(file(c.shot), c.options);
      assert.deepEqual([shot.width, shot.height, shot.rgba.length], [c.width, c.height, c.width * c.height * 4]);
      assert.equal(firstDifference(shot.rgba, referenceRgba(c.name, "rgb")), null);
      const { rgba, width, height, ...rest } = decodeBestShot(file(c.shot));
      assert.deepEqual({ ...shot, rgba: null, width: null, height: null },
                       { ...rest, rgba: null, width: null, height: null });
      assert.deepEqual([shot.pictureWidth, shot.pictureHeight], [whole.width, whole.height]);
    });
  }
});

test("a size outside the picture is a RangeError, told after the file's own refusals", () => {
  const shot = file("kind1-mixed-64x48");
  for (const [options, message] of [
    [{ width: 65, height: 48 }, "a size of 65 x 48 pixels is outside the picture of 64 x 48"],
    [{ width: 64, height: 49 }, "a size of 64 x 49 pixels is outside the picture of 64 x 48"],
    [{ width: 0, height: 1 }, "a size of 0 x 1 pixels is outside the picture of 64 x 48"],
    [{ width: -1, height: 2 ** 40 }, `a size of -1 x ${2 ** 40} pixels is outside the picture of 64 x 48`],
    [{ maxWidth: 0 }, "maxWidth is 0, where a box holds 1 pixel at least"],
    [{ maxWidth: 5, maxHeight: -3 }, "maxHeight is -3, where a box holds 1 pixel at least"],
  ]) {
    assert.throws(() => decodeBestShot(shot, options), { name: "RangeError", message }, JSON.stringify(options));
  }
  for (const options of [{ width: 4 }, { width: 4, height: 2.5 }, { maxWidth: "4" }, { width: 4, height: 3, maxWidth: 4 },
                         null, 7]) {
    assert.throws(() => decodeBestShot(shot, options), TypeError, JSON.stringify(options));
  }
  assert.throws(() => decodeBestShot(file("refused-zero-width"), { width: 1, height: 1 }), { reason: "zero-width" });
  assert.throws(() => decodeBestShot(file("refused-too-short"), { maxWidth: 1 }), { reason: "too-short" });
  // No options, or none that ask a size, give the whole picture.
  assert.deepEqual(decodeBestShot(shot, {}), decodeBestShot(shot));
  // A box larger than any picture leaves the picture whole.
  assert.deepEqual(decodeBestShot(shot, { maxWidth: 2 ** 40, maxHeight: 2 ** 32 }), decodeBestShot(shot));
});

test("the information reads as the plug-in's, line by line", () => {
  assert.equal(decodeBestShot(file("kind2-japanese-321x241")).spellName, "星符「夢の空」");
  assert.equal(decodeBestShot(file("kind2-escaped-20x10")).text,
               "Score: 4294967295\nSlow: 1.500000%\nSpellName: Odd\\x5CName\\x01\\xFF");
  assert.equal(decodeBestShot(file("kind1-1x1")).spellName, null);
  assert.equal(decodeBestShot(file("kind2-flat-1001x3")).text, "Score: 5001\nSlow: 1.000000%\nSpellName: ");
});

test("a stream that ends early leaves the rest black", () => {
  const shot = decodeBestShot(file("kind2-early-end-16x16"));
  assert.equal(shot.complete, false);
  assert.deepEqual([...shot.rgba.subarray(0, 8)], [0x60, 0x40, 0x20, 255, 0xc0, 0xa0, 0x80, 255]);
  assert.ok(shot.rgba.subarray(9 * 4).every((v, i) => v === (i % 4 === 3 ? 255 : 0)));
});

test("a file that is not a best shot is refused, saying why", async (t) => {
  const words = {
    "too-short": /^too short: 103 bytes, where a best shot has 104 at least$/,
    "wrong-magic": /^not a best shot: it does not begin with BSTS$/,
    "unknown-kind": /^not a best shot: (unknown kind 3; a best shot is of kind 1 or 2|byte 5 is 4, where every best shot has 3)$/,
    "zero-height": /^not a best shot: its height is 0$/,
    "zero-width": /^the picture is 0 pixels wide; there is nothing to show$/,
  };
  for (const c of manifest.refusals) {
    await t.test(c.name, () => {
      for (const decode of [decodeBestShot, toPng]) {
        assert.throws(() => decode(file(c.name)), (error) => {
          assert.ok(error instanceof Error);
          assert.equal(error.reason, c.reason);
          assert.match(error.message, words[c.reason]);
          return true;
        });
      }
    });
  }
});

test("a file is told to be a shot by its header alone, as the converter tells it", () => {
  const notShots = ["wrong-magic", "unknown-kind", "zero-height"];
  for (const c of manifest.pictures) assert.equal(isBestShot(file(c.name)), true, c.name);
  for (const c of manifest.refusals) assert.equal(isBestShot(file(c.name)), !notShots.includes(c.reason), c.name);
  // The first bytes are enough, and a cut header of a shot is still one.
  assert.equal(isBestShot(file("kind2-scenery-33x7").subarray(0, 104)), true);
  assert.equal(isBestShot(file("kind2-scenery-33x7").subarray(0, 16)), true);
  // A header needs its height (a little-endian 7 here): 15 bytes hold it, 14 do not.
  assert.equal(isBestShot(file("kind2-scenery-33x7").subarray(0, 15)), true);
  assert.equal(isBestShot(file("kind2-scenery-33x7").subarray(0, 14)), false);
});

test("bytes come as a Uint8Array, a Buffer, an ArrayBuffer or a view into a larger buffer", () => {
  const bytes = new Uint8Array(file("kind2-scenery-33x7"));
  const expected = decodeBestShot(bytes).rgba;
  const larger = new Uint8Array(bytes.length + 7);
  larger.set(bytes, 5);
  for (const input of [Buffer.from(bytes), bytes.slice().buffer, larger.subarray(5, 5 + bytes.length),
                       new DataView(larger.buffer, 5, bytes.length)]) {
    assert.deepEqual(decodeBestShot(input).rgba, expected);
  }
  assert.throws(() => decodeBestShot("BSTS"), TypeError);
});

test("toPng gives the converter's text chunks and pixels", async (t) => {
  const out = mkdtempSync(join(tmpdir(), "ifquill-png-"));
  execFileSync(converter, ["-q", "-o", out, ...manifest.pictures.map((c) => join(fixtures, `${c.name}.dat`))]);
  for (const c of manifest.pictures) {
    await t.test(c.name, () => {
      const ours = pngContent(toPng(file(c.name)));
      const theirs = pngContent(readFileSync(join(out, `${c.name}.png`)));
      assert.deepEqual(ours.chunks, theirs.chunks);
      assert.equal(ours.pixelChunksTogether, theirs.pixelChunksTogether);
      assert.ok(ours.scanlines.equals(theirs.scanlines), "the same scanlines");
    });
  }
  assert.ok(readdirSync(out).length >= manifest.pictures.length);
});

test("every one- and two-byte spell name reads as the native build's table says", () => {
  const digest = readFileSync(join(root, "tests/spell_names/code_page_932.digest"), "utf8").trim();
  assert.equal(tableDigest(spellNameTable(decodeBestShot)), digest);
});

test("the types beside the module are TypeScript that names every export", async () => {
  const { transform } = await import("esbuild");
  const declarations = readFileSync(join(build, "ifquill.d.ts"), "utf8");
  await transform(declarations, { loader: "ts" });  // throws on a syntax error
  for (const name of Object.keys(await import(pathToFileURL(join(build, "ifquill.mjs"))))) {
    assert.match(declarations, new RegExp(`export declare (const|function) ${name}\\b`), name);
  }
});

test("npm pack makes the package: the module, its types, the page", () => {
  const [pack] = JSON.parse(execFileSync("npm", ["pack", "--dry-run", "--json", "--ignore-scripts"],
                                         { cwd: build, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }));
  assert.equal(pack.name, "ifquill");
  assert.equal(pack.version, readFileSync(join(root, "VERSION"), "utf8").split("\n")[0].trim());
  assert.deepEqual(pack.files.map((f) => f.path).sort(),
                   ["LICENSE", "README.md", "ifquill.d.ts", "ifquill.html", "ifquill.mjs", "package.json"]);
});

test("a picture larger than 32 bits of pixels is refused, and memory stays usable", () => {
  const file = new Uint8Array(104);
  file.set([0x42, 0x53, 0x54, 0x53, 1, 3, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff]);
  assert.throws(() => decodeBestShot(file), { reason: "too-large", message: "the picture of 65535 x 65535 pixels is too large" });
  assert.equal(decodeBestShot(readFileSync(join(fixtures, "kind1-1x1.dat"))).width, 1);
});

test("a picture that makes the core's memory grow decodes on the first call, black where the stream is cut", () => {
  // A header alone: 4000 x 4000 pixels, 64 MB of RGBA, more than the core starts with.
  const file = new Uint8Array(104);
  file.set([0x42, 0x53, 0x54, 0x53, 1, 3, 0, 0, 0, 0, 0, 0, 0xa0, 0x0f, 0xa0, 0x0f]);
  const shot = decodeBestShot(file);
  assert.deepEqual([shot.width, shot.height, shot.rgba.length, shot.complete], [4000, 4000, 64e6, false]);
  assert.deepEqual([...shot.rgba.subarray(64e6 - 4)], [0, 0, 0, 255]);
});
