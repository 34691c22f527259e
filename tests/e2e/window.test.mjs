// The window of the installed program: its size and minimum size, the page
// served from data inside the executable, what a screenshot shows, and how
// the program refuses to start without a display or to be automated unasked.
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { launchBlanko, startDriver } from "./lib/app.mjs";
import { Session } from "./lib/webdriver.mjs";
import { waitFor } from "./lib/processes.mjs";
import { findWindow, windowGeometry, x11 } from "./lib/x11.mjs";

const buildDir = process.env.BLANKO_BUILD_DIR;
const sourceDir = process.env.BLANKO_SOURCE_DIR;
const output = process.env.BLANKO_E2E_OUTPUT ?? os.tmpdir();
let prefix;
let installed;
let app;

before(async () => {
  // The installed tree has no page files beside the program: what the window
  // shows can only come from inside the executable.
  prefix = fs.mkdtempSync(path.join(os.tmpdir(), "blanko-prefix-"));
  execFileSync("cmake", ["--install", buildDir, "--prefix", prefix], { stdio: "ignore" });
  installed = path.join(prefix, "bin", "blanko");
  app = await launchBlanko({ binary: installed });
});
after(async () => {
  await app?.close();
  if (prefix) fs.rmSync(prefix, { recursive: true, force: true });
});

test("the installed tree holds both programs, the tool links, the launcher and the icon", () => {
  for (const file of ["bin/blanko", "bin/blanko-cli", "share/applications/app.blanko.desktop",
    "share/icons/hicolor/scalable/apps/app.blanko.svg"]) {
    assert.ok(fs.existsSync(path.join(prefix, file)), file);
  }
  assert.ok(fs.lstatSync(path.join(prefix, "share/blanko/tools/bin/qpdf")).isSymbolicLink());
  const pageFiles = execFileSync("find", [prefix, "-name", "*.html", "-o", "-name", "main.js", "-o",
    "-name", "list.mjs"], { encoding: "utf8" });
  assert.equal(pageFiles, "", "no page file was installed");
});

test("the window opens at 1040 × 720 with a minimum of 860 × 560, titled Blanko", async () => {
  assert.equal(await app.session.title(), "Blanko");
  assert.deepEqual(await app.session.execute("return [innerWidth, innerHeight]"), [1040, 720]);
  const id = await findWindow(app.display, "Blanko");
  const geometry = await windowGeometry(app.display, id);
  assert.deepEqual([geometry.width, geometry.height], [1040, 720]);
  const hints = await x11(app.display, "xprop", ["-id", id, "WM_NORMAL_HINTS"]);
  assert.match(hints, /minimum size: 860 by 560/);
  assert.doesNotMatch(hints, /maximum size/, "no maximum size: it may be made as large as the screen");
});

test("the page comes from the program under blanko://, unknown keys give the start document",
  async () => {
    assert.equal(await app.session.url(), "blanko://localhost/index.html");
    const served = await app.session.executeAsync(`
      const done = arguments[0];
      Promise.all(["/index.html", "/main.js", "/list.mjs", "/styles.css", "/logo.svg", "/mark.svg",
        "/gibt-es-nicht"]
        .map((key) => fetch(key).then((response) => response.text()))).then(done);`);
    const file = (name) => fs.readFileSync(path.join(sourceDir, "ui", name), "utf8");
    assert.deepEqual(served, ["index.html", "main.js", "list.mjs", "styles.css", "logo.svg",
      "mark.svg", "index.html"].map(file));
    const executable = fs.readFileSync(installed);
    assert.equal(executable.indexOf(path.join(sourceDir, "ui")), -1,
      "the program names no page folder to read from");
    assert.deepEqual(await app.session.execute(
      "return [typeof window.blanko.invoke, typeof window.blanko.listen]"), ["function", "function"]);
  });

test("a screenshot shows the page in the 1040 × 720 window", async () => {
  fs.mkdirSync(output, { recursive: true });
  const shot = path.join(output, "window.png");
  const id = await findWindow(app.display, "Blanko");
  const { x, y, width, height } = await windowGeometry(app.display, id);
  assert.deepEqual([width, height], [1040, 720]);
  // The first frames may still be on their way to the screen: look again
  // until the page is there or the time is up.
  let deviation = 0;
  await waitFor(async () => {
    await x11(app.display, "import", ["-window", "root", shot]);
    deviation = Number(await x11(app.display, "convert", [shot, "-crop",
      `${width}x${height}+${x}+${y}`, "-colorspace", "Gray", "-format", "%[fx:standard_deviation]",
      "info:"]));
    return deviation > 0.02;
  }, { timeout: 10000, interval: 500, what: "the page on the screen" }).catch(() => {});
  assert.ok(deviation > 0.02, `the window shows more than one colour (${deviation}); see ${shot}`);
});

test("the page's confirm is a dialog over the window: Escape answers false, Return true",
  async () => {
    const window = await findWindow(app.display, "Blanko");
    for (const [key, answer] of [["Escape", false], ["Return", true]]) {
      await app.session.execute(
        "window.answer = 'offen'; setTimeout(() => { window.answer = confirm('Weiter?'); }, 0)");
      // No WebDriver call while the dialog is open: the driver would dismiss it.
      await new Promise((resolve) => setTimeout(resolve, 500));
      await x11(app.display, "xdotool", ["windowfocus", "--sync", window, "key", key]);
      await waitFor(async () => (await app.session.execute("return window.answer")) === answer,
        { what: `the answer after ${key}` });
    }
  });

test("without a display the program ends with status 101 and says why", async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = await promisify(execFile)(installed, [], { env }).catch((error) => error);
  assert.equal(result.code, 101);
  assert.match(result.stderr, /Blanko konnte nicht gestartet werden: keine grafische Anzeige/);
});

test("without --automation WebDriver cannot take the window over", async () => {
  const driver = await startDriver(app.display, app.home);
  try {
    // With the option a session stands within a second or two; without it
    // the program never lets the driver in.
    await assert.rejects(Session.create(driver.base, {
      "webkitgtk:browserOptions": { binary: installed, args: [] },
    }, { timeout: 8000 }));
  } finally {
    await driver.stop();
  }
});
