// Drives Debian's chromium (headless) for the dashboard tests: one browser per run, commands as
// JSON lines on standard input, one JSON line answer each on standard output.
//   {"id", "op": "open", "page", "url", "width", "height", "scale"}  a fresh context (own cookies)
//                                                           and page; scale: pixels per CSS pixel (1)
//   {"id", "op": "wait", "page", "js", "timeout"}             until the expression is truthy; its value
//   {"id", "op": "eval", "page", "js"}                        the expression's value
//   {"id", "op": "screenshot", "page", "path"}
//   {"id", "op": "close", "page"}
// Each page records dialogs, console errors and requests to other origins ("events" op).
import { chromium } from "playwright-core";
import readline from "node:readline";

const executablePath = process.env.TALVO_CHROMIUM || "/usr/bin/chromium";
// The browser's own background requests go nowhere: no name resolves and the proxy for anything
// but loopback is a closed local port.
const browser = await chromium.launch({
  executablePath,
  headless: true,
  args: [
    "--no-sandbox",
    "--disable-background-networking",
    "--disable-component-update",
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1",
    "--proxy-server=127.0.0.1:9",
  ],
});
const pages = new Map();

async function run(command) {
  const entry = pages.get(command.page);
  switch (command.op) {
    case "open": {
      if (entry) await entry.context.close();
      const context = await browser.newContext({
        viewport: { width: command.width || 1280, height: command.height || 800 },
        deviceScaleFactor: command.scale || 1,
      });
      const page = await context.newPage();
      const record = { context, page, dialogs: [], errors: [], foreign: [] };
      page.on("dialog", (d) => { record.dialogs.push(d.message()); d.dismiss().catch(() => {}); });
      page.on("console", (m) => { if (m.type() === "error") record.errors.push(m.text()); });
      page.on("request", (r) => {
        const origin = new URL(command.url).origin;
        if (!r.url().startsWith(origin) && !r.url().startsWith(origin.replace("http", "ws")))
          record.foreign.push(r.url());
      });
      pages.set(command.page, record);
      const response = await page.goto(command.url, { waitUntil: "load" });
      return { status: response ? response.status() : 0, url: page.url() };
    }
    case "wait": {
      // Polled from here: the page's policy forbids the string evaluation waitForFunction uses.
      const end = Date.now() + (command.timeout || 5000);
      for (;;) {
        // A page that navigates meanwhile (a link followed) is asked again once the next one is there.
        const value = await entry.page.evaluate(command.js).catch((error) => {
          if (/context was destroyed|navigation/i.test(String(error.message))) return null;
          throw error;
        });
        if (value) return { value };
        if (Date.now() > end) throw new Error(`timed out waiting for ${command.js}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    }
    case "eval":
      return { value: await entry.page.evaluate(command.js) };
    case "screenshot":
      await entry.page.screenshot({ path: command.path, fullPage: true });
      return {};
    case "events":
      return { dialogs: entry.dialogs, errors: entry.errors, foreign: entry.foreign };
    case "close":
      if (entry) await entry.context.close();
      pages.delete(command.page);
      return {};
    default:
      throw new Error(`unknown op ${command.op}`);
  }
}

const lines = readline.createInterface({ input: process.stdin });
process.stdout.write(JSON.stringify({ ready: true, version: browser.version() }) + "\n");
for await (const line of lines) {
  let command = {};
  try {
    command = JSON.parse(line);
    const result = await run(command);
    process.stdout.write(JSON.stringify({ id: command.id, ok: true, ...result }) + "\n");
  } catch (error) {
    process.stdout.write(JSON.stringify({ id: command.id, ok: false, error: String(error.message || error) }) + "\n");
  }
}
await browser.close();
