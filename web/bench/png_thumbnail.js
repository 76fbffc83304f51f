// For the benchmark, the gallery's thumbnails made from PNG files by the
// browser's own decoder, in place of web/src/thumbnail.js: the page, its
// workers and the box stay the same. createImageBitmap reads the file itself,
// its quickest way; the whole picture is then drawn smaller on a canvas, as
// a page without a scaled decoder must.
import { thumbnailBox } from "../src/thumbnail_box.js";

const inPage = typeof document !== "undefined";
const canDraw = inPage || typeof OffscreenCanvas === "function";

function canvas(width, height) {
  if (!inPage) return new OffscreenCanvas(width, height);
  const drawn = document.createElement("canvas");
  drawn.width = width;
  drawn.height = height;
  return drawn;
}

async function scaledThumbnail(picture) {
  const scale = Math.min(thumbnailBox.maxWidth / picture.width, thumbnailBox.maxHeight / picture.height, 1);
  const width = Math.max(1, Math.round(picture.width * scale));
  const height = Math.max(1, Math.round(picture.height * scale));
  if (!canDraw) return createImageBitmap(picture, { resizeWidth: width, resizeHeight: height, resizeQuality: "high" });
  const thumbnail = canvas(width, height);
  const context = thumbnail.getContext("2d");
  context.imageSmoothingQuality = "high";
  context.drawImage(picture, 0, 0, width, height);
  return inPage ? thumbnail : thumbnail.transferToImageBitmap();
}

export async function readShot(file) {
  return { file };
}

export async function thumbnailOf(reading) {
  try {
    const picture = await createImageBitmap((await reading).file);
    const thumbnail = await scaledThumbnail(picture);
    const shot = { width: picture.width, height: picture.height, score: 0, complete: true };
    picture.close();
    return { shot, thumbnail };
  } catch (error) {
    return { problem: error.message };
  }
}
