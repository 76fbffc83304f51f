// Makes the one-file module and the one-file page from web/src and the two
// builds of the core: node web/bundle.mjs WASM_FOLDER OUTPUT_FOLDER
import { build } from "esbuild";
import { readFile, writeFile, copyFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const [objects, out] = process.argv.slice(2);
const web = dirname(fileURLToPath(import.meta.url));
const root = dirname(web);

// The cores by name, so web/src never knows where a build put them, and
// the module names no build folder.
const cores = {
  name: "ifquill-cores",
  setup(b) {
    b.onResolve({ filter: /^ifquill-core-(simd|plain)(\.wasm)?$/ }, (args) => ({
      path: args.path,
      namespace: "ifquill-core",
    }));
    b.onLoad({ filter: /.*/, namespace: "ifquill-core" }, async (args) => {
      const wasm = args.path.endsWith(".wasm");
      const file = join(objects, args.path.replace("ifquill-", "") + (wasm ? "" : ".mjs"));
      return { contents: await readFile(file), loader: wasm ? "binary" : "js" };
    });
  },
};

async function bundle(entry, extra = {}) {
  const result = await build({
    entryPoints: [join(web, "src", entry)],
    bundle: true,
    absWorkingDir: root,
    format: "esm",
    target: "es2022",
    platform: "neutral",
    mainFields: ["module", "main"],
    loader: { ".wasm": "binary" },
    plugins: [cores],
    write: false,
    legalComments: "inline",
    logLevel: "warning",
    ...extra,
  });
  return result.outputFiles[0].text;
}

const module = await bundle("ifquill.js");
await writeFile(join(out, "ifquill.mjs"), module);
await copyFile(join(web, "src", "ifquill.d.ts"), join(out, "ifquill.d.ts"));

// The page: its script and styles inlined, so it is one file that works
// from disk. "</script" can only stand in a string there; escaped, it reads
// the same.
const script = (await bundle("page.js", { minify: true })).replaceAll("</script", "<\\/script");
const style = await readFile(join(web, "src", "page.css"), "utf8");
const template = await readFile(join(web, "src", "page.html"), "utf8");
const page = template
  .replace("/* page.css */", () => style.trim())
  .replace("/* page.js */", () => script.trim());
await writeFile(join(out, "ifquill.html"), page);

// The npm package: `npm pack` in the output folder makes its tarball.
const version = (await readFile(join(root, "VERSION"), "utf8")).split("\n")[0].trim();
const manifest = JSON.parse(await readFile(join(web, "package.json"), "utf8"));
manifest.version = version;
delete manifest.devDependencies;
await writeFile(join(out, "package.json"), JSON.stringify(manifest, null, 2) + "\n");
await copyFile(join(web, "README.md"), join(out, "README.md"));
await copyFile(join(root, "LICENSE"), join(out, "LICENSE"));
