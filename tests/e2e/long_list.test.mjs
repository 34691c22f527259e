// A long list in the real window: only the cards near the view are in the
// document, and a person scrolling through it sees every card in its place,
// with the state it was left in. One window serves every step; each step
// starts from what the one before left.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { launchBlanko } from "./lib/app.mjs";
import { dropOnBlanko } from "./lib/drag.mjs";
import { makeDocx, makeJpeg, makePdf } from "./lib/fixtures.mjs";
import { click, scrollToCard, screenshot, view, waitForView } from "./lib/page.mjs";

const count = 300;
let app;
let root;
let folder;
let names;

before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), "blanko-e2e-long-"));
  folder = path.join(root, "drop-viele", "Viele");
  fs.mkdirSync(folder, { recursive: true });
  // Cards of several heights once open: photos with one, three or five
  // private entries, and now and then a PDF or a Word document; photos with
  // two only near the end, so that their height is learned only there.
  const late = makeJpeg(root, "zwei.jpg", ["-Artist=Erika Mustermann", "-Model=Kamera X"]);
  const photos = [
    makeJpeg(root, "eins.jpg", ["-Artist=Erika Mustermann"]),
    makeJpeg(root, "drei.jpg", ["-Artist=Erika Mustermann", "-Model=Kamera X", "-GPSLatitude=48.1",
      "-GPSLatitudeRef=N"]),
    makeJpeg(root, "fuenf.jpg", ["-Artist=Erika Mustermann", "-Model=Kamera X", "-Make=Hersteller",
      "-DateTimeOriginal=2023:07:14 10:00:00", "-GPSLatitude=48.1", "-GPSLatitudeRef=N"]),
  ];
  const pdf = makePdf(root, "bericht.pdf");
  const docx = makeDocx(root, "brief.docx");
  names = [];
  for (let i = 0; i < count; i += 1) {
    const stem = `datei-${String(i).padStart(3, "0")}`;
    const [model, extension] = i >= 270 && i < 295 ? [late, "jpg"] : i % 37 === 5 ? [pdf, "pdf"]
      : i % 41 === 9 ? [docx, "docx"] : [photos[i % 3], "jpg"];
    fs.copyFileSync(model, path.join(folder, `${stem}.${extension}`));
    names.push(`${stem}.${extension}`);
  }
  app = await launchBlanko();
});
after(async () => {
  await app?.close();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

const inFolder = (name) => path.join(folder, name);
const head = (file) => `#list > .card[data-path="${file}"] > .card-head`;

// Runs `script` in the page, then gives the page two frames: the scroll
// events it caused are handled and the page has drawn what they brought.
const thenFrames = (script) => app.session.executeAsync(`
  const done = arguments[0];
  ${script}
  requestAnimationFrame(() => requestAnimationFrame(() => done()));`);

// The main region's scroll position and where each card in the document
// lies on the screen, by path.
const screen = () => app.session.execute(`
  const region = document.getElementById("drop");
  const box = region.getBoundingClientRect();
  return {
    scrollTop: region.scrollTop,
    maxScrollTop: region.scrollHeight - region.clientHeight,
    view: [box.top, box.bottom],
    cards: [...document.querySelectorAll("#list > .card")].map((card) => {
      const rect = card.getBoundingClientRect();
      return [card.dataset.path, rect.top, rect.bottom];
    }),
  };`);

// Scrolls down the way a person drags the scroll bar to its end, until the
// end stays put: the list's height may change as cards are laid out.
async function scrollToEnd() {
  for (let tries = 0; tries < 20; tries += 1) {
    await thenFrames(`const region = document.getElementById("drop");
      region.scrollTop = region.scrollHeight;`);
    const now = await screen();
    if (Math.abs(now.scrollTop - now.maxScrollTop) < 1 && now.cards.at(-1)?.[0] === inFolder(names.at(-1))) {
      return now;
    }
  }
  throw new Error("the end of the list did not stay put");
}

test("a long list has only the cards near the view in the document, in the list's order", async () => {
  await dropOnBlanko(app, `${path.dirname(folder)}/`);
  const now = await waitForView(app.session, (v) => v.listed.length === count, "the cards", 120000);
  assert.deepEqual(now.listed.map((card) => card.path), [...names].sort().map(inFolder));
  assert.equal(now.count, `${count} Dateien`);
  assert.ok(now.cards.length > 5 && now.cards.length < 60, `${now.cards.length} cards made`);
  assert.deepEqual(now.cards.map((card) => card.path),
    now.listed.slice(0, now.cards.length).map((c) => c.path), "the first cards, in order");
  assert.deepEqual(now.cards.slice(0, 3).map((card) => [card.name, card.chips]), [
    ["datei-000.jpg", ["Ersteller"]],
    ["datei-001.jpg", ["Standort", "Ersteller", "Gerät"]],
    ["datei-002.jpg", ["Standort", "Ersteller", "Gerät", "Datum"]],
  ]);
  await screenshot(app, "long-list.png");
});

test("the scroll bar reaches the last card, which shows its own name and chips", async () => {
  const end = await scrollToEnd();
  const [lastPath, , lastBottom] = end.cards.at(-1);
  assert.equal(lastPath, inFolder("datei-299.jpg"));
  // The main region's padding lies below the last card.
  assert.ok(Math.abs(end.view[1] - 18 - lastBottom) < 2,
    `last card ends at ${lastBottom}, view at ${end.view[1]}`);
  const last = (await view(app.session)).cards.at(-1);
  assert.deepEqual([last.name, last.chips, last.open],
    ["datei-299.jpg", ["Standort", "Ersteller", "Gerät", "Datum"], false]);

  // A card opened at the very end stays where it is, and its body shows below.
  await click(app.session, head(inFolder("datei-299.jpg")));
  const opened = await screen();
  assert.deepEqual(opened.cards.at(-1)[1], end.cards.at(-1)[1], "its head did not move");
  assert.ok(opened.cards.at(-1)[1] < opened.view[1] - 40, "and is in view");
  const card = (await view(app.session)).cards.at(-1);
  assert.deepEqual([card.open, card.bodyShown, card.chevron], [true, true, "▾"]);
  await click(app.session, head(inFolder("datei-299.jpg")));
});

test("a card opened far down keeps its state while it is out of the document", async () => {
  const file = inFolder("datei-250.jpg");
  await scrollToCard(app.session, file);
  await click(app.session, head(file));
  await click(app.session, `${head(file)} + .card-body details.tech > summary`);
  let card = (await view(app.session)).cards.find((c) => c.path === file);
  assert.deepEqual([card.open, card.techOpen], [true, true]);
  await screenshot(app, "long-list-one-open.png");

  await thenFrames(`document.getElementById("drop").scrollTop = 0;`);
  let now = await view(app.session);
  assert.ok(!now.cards.some((c) => c.path === file), "scrolled away, it left the document");
  assert.equal(now.listed.find((c) => c.path === file).open, true);

  await scrollToCard(app.session, file);
  card = (await view(app.session)).cards.find((c) => c.path === file);
  assert.deepEqual([card.name, card.open, card.bodyShown, card.chevron, card.techOpen],
    ["datei-250.jpg", true, true, "▾", true]);
  assert.match(card.body, /Erika Mustermann/);

  // Closed and opened again, it shows its technical block closed, as ever.
  await click(app.session, head(file));
  await click(app.session, head(file));
  card = (await view(app.session)).cards.find((c) => c.path === file);
  assert.deepEqual([card.open, card.techOpen], [true, false]);
  await click(app.session, head(file));
  now = await view(app.session);
  assert.ok(now.listed.every((c) => !c.open));
});

test("Alle ausklappen opens the cards not in the document, and scrolling through them shows no jump",
  async () => {
    await thenFrames(`document.getElementById("drop").scrollTop = 0;`);
    await click(app.session, "#toggle-all");
    let now = await view(app.session);
    assert.equal(now.toggleAll, "Alle einklappen");
    assert.ok(now.listed.every((c) => c.open), "every listed card is open");
    assert.ok(now.cards.every((c) => c.open && c.bodyShown && c.chevron === "▾"));
    assert.ok(now.cards.length < 15, `${now.cards.length} open cards made`);
    await screenshot(app, "long-list-all-open.png");

    // Cards far down were never made before they were opened.
    const end = await scrollToEnd();
    now = await view(app.session);
    assert.equal(now.cards.at(-1).name, "datei-299.jpg");
    assert.ok(now.cards.every((c) => c.open && c.bodyShown), "the last cards show open");

    // Upwards through cards made for the first time: every card in view
    // moves by exactly what was scrolled, whatever its true height.
    let before = end;
    for (let step = 0; step < 25; step += 1) {
      await thenFrames(`document.getElementById("drop").scrollTop -= 240;`);
      const after = await screen();
      const moved = after.cards.filter(([file]) => before.cards.some(([other]) => other === file))
        .map(([file, top]) => top - before.cards.find(([other]) => other === file)[1]);
      assert.ok(moved.length > 0, `step ${step} keeps some card`);
      for (const distance of moved) {
        assert.ok(Math.abs(distance - 240) < 1, `step ${step}: moved ${distance}`);
      }
      before = after;
    }

    await click(app.session, "#toggle-all");
    now = await view(app.session);
    assert.equal(now.toggleAll, "Alle ausklappen");
    assert.ok(now.listed.every((c) => !c.open));
  });

test("the keys scroll the list on after the card pressed last has left the document", async () => {
  await thenFrames(`document.getElementById("drop").scrollTop = 0;`);
  const file = inFolder("datei-001.jpg");
  await click(app.session, head(file));
  await click(app.session, head(file));
  const pageDown = { type: "key", id: "keys", actions: [] };
  for (let i = 0; i < 6; i += 1) {
    pageDown.actions.push({ type: "keyDown", value: "\uE00F" }, { type: "keyUp", value: "\uE00F" });
  }
  let now = await screen();
  for (let round = 0; round < 3; round += 1) {
    const before = now.scrollTop;
    await app.session.command("POST", "/actions", { actions: [pageDown] });
    await app.session.command("DELETE", "/actions");
    now = await waitForScroll(before);
  }
  assert.ok(!now.cards.some(([path]) => path === file), "the pressed card left the document");
});

// The screen once the main region has scrolled down from `from` and come to rest.
async function waitForScroll(from) {
  let last = await screen();
  for (let tries = 0; tries < 50; tries += 1) {
    await thenFrames("");
    const now = await screen();
    if (now.scrollTop > from && now.scrollTop === last.scrollTop) return now;
    last = now;
  }
  throw new Error(`the list did not scroll on from ${from}`);
}
