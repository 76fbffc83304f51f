// Best shots in JavaScript: the C++ core, compiled to WebAssembly, decodes;
// this file only moves bytes in and out and words the refusals.
import { zlibSync } from "fflate";
import { core, inCore, simd } from "./core.js";

export { simd };

const kHeaderLength = 104;
const refusals = [
  null,
  () => "not a best shot: it does not begin with BSTS",
  () => "not a best shot: its height is 0",
  (bytes) =>
    bytes[5] !== 3
      ? `not a best shot: byte 5 is ${bytes[5]}, where every best shot has 3`
      : `not a best shot: unknown kind ${bytes[4]}; a best shot is of kind 1 or 2`,
  (bytes) => `too short: ${bytes.length} bytes, where a best shot has ${kHeaderLength} at least`,
  () => "the picture is 0 pixels wide; there is nothing to show",
  (bytes, shot) => `the picture of ${shot.width} x ${shot.height} pixels is too large`,
  (bytes, shot) => `not enough memory for a picture of ${shot.width} x ${shot.height} pixels`,
  () => "the header no longer gives the size that was allocated for",
];
const kOutsidePicture = refusals.length;
const reasons = [null, "wrong-magic", "zero-height", "unknown-kind", "too-short", "zero-width",
                 "too-large", "no-memory", "size-changed"];
const RGBA = 0;
const PNG_SCANLINES = 1;
const WHOLE = { sizing: 0, width: 0, height: 0 };
const FIT = 1;
const EXACT = 2;
// A side of the box left free: no picture is this wide.
const kFreeSide = 0xffffffff;

const utf8 = new TextDecoder("utf-8");

function fileBytes(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError("a best shot is given as a Uint8Array, an ArrayBuffer or a typed array");
}

// The size that decodeBestShot's options ask for, as the core takes it.
function sizeAsked(options) {
  if (options === undefined) return WHOLE;
  if (options === null || typeof options !== "object") throw new TypeError("the options are an object");
  const { width, height, maxWidth, maxHeight } = options;
  const exact = width !== undefined || height !== undefined;
  const fit = maxWidth !== undefined || maxHeight !== undefined;
  if (exact && fit) throw new TypeError("a size is asked for as { width, height } or as { maxWidth, maxHeight }, not both");
  if (exact) {
    // Any whole number: the core tells one outside the picture.
    for (const [name, side] of [["width", width], ["height", height]]) {
      if (!Number.isInteger(side)) throw new TypeError(`${name} is a whole number of pixels`);
    }
    const clamp = (side) => Math.min(Math.max(side, 0), kFreeSide);
    return { sizing: EXACT, width: clamp(width), height: clamp(height), asked: [width, height] };
  }
  if (!fit) return WHOLE;
  const boxSide = (name, side) => {
    if (side === undefined) return kFreeSide;
    if (!Number.isInteger(side)) throw new TypeError(`${name} is a whole number of pixels`);
    if (side < 1) throw new RangeError(`${name} is ${side}, where a box holds 1 pixel at least`);
    return Math.min(side, kFreeSide);
  };
  return { sizing: FIT, width: boxSide("maxWidth", maxWidth), height: boxSide("maxHeight", maxHeight) };
}

// Runs the core on the file and hands what it made to `take`, before the
// core's memory is released.
function withShot(input, layout, size, take) {
  const bytes = fileBytes(input);
  return inCore(bytes, (at) => {
    try {
      return decoded(bytes, at, layout, size, take);
    } finally {
      core._web_release();
    }
  });
}

// The core's view of the file at `at`, as JavaScript values, for `take`.
function decoded(bytes, at, layout, size, take) {
  // The decode may grow the core's memory, which replaces HEAPU8's buffer.
  const described = core._web_decode(at, bytes.length, layout, size.sizing, size.width, size.height);
  const words = new Uint32Array(core.HEAPU8.buffer, described, 18);
  const string = (pointer, length) =>
    pointer === 0 ? null : utf8.decode(core.HEAPU8.subarray(pointer, pointer + length));
  const shot = {
    refusal: words[0],
    kind: words[1],
    width: words[2],
    height: words[3],
    score: words[4],
    slow: new Float32Array(words.buffer, words.byteOffset + 20, 1)[0],
    pictureBytes: words[6],
    suppliedBytes: words[7],
    pixels: new Uint8ClampedArray(core.HEAPU8.buffer, words[8], words[9]),
    spellName: string(words[10], words[11]),
    text: string(words[12], words[13]),
    pngTexts: core.HEAPU8.slice(words[14], words[14] + words[15]),
    pixelsWidth: words[16],
    pixelsHeight: words[17],
  };
  if (shot.refusal === kOutsidePicture) {
    throw new RangeError(`a size of ${size.asked.join(" x ")} pixels is outside the picture of ` +
                         `${shot.width} x ${shot.height}`);
  }
  if (shot.refusal !== 0) {
    const error = new Error(refusals[shot.refusal](bytes, shot));
    error.reason = reasons[shot.refusal];
    throw error;
  }
  return take(shot);
}

