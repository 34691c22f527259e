// A real drag and drop under Xvfb: a GTK window offers files as a URI list,
// xdotool drags them with the mouse button held onto Blanko's window, and
// the page receives the drag events with the dropped paths.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, beforeEach, test } from "node:test";

import { launchBlanko, paths } from "./lib/app.mjs";
import { tempFolder } from "./lib/fixtures.mjs";
import { startProcess, stopProcess } from "./lib/processes.mjs";
import { findWindow, x11 } from "./lib/x11.mjs";

// Blanko's window lies at the top left of the screen; the source beside it.
const source = { x: 1200, y: 100 };
const grab = [source.x + 100, source.y + 100];
const overBlanko = [520, 360];

let app;
before(async () => { app = await launchBlanko(); });
after(async () => { await app?.close(); });
beforeEach(async () => { await app.session.execute("window.receivedEvents.length = 0"); });

async function showDragSource(t, folder) {
  const child = startProcess(paths.dragSource, [folder, String(source.x), String(source.y)],
    { env: { ...process.env, DISPLAY: app.display.name, NO_AT_BRIDGE: "1" } });
  t.after(() => stopProcess(child));
  await findWindow(app.display, "Ziehquelle");
}

// Presses on the source and moves in small steps along `route` with the
// button held, the way a hand would, then lets go.
async function drag(route) {
  const steps = ["mousemove", ...grab, "mousedown", "1", "sleep", "0.2",
    "mousemove", String(grab[0] - 10), String(grab[1]), "sleep", "0.2"];
  for (const [x, y] of route) steps.push("mousemove", String(x), String(y), "sleep", "0.25");
  steps.push("mouseup", "1", "sleep", "0.5");
  await x11(app.display, "xdotool", steps);
}

const events = () => app.session.execute("return window.receivedEvents");

test("files dropped on the window reach the page as drag-drop with their paths", async (t) => {
  const folder = tempFolder(t);
  fs.writeFileSync(path.join(folder, "a.jpg"), "a");
  fs.writeFileSync(path.join(folder, "b c.jpg"), "b");
  fs.mkdirSync(path.join(folder, "Ordner"));
  // A name that is not valid UTF-8, as an old file system may hold.
  fs.writeFileSync(Buffer.concat([Buffer.from(`${folder}/caf`), Buffer.from([0xe9]),
    Buffer.from(".jpg")]), "c");
  await showDragSource(t, folder);

  await drag([[1100, 300], [900, 340], overBlanko, [overBlanko[0] + 5, overBlanko[1]]]);

  const received = await events();
  const names = received.map((entry) => entry.event);
  assert.equal(names[0], "drag-enter", names.join());
  assert.equal(names.at(-1), "drag-drop", names.join());
  assert.ok(!names.includes("drag-leave"), "a drop is not also a leave");
  assert.deepEqual(received.at(-1).payload, {
    paths: ["Ordner", "a.jpg", "b c.jpg", "caf\uFFFD.jpg"].map((name) => path.join(folder, name)),
  });
  assert.equal(await app.session.url(), "blanko://localhost/index.html",
    "the page was not navigated to a dropped file");
});

test("a drag that passes over the window and leaves it again ends with drag-leave", async (t) => {
  const folder = tempFolder(t);
  fs.writeFileSync(path.join(folder, "x.pdf"), "x");
  await showDragSource(t, folder);

  await drag([[1100, 300], overBlanko, [overBlanko[0] + 20, overBlanko[1]], [1100, 300],
    grab]);

  const received = await events();
  const names = received.map((entry) => entry.event);
  assert.equal(names[0], "drag-enter", names.join());
  assert.ok(names.includes("drag-over"), names.join());
  assert.equal(names.at(-1), "drag-leave", names.join());
  assert.ok(!names.includes("drag-drop"));
  for (const entry of received) {
    assert.deepEqual(entry.payload, { paths: [path.join(folder, "x.pdf")] });
  }
});
