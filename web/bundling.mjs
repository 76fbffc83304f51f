// How web/src becomes one file: esbuild, with the two builds of the core
// found by name in the folder the WebAssembly build wrote them to.
import { build } from "esbuild";
import { readFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const web = dirname(fileURLToPath(import.meta.url));
export const root = dirname(web);

// `objects` holds core-simd.{mjs,wasm} and core-plain.{mjs,wasm}. With
// `core` set, both names take that one build (for benchmarks). The module
// names no build folder: the cores are in a namespace of their own.
function cores(objects, core) {
  return {
    name: "ifquill-cores",
    setup(b) {
      b.onResolve({ filter: /^ifquill-core-(simd|plain)(\.wasm)?$/ }, (args) => ({
        path: core ? args.path.replace(/simd|plain/, core) : args.path,
        namespace: "ifquill-core",
      }));
      b.onLoad({ filter: /.*/, namespace: "ifquill-core" }, async (args) => {
        const wasm = args.path.endsWith(".wasm");
        const file = join(objects, args.path.replace("ifquill-", "") + (wasm ? "" : ".mjs"));
        return { contents: await readFile(file), loader: wasm ? "binary" : "js" };
      });
    },
  };
}

// With `substitutes`, an import of "./NAME" from web/src takes the file
// given for NAME instead (for benchmarks).
function substitution(substitutes) {
  return {
    name: "ifquill-substitutes",
    setup(b) {
      b.onResolve({ filter: /^\.\/[^/]+$/ }, (args) => {
        const substitute = substitutes[args.path.slice(2)];
        return substitute && args.resolveDir === join(web, "src") ? { path: substitute } : undefined;
      });
    },
  };
}

export async function bundle(entry, objects, { core, substitutes = {}, ...extra } = {}) {
  const result = await build({
    entryPoints: [join(web, "src", entry)],
    absWorkingDir: root,
    bundle: true,
    format: "esm",
    target: "es2022",
    platform: "neutral",
    mainFields: ["module", "main"],
    plugins: [cores(objects, core), substitution(substitutes)],
    write: false,
    legalComments: "inline",
    logLevel: "warning",
    ...extra,
  });
  return result.outputFiles[0].text;
}

// The page: its script and styles inlined, so it is one file that works
// from disk. "</script" can only stand in a string there; escaped, it reads
// the same.
export async function page(objects, options = {}) {
  const script = (await bundle("page_script.js", objects, { minify: true, ...options }))
    .replaceAll("</script", "<\\/script");
  const style = await readFile(join(web, "src", "page.css"), "utf8");
  const template = await readFile(join(web, "src", "page.html"), "utf8");
  return template
    .replace("/* page.css */", () => style.trim())
    .replace("/* page.js */", () => script.trim());
}
