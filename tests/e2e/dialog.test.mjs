// pick_files opens the system's open dialog on the window's thread while the
// command waits: cancelling answers [] and changes nothing on the page,
// choosing several files lists them in the dialog's order. xdotool works the
// dialog like a keyboard user.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { launchBlanko } from "./lib/app.mjs";
import { tempFolder } from "./lib/fixtures.mjs";
import { click, view, waitForView } from "./lib/page.mjs";
import { waitFor } from "./lib/processes.mjs";
import { findWindow, x11 } from "./lib/x11.mjs";

let app;
before(async () => { app = await launchBlanko(); });
after(async () => { await app?.close(); });

async function keys(...steps) {
  await x11(app.display, "xdotool", steps);
}

test("cancelling the dialog answers an empty list and leaves the page as it was", async () => {
  const pending = app.invoke("pick_files");
  const dialog = await findWindow(app.display, "Dateien auswählen");
  // The page keeps running while the dialog is open: the call is still pending.
  assert.equal(await app.session.url(), "blanko://localhost/index.html");
  await keys("windowfocus", "--sync", dialog, "key", "Escape");
  assert.deepEqual(await pending, { value: [] });
});

test("the page's pick button opens the dialog; cancelling it leaves the empty page", async () => {
  const before = await view(app.session);
  await click(app.session, "#pick");
  const dialog = await findWindow(app.display, "Dateien auswählen");
  await keys("windowfocus", "--sync", dialog, "key", "Escape");
  await waitFor(async () => !(await x11(app.display, "xdotool",
    ["search", "--onlyvisible", "--name", "^Dateien auswählen$"]).catch(() => "")).trim(),
  { what: "the dialog to close" });
  assert.deepEqual(await view(app.session), before);
  assert.equal(before.empty, true);
});

test("several files chosen at once are listed as cards in the dialog's order", async (t) => {
  const folder = tempFolder(t);
  for (const name of ["b.jpg", "a.pdf", "c d.docx"]) {
    fs.writeFileSync(path.join(folder, name), name);
  }

  await click(app.session, "#pick");
  const dialog = await findWindow(app.display, "Dateien auswählen");
  // Ctrl+L opens the location field (typing "/" would too, but the key
  // after it may land before the field is there); Return enters the folder,
  // then everything in it is selected and opened. On a busy machine a key
  // can still arrive before the dialog is ready for it, so the whole
  // sequence is repeated until the files are listed: it ends in the same
  // state from wherever the dialog stands.
  const listed = waitForView(app.session, (now) => now.cards.length > 0, "the cards")
    .then(() => true);
  for (let attempt = 0; attempt < 4; attempt += 1) {
    await keys("windowfocus", "--sync", dialog, "key", "ctrl+l", "sleep", "1", "key", "ctrl+a");
    await keys("type", "--delay", "20", `${folder}/`);
    await keys("sleep", "0.5", "key", "Return", "sleep", "1.5", "key", "ctrl+a", "sleep", "0.5",
      "key", "Return");
    const waited = new Promise((resolve) => setTimeout(resolve, 5000, false));
    if (await Promise.race([listed, waited])) break;
  }
  await listed;
  const now = await view(app.session);
  assert.deepEqual(now.cards.map((card) => card.path),
    ["a.pdf", "b.jpg", "c d.docx"].map((name) => path.join(folder, name)));
  assert.equal(now.count, "3 Dateien");
});
