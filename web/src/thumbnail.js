// What the gallery shows of one file: its thumbnail and the little it says.
// The gallery's workers run this, and the page itself where no worker starts.
import { decodeBestShot, isBestShot } from "./ifquill.js";
import { thumbnailBox } from "./thumbnail_box.js";

// A best shot is told by its first bytes, as the converter tells it.
const kIdentifyingLength = 104;

// Files up to this size are read at once; larger ones only once their
// first bytes tell that they are shots.
const kReadAtOnce = 1 << 24;

/** { bytes } of a whole best shot, or { notShot: true } for any other file. */
export async function readShot(file) {
  if (file.size <= kReadAtOnce) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    return isBestShot(bytes.subarray(0, kIdentifyingLength)) ? { bytes } : { notShot: true };
  }
  const start = new Uint8Array(await file.slice(0, kIdentifyingLength).arrayBuffer());
  return isBestShot(start) ? { bytes: new Uint8Array(await file.arrayBuffer()) } : { notShot: true };
}

// In the page a thumbnail is a canvas of its own, which the browser draws
// only once it is in view; in a worker it is handed over as an ImageBitmap.
const inPage = typeof document !== "undefined";

function drawn(picture) {
  if (!inPage) return createImageBitmap(picture);
  const canvas = document.createElement("canvas");
  canvas.width = picture.width;
  canvas.height = picture.height;
  canvas.getContext("2d").putImageData(picture, 0, 0);
  return canvas;
}

/**
 * What the gallery shows of a file, once `reading` (readShot's promise) has
 * read it: { shot: { width, height, score, complete }, thumbnail } for a
 * best shot, { notShot: true } for any other file, { problem } for a
 * shot that gives no picture. The core decodes the shot at the thumbnail's
 * size, so the whole picture is never made.
 */
export async function thumbnailOf(reading) {
  try {
    const read = await reading;
    if (read.notShot) return { notShot: true };
    const shot = decodeBestShot(read.bytes, thumbnailBox);
    const thumbnail = await drawn(new ImageData(shot.rgba, shot.width, shot.height));
    return { shot: { width: shot.pictureWidth, height: shot.pictureHeight, score: shot.score,
                     complete: shot.complete },
             thumbnail };
  } catch (error) {
    return { problem: error.message };
  }
}
