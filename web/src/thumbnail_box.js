// The box that a gallery thumbnail fits, as decodeBestShot's options; the
// benchmark's PNG path fits the same one.
export const thumbnailBox = Object.freeze({ maxWidth: 192, maxHeight: 144 });
