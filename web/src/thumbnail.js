// What the gallery shows of one file: its thumbnail and the little it says.
// The gallery's workers run this, and the page itself where no worker starts.
import { decodeBestShot, isBestShot, readShotHeader } from "./ifquill.js";
import { thumbnailBox } from "./thumbnail_box.js";

// A best shot is told by its first bytes, as the converter tells it.
const kIdentifyingLength = 104;

// Files up to this size are read at once; larger ones only once their
// first bytes tell that they are shots.
const kReadAtOnce = 1 << 24;

// Files are read into buffers that are used again, two at most at a time.
// A buffer that Blob.arrayBuffer() makes is let go only at a collection,
// which a worker seldom runs: in a gallery of a thousand shots the files'
// buffers piled up to hundreds of megabytes.
const spareBuffers = [];
const kSpareBuffers = 2;
// Chromium may collect a Blob's stream whose read is under way, and the read
// then never ends (a gallery stopped short, now and then): each reader is
// held here until its file has been read.
const readersUnderWay = new Set();

async function bytesOf(blob) {
  let reader;
  try {
    reader = blob.stream().getReader({ mode: "byob" });
  } catch {
    return new Uint8Array(await blob.arrayBuffer());  // an engine whose Blob streams take no buffer
  }
  // Sizes go by powers of two, so that buffers are seldom made anew.
  let buffer = spareBuffers.pop();
  if (!buffer || buffer.byteLength < blob.size) {
    buffer = new ArrayBuffer(2 ** Math.ceil(Math.log2(blob.size)));
  }
  let length = 0;
  readersUnderWay.add(reader);
  try {
    while (length < blob.size) {
      // Each read hands the buffer over and back.
      const { done, value } = await reader.read(new Uint8Array(buffer, length, blob.size - length));
      if (value) buffer = value.buffer;
      if (done) break;
      length += value.byteLength;
    }
  } finally {
    readersUnderWay.delete(reader);
  }
  reader.releaseLock();
  return new Uint8Array(buffer, 0, length);
}

/** Takes back the buffer of readShot's bytes, once nothing reads them. */
function letGo(bytes) {
  if (spareBuffers.length < kSpareBuffers) spareBuffers.push(bytes.buffer);
}

/** { bytes } of a whole best shot, or { notShot: true } for any other file. */
export async function readShot(file) {
  if (file.size <= kReadAtOnce) {
    const bytes = await bytesOf(file);
    if (isBestShot(bytes.subarray(0, kIdentifyingLength))) return { bytes };
    letGo(bytes);
    return { notShot: true };
  }
  const start = new Uint8Array(await file.slice(0, kIdentifyingLength).arrayBuffer());
  return isBestShot(start) ? { bytes: await bytesOf(file) } : { notShot: true };
}

// In the page a thumbnail is a canvas of its own, which the browser draws
// only once it is in view; in a worker it is handed over as an ImageBitmap.
const inPage = typeof document !== "undefined";

// The thumbnail's pixels go through one ImageData of each size, and the
// module's array of them is let go at once (ImageData would hold on to it
// until a collection, as the files' buffers above).
let picture = null;

function drawn(shot) {
  if (picture?.width !== shot.width || picture.height !== shot.height) {
    picture = new ImageData(shot.width, shot.height);
  }
  picture.data.set(shot.rgba);
  shot.rgba.buffer.transfer?.(0);
  if (!inPage) return createImageBitmap(picture);
  const canvas = document.createElement("canvas");
  canvas.width = picture.width;
  canvas.height = picture.height;
  canvas.getContext("2d").putImageData(picture, 0, 0);
  return canvas;
}

/**
 * What the gallery shows of a file, once `reading` (readShot's promise) has
 * read it: { shot: { width, height, score, complete }, thumbnail, header }
 * for a best shot, { notShot: true } for any other file, { problem, header }
 * for a shot that gives no picture. The core decodes the shot at the
 * thumbnail's size, so the whole picture is never made. `header` is
 * readShotHeader's, for the list, taken from the bytes read here so that the
 * page reads no file twice (null for a shot too short to list).
 */
export async function thumbnailOf(reading) {
  let header = null;
  try {
    const read = await reading;
    if (read.notShot) return { notShot: true };
    header = readShotHeader(read.bytes);
    const shot = decodeBestShot(read.bytes, thumbnailBox);
    letGo(read.bytes);
    const thumbnail = await drawn(shot);
    return { shot: { width: shot.pictureWidth, height: shot.pictureHeight, score: shot.score,
                     complete: shot.complete },
             thumbnail, header };
  } catch (error) {
    return { problem: error.message, header };
  }
}
