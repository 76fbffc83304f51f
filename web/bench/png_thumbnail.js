// For the benchmark, the gallery's thumbnails made from PNG files by the
// browser's own decoder, in place of web/src/thumbnail.js: the page, its
// workers and the scaling stay the same. createImageBitmap reads the file
// itself, its quickest way.
import { scaledThumbnail } from "../src/thumbnail.js";

export async function readShot(file) {
  return { file };
}

export async function thumbnailOf(reading) {
  try {
    const picture = await createImageBitmap((await reading).file);
    const thumbnail = await scaledThumbnail(picture, picture.width, picture.height);
    const shot = { width: picture.width, height: picture.height, score: 0, complete: true };
    picture.close();
    return { shot, thumbnail };
  } catch (error) {
    return { problem: error.message };
  }
}