/**
 * Whether a file is a best shot, told by its first bytes as the converter
 * tells it: true also for a shot cut too short to decode, or of width 0.
 */
export function isBestShot(bytes) {
  const start = fileBytes(bytes).subarray(0, kHeaderLength);
  return inCore(start, (at) => core._web_is_best_shot(at, start.length) !== 0);
}

/**
 * A best shot's header alone, as ifquill-info lists it: kind, width, height,
 * score, slow, spellName, and slowText as the information text writes the
 * rate. Null for what is not a best shot, fewer than 104 bytes included; a
 * file's first 104 bytes are all it reads.
 */
export function readShotHeader(bytes) {
  const start = fileBytes(bytes).subarray(0, kHeaderLength);
  return inCore(start, (at) => {
    try {
      const words = new Uint32Array(core.HEAPU8.buffer, core._web_read_info(at, start.length), 16);
      if (words[0] !== 0) return null;
      const text = (pointer, length) => utf8.decode(core.HEAPU8.subarray(pointer, pointer + length));
      return {
        kind: words[1],
        width: words[2],
        height: words[3],
        score: words[4],
        slow: new Float32Array(words.buffer, words.byteOffset + 20, 1)[0],
        slowText: text(words[12], words[13]),
        spellName: words[10] === 0 ? null : text(words[10], words[11]),
      };
    } finally {
      core._web_release();
    }
  });
}

/**
 * Decodes a best-shot file. The picture comes as RGBA rows, top row first,
 * with the plug-in's pixels; what a damaged or cut stream does not supply is
 * black, and `complete` is false. With { maxWidth, maxHeight } (either may
 * be left out) it comes at the size that fits that box, never larger than
 * itself; with { width, height } at that size, within the picture's own.
 * Each pixel is then the rounded average of the pixels it covers, and the
 * whole picture is never held.
 */
export function decodeBestShot(bytes, options) {
  return withShot(bytes, RGBA, sizeAsked(options), (shot) => ({
    width: shot.pixelsWidth,
    height: shot.pixelsHeight,
    rgba: new Uint8ClampedArray(shot.pixels),
    pictureWidth: shot.width,
    pictureHeight: shot.height,
    kind: shot.kind,
    score: shot.score,
    slow: shot.slow,
    spellName: shot.spellName,
    text: shot.text,
    complete: shot.suppliedBytes === shot.pictureBytes,
    missing: shot.suppliedBytes === shot.pictureBytes ? null : missingPart(shot),
  }));
}

// The converter's warning for a shot whose stream ended early.
function missingPart(shot) {
  const row = Math.floor(shot.suppliedBytes / (shot.width * 3)) + 1;
  return `part of the picture is missing: the pixel stream supplies ${shot.suppliedBytes} of its ` +
         `${shot.pictureBytes} bytes, so the picture is black from row ${row} of ${shot.height} down`;
}

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// Length, type, data, and the CRC of type and data.
function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

// The chunks' data as the core describes them: type, then keyword,
// language tag and text, each ended by a zero byte.
function textChunks(described) {
  const chunks = [];
  for (let at = 0; at < described.length;) {
    const type = String.fromCharCode(...described.subarray(at, at + 4));
    const keywordEnd = described.indexOf(0, at + 4);
    const languageEnd = described.indexOf(0, keywordEnd + 1);
    const textEnd = described.indexOf(0, languageEnd + 1);
    const keyword = described.subarray(at + 4, keywordEnd + 1);  // with its zero
    const text = described.subarray(languageEnd + 1, textEnd);
    // iTXt: not compressed (flag and method 0), the language tag, and no
    // translated keyword, as the converter writes it.
    const head = type === "iTXt"
      ? [...keyword, 0, 0, ...described.subarray(keywordEnd + 1, languageEnd + 1), 0]
      : [...keyword];
    const data = new Uint8Array(head.length + text.length);
    data.set(head);
    data.set(text, head.length);
    chunks.push(chunk(type, data));
    at = textEnd + 1;
  }
  return chunks;
}

// Larger IDAT chunks save nothing worth having; smaller ones cost framing.
const kIdatChunkLength = 1 << 16;

/**
 * The PNG file that ifquill-convert writes for the best shot: 8-bit RGB,
 * the same pixels, the same text chunks.
 */
export function toPng(bytes) {
  return withShot(bytes, PNG_SCANLINES, WHOLE, (shot) => {
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, shot.width);
    view.setUint32(4, shot.height);
    header.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB; deflate, adaptive filters, no interlace
    const pixels = zlibSync(shot.pixels, { level: 6 });
    const parts = [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
                   ...textChunks(shot.pngTexts)];
    for (let at = 0; at < pixels.length; at += kIdatChunkLength) {
      parts.push(chunk("IDAT", pixels.subarray(at, at + kIdatChunkLength)));
    }
    parts.push(chunk("IEND", new Uint8Array(0)));
    const png = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) {
      png.set(part, at);
      at += part.length;
    }
    return png;
  });
}
