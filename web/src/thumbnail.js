// What the gallery shows of one file: its thumbnail and the little it says.
// The gallery's workers run this, and the page itself where no worker starts.
import { decodeBestShot, isBestShot } from "./ifquill.js";

// A best shot is told by its first bytes, as the converter tells it.
const kIdentifyingLength = 104;
const kThumbnailWidth = 192;
const kThumbnailHeight = 144;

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
// only once it is in view; in a worker it is drawn off screen and handed
// over as an ImageBitmap.
const inPage = typeof document !== "undefined";
const canDraw = inPage || typeof OffscreenCanvas === "function";
let scratch = null;  // the full picture, drawn once for each thumbnail

function canvas(width, height) {
  if (!inPage) return new OffscreenCanvas(width, height);
  const drawn = document.createElement("canvas");
  drawn.width = width;
  drawn.height = height;
  return drawn;
}

/**
 * The picture (ImageData, ImageBitmap) scaled down to fit the thumbnail's
 * box, never up: a canvas in the page, an ImageBitmap in a worker.
 */
export async function scaledThumbnail(picture, width, height) {
  const scale = Math.min(kThumbnailWidth / width, kThumbnailHeight / height, 1);
  const thumbnailWidth = Math.max(1, Math.round(width * scale));
  const thumbnailHeight = Math.max(1, Math.round(height * scale));
  if (!canDraw) {
    return createImageBitmap(picture, { resizeWidth: thumbnailWidth, resizeHeight: thumbnailHeight,
                                        resizeQuality: "high" });
  }
  if (picture instanceof ImageData) {
    scratch ??= canvas(1, 1);
    scratch.width = width;
    scratch.height = height;
    scratch.getContext("2d").putImageData(picture, 0, 0);
    picture = scratch;
  }
  const thumbnail = canvas(thumbnailWidth, thumbnailHeight);
  const context = thumbnail.getContext("2d");
  context.imageSmoothingQuality = "high";
  context.drawImage(picture, 0, 0, thumbnailWidth, thumbnailHeight);
  return inPage ? thumbnail : thumbnail.transferToImageBitmap();
}

/**
 * What the gallery shows of a file, once `reading` (readShot's promise) has
 * read it: { shot: { width, height, score, complete }, thumbnail } for a
 * best shot, { notShot: true } for any other file, { problem } for a
 * shot that gives no picture. The full picture is let go before this returns.
 */
export async function thumbnailOf(reading) {
  try {
    const read = await reading;
    if (read.notShot) return { notShot: true };
    const shot = decodeBestShot(read.bytes);
    const thumbnail = await scaledThumbnail(new ImageData(shot.rgba, shot.width, shot.height),
                                            shot.width, shot.height);
    return { shot: { width: shot.width, height: shot.height, score: shot.score, complete: shot.complete },
             thumbnail };
  } catch (error) {
    return { problem: error.message };
  }
}
