// The module's decode in Node, side by side in one run with Node's own zlib
// inflating the same picture stored as PNG rows (filter 0, level 6) and with
// the native DecodeLzssRows (web-bench-native, in a process that takes its
// turn). The SIMD and the plain build are both timed, in this process.
//   node module_bench.mjs FILE.dat NATIVE_HELPER MODULE_SIMD MODULE_PLAIN [ROUNDS]
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { pathToFileURL } from "node:url";
import { deflateSync, inflateSync } from "node:zlib";

const [file, helper, simdModule, plainModule, roundsArgument] = process.argv.slice(2);
const rounds = Number(roundsArgument ?? 11);
const kSampleSeconds = 0.2;
const bytes = readFileSync(file);
const simd = await import(pathToFileURL(simdModule));
const plain = await import(pathToFileURL(plainModule));

// The picture as a PNG's scanlines: filter byte 0, then red, green, blue.
const shot = simd.decodeBestShot(bytes);
const scanlines = Buffer.alloc(shot.height * (1 + shot.width * 3));
for (let y = 0, o = 0; y < shot.height; ++y) {
  scanlines[o++] = 0;
  for (let x = 0; x < shot.width; ++x) {
    const i = (y * shot.width + x) * 4;
    scanlines[o++] = shot.rgba[i];
    scanlines[o++] = shot.rgba[i + 1];
    scanlines[o++] = shot.rgba[i + 2];
  }
}
const deflated = deflateSync(scanlines, { level: 6 });
if (!inflateSync(deflated).equals(scanlines)) throw new Error("zlib does not give the scanlines back");
if (Buffer.compare(Buffer.from(plain.decodeBestShot(bytes).rgba), Buffer.from(shot.rgba)) !== 0) {
  throw new Error("the two builds decode differently");
}

function sample(run) {
  let runs = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  do {
    run();
    ++runs;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  } while (elapsed < kSampleSeconds);
  return elapsed / runs;
}

const native = spawn(helper, [file, String(kSampleSeconds * 1e3)], { stdio: ["pipe", "pipe", "inherit"] });
const answers = createInterface({ input: native.stdout })[Symbol.asyncIterator]();
async function sampleNative() {
  native.stdin.write("go\n");
  const { value } = await answers.next();
  return Number(value);
}

let sink = 0;
const methods = {
  "module, SIMD build": () => { sink ^= simd.decodeBestShot(bytes).rgba[12345]; },
  "module, plain build": () => { sink ^= plain.decodeBestShot(bytes).rgba[12345]; },
  "Node zlib inflateSync": () => { sink ^= inflateSync(deflated)[12345]; },
  "native DecodeLzssRows": null,
};
const names = Object.keys(methods);
const seconds = Object.fromEntries(names.map((name) => [name, []]));
for (let round = 0; round < rounds; ++round) {
  // In turns, the order turned each round, so drift hits all alike.
  for (let k = 0; k < names.length; ++k) {
    const name = names[(k + round) % names.length];
    seconds[name].push(methods[name] ? sample(methods[name]) : await sampleNative());
  }
}
native.stdin.end();

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};
const ratio = (slower, faster) => median(seconds[slower].map((s, r) => s / seconds[faster][r]));
const megabytes = (shot.width * shot.height * 3) / 1e6;
console.log(`${file}: ${shot.width} x ${shot.height}, file ${bytes.length} bytes, zlib level 6 ${deflated.length} bytes; ` +
            `${rounds} rounds, samples of at least ${kSampleSeconds * 1e3} ms`);
for (const name of names) {
  const s = median(seconds[name]);
  console.log(`  ${name.padEnd(24)} ${(megabytes / s).toFixed(1).padStart(8)} MB/s  (median ${(s * 1e3).toFixed(3)} ms)`);
}
console.log("  ratios, median of per-round ratios:");
const print = (label, slower, faster) => console.log(`    ${label.padEnd(46)} ${ratio(slower, faster).toFixed(2)}x`);
print("module SIMD vs zlib inflate", "Node zlib inflateSync", "module, SIMD build");
print("module plain vs zlib inflate", "Node zlib inflateSync", "module, plain build");
print("module SIMD vs native DecodeLzssRows", "native DecodeLzssRows", "module, SIMD build");
print("module plain vs native DecodeLzssRows", "native DecodeLzssRows", "module, plain build");
print("module SIMD vs module plain", "module, plain build", "module, SIMD build");
if (sink === -1) console.log(sink);
