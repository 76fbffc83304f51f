// The C++ core, compiled to WebAssembly, with WebAssembly SIMD where the
// engine has it: one instance for everything in a bundle that uses it.
import createSimdCore from "ifquill-core-simd";
import createPlainCore from "ifquill-core-plain";
import simdWasm from "ifquill-core-simd.wasm";
import plainWasm from "ifquill-core-plain.wasm";

// The smallest module that uses a SIMD instruction (i32x4.splat): engines
// without WebAssembly SIMD refuse it, and then get the core built without.
const simdProbe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, 0x03,
  0x02, 0x01, 0x00, 0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x11, 0x0b,
]);

/** Whether this engine runs the core with WebAssembly SIMD. */
export const simd = WebAssembly.validate(simdProbe);

export const core = await (simd ? createSimdCore({ wasmBinary: simdWasm })
                                : createPlainCore({ wasmBinary: plainWasm }));

/** Runs `use` on a copy of `bytes` in the core's memory. */
export function inCore(bytes, use) {
  const at = core._malloc(Math.max(bytes.length, 1));
  if (at === 0) throw new Error(`not enough memory for a file of ${bytes.length} bytes`);
  try {
    core.HEAPU8.set(bytes, at);
    return use(at);
  } finally {
    core._free(at);
  }
}
