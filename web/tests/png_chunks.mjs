// A PNG file as its chunks, and the scanlines its IDAT chunks hold.
import { inflateSync } from "node:zlib";

export function pngChunks(png) {
  const bytes = png instanceof Uint8Array ? png : new Uint8Array(png);
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (!signature.every((byte, i) => bytes[i] === byte)) throw new Error("not a PNG file");
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    chunks.push({ type, data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return chunks;
}

// Every chunk but the pixels, as "type: data in hex", and the pixels inflated.
export function pngContent(png) {
  const chunks = pngChunks(png);
  const idat = chunks.filter((c) => c.type === "IDAT").map((c) => c.data);
  return {
    chunks: chunks.filter((c) => c.type !== "IDAT").map((c) => `${c.type}: ${Buffer.from(c.data).toString("hex")}`),
    pixelChunksTogether: chunks.map((c) => c.type).join(" ").replace(/( IDAT)+/, " IDAT"),
    scanlines: inflateSync(Buffer.concat(idat)),
  };
}
