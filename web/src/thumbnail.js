// What the gallery shows of one file: its thumbnail and the little it says.
// The gallery's workers run this, and the page itself where no worker starts.
import { decodeBestShot, isBestShot } from "./ifquill.js";

// A best shot is told by its first bytes, as the converter tells it.
const kIdentifyingLength = 104;
const kThumbnailWidth = 192;
const kThumbnailHeight = 144;

function joined(chunks, length) {
  if (chunks.length === 1) return chunks[0];
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

/**
 * { bytes } of a whole best shot, or { notShot: true } for any other file,
 * which is read only as far as its first bytes tell.
 */
export async function readShot(file) {
  const reader = file.stream().getReader();
  let chunks = [];
  let length = 0;
  let told = false;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    length += value.length;
    if (!told && length >= kIdentifyingLength) {
      chunks = [joined(chunks, length)];
      if (!isBestShot(chunks[0].subarray(0, kIdentifyingLength))) {
        reader.cancel().catch(() => {});
        return { notShot: true };
      }
      told = true;
    }
  }
  const bytes = joined(chunks, length);
  return told || isBestShot(bytes) ? { bytes } : { notShot: true };
}

/** The picture scaled down to fit the thumbnail's box, never up. */
export function scaledThumbnail(picture, width, height) {
  const scale = Math.min(kThumbnailWidth / width, kThumbnailHeight / height, 1);
  return createImageBitmap(picture, { resizeWidth: Math.max(1, Math.round(width * scale)),
                                      resizeHeight: Math.max(1, Math.round(height * scale)),
                                      resizeQuality: "high" });
}

/**
 * What the gallery shows of a file:
 * { shot: { width, height, score, complete }, thumbnail: ImageBitmap } for a
 * best shot, { notShot: true } for any other file, { problem } for a shot
 * that gives no picture. The full picture is let go before this returns.
 */
export async function thumbnailOf(file) {
  try {
    const read = await readShot(file);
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
