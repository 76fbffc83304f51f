// Makes the one-file module and the one-file page from web/src and the two
// builds of the core: node web/bundle.mjs WASM_FOLDER OUTPUT_FOLDER
import { readFile, writeFile, copyFile } from "node:fs/promises";
import { join } from "node:path";
import { bundle, page, root, web } from "./bundling.mjs";

const [objects, out] = process.argv.slice(2);

await writeFile(join(out, "ifquill.mjs"), await bundle("ifquill.js", objects));
await copyFile(join(web, "src", "ifquill.d.ts"), join(out, "ifquill.d.ts"));

await writeFile(join(out, "ifquill.html"), await page(objects));

// The npm package: `npm pack` in the output folder makes its tarball.
const version = (await readFile(join(root, "VERSION"), "utf8")).split("\n")[0].trim();
const manifest = JSON.parse(await readFile(join(web, "package.json"), "utf8"));
manifest.version = version;
delete manifest.devDependencies;
await writeFile(join(out, "package.json"), JSON.stringify(manifest, null, 2) + "\n");
await copyFile(join(web, "README.md"), join(out, "README.md"));
await copyFile(join(root, "LICENSE"), join(out, "LICENSE"));
