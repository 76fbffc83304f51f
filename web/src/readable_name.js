// A name as the commands show it to people, by their own rule in the core:
// control characters, and bytes that are not UTF-8, as \xHH.
import { core, inCore } from "./core.js";

const encoder = new TextEncoder();
const decoder = new TextDecoder("utf-8");

export function readableName(name) {
  const bytes = encoder.encode(name);
  return inCore(bytes, (at) => {
    const view = new Uint32Array(core.HEAPU8.buffer, core._web_readable_name(at, bytes.length), 2);
    return decoder.decode(core.HEAPU8.subarray(view[0], view[0] + view[1]));
  });
}
