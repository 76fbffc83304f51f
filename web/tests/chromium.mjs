// Debian's Chromium, headless, through puppeteer-core, with everything that
// could reach out switched off; puppeteer never fetches a browser of its own.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import puppeteer from "puppeteer-core";

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      if (folder && existsSync(join(folder, name))) return join(folder, name);
    }
  }
  throw new Error("chromium is missing: install Debian's chromium package, or name the browser in CHROMIUM");
}

// A browser with a fresh profile, removed again by close(). Without SIMD,
// V8 is told the processor lacks SSE4.1, below which it has no WebAssembly
// SIMD. More switches come in `args`.
export async function launchChromium({ simd = true, args: more = [] } = {}) {
  const userData = mkdtempSync(join(tmpdir(), "ifquill-chromium-"));
  const args = [
    "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-default-apps", "--disable-extensions",
    "--no-default-browser-check",
    // Nothing can reach out, should anything try.
    "--proxy-server=http://127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
  ];
  if (!simd) args.push("--js-flags=--no-enable-sse4-1");
  args.push(...more);
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, userDataDir: userData, args });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(userData, { recursive: true, force: true });
  };
  return browser;
}
