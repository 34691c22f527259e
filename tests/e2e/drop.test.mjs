// A real drag and drop under Xvfb: a GTK window offers files as a URI list,
// xdotool drags them with the mouse button held onto Blanko's window, and
// the page receives the drag events with the dropped paths, lights up its
// drop zone and lists what was dropped.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, beforeEach, test } from "node:test";

import { launchBlanko } from "./lib/app.mjs";
import { drag, grabPoint, overBlanko, showDragSource } from "./lib/drag.mjs";
import { makeJpeg, tempFolder } from "./lib/fixtures.mjs";
import { click } from "./lib/page.mjs";
import { waitFor } from "./lib/processes.mjs";

let app;
before(async () => {
  app = await launchBlanko();
  // The test listens to the window's events through the page's own bridge,
  // beside the page script, and notes each with the drop highlight as the
  // page has just set it.
  await app.session.execute(`
    window.recorded = [];
    for (const name of ["drag-enter", "drag-over", "drag-leave", "drag-drop"]) {
      window.blanko.listen(name, (event) => window.recorded.push({
        event: event.event, payload: event.payload,
        hover: document.getElementById("drop").classList.contains("hover") }));
    }`);
});
after(async () => { await app?.close(); });
beforeEach(async () => { await app.session.execute("window.recorded.length = 0"); });

// As JSON text made in the page: a path that is no UTF-8 holds lone
// surrogates, which JSON.stringify writes as escapes that survive WebDriver.
const events = async () =>
  JSON.parse(await app.session.execute("return JSON.stringify(window.recorded)"));
const shown = async () => JSON.parse(await app.session.execute(`return JSON.stringify({
  hover: document.getElementById("drop").classList.contains("hover"),
  cards: [...document.querySelectorAll("#list .card")].map((card) => card.dataset.path) })`));

test("files dropped on the window reach the page as drag-drop with their paths", async (t) => {
  const folder = tempFolder(t);
  fs.writeFileSync(path.join(folder, "a.jpg"), "a");
  fs.writeFileSync(path.join(folder, "b c.jpg"), "b");
  fs.mkdirSync(path.join(folder, "Ordner"));
  // A name that is not valid UTF-8, as an old file system may hold.
  const latin1 = Buffer.concat([Buffer.from(`${folder}/caf`), Buffer.from([0xe9]),
    Buffer.from(".jpg")]);
  fs.renameSync(makeJpeg(folder, "tagged.jpg", ["-Artist=Max Mustermann"]), latin1);
  const closeSource = await showDragSource(app, `${folder}/`);
  t.after(closeSource);

  await drag(app, [[1100, 300], [900, 340], overBlanko, [overBlanko[0] + 5, overBlanko[1]]]);

  const received = await events();
  const names = received.map((entry) => entry.event);
  assert.equal(names[0], "drag-enter", names.join());
  assert.equal(names.at(-1), "drag-drop", names.join());
  assert.ok(!names.includes("drag-leave"), "a drop is not also a leave");
  // The byte that is no UTF-8 arrives as a lone surrogate (shown as U+FFFD),
  // which leads back to the file's exact name.
  assert.deepEqual(received.at(-1).payload, {
    paths: ["Ordner", "a.jpg", "b c.jpg", "caf\uDCE9.jpg"].map((name) => path.join(folder, name)),
  });
  assert.ok(received[0].hover, "the drop zone lights up while files are over it");
  assert.equal(received.at(-1).hover, false, "and goes dark at the drop");
  // The empty folder holds nothing to read: the user sees the three files.
  await waitFor(async () => (await shown()).cards.length === 3, { what: "the three cards" });
  assert.deepEqual(await shown(), {
    hover: false,
    cards: [`${folder}/a.jpg`, `${folder}/b c.jpg`, `${folder}/caf\uDCE9.jpg`],
  });
  assert.equal(await app.session.url(), "blanko://localhost/index.html",
    "the page was not navigated to a dropped file");

  // Cleaning from the window finds the file by its exact name.
  await click(app.session, "#clean");
  const summary = () => app.session.execute("return document.getElementById('summary').textContent");
  await waitFor(async () => (await summary()).startsWith("Fertig"), { what: "the results" });
  assert.equal(fs.readFileSync(latin1).includes("Mustermann"), false);
});

test("a drag that passes over the window and leaves it again ends with drag-leave", async (t) => {
  const folder = tempFolder(t);
  fs.writeFileSync(path.join(folder, "x.pdf"), "x");
  const closeSource = await showDragSource(app, `${folder}/`);
  t.after(closeSource);
  const before = await shown();

  await drag(app, [[1100, 300], overBlanko, [overBlanko[0] + 20, overBlanko[1]], [1100, 300],
    grabPoint]);

  const received = await events();
  const names = received.map((entry) => entry.event);
  assert.equal(names[0], "drag-enter", names.join());
  assert.ok(names.includes("drag-over"), names.join());
  assert.equal(names.at(-1), "drag-leave", names.join());
  assert.ok(!names.includes("drag-drop"));
  for (const entry of received) {
    assert.deepEqual(entry.payload, { paths: [path.join(folder, "x.pdf")] });
    assert.equal(entry.hover, entry.event !== "drag-leave", entry.event);
  }
  assert.deepEqual(await shown(), before, "nothing was added and the highlight is gone");
});
