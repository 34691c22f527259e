// The page as a user works it, in the real window with real files: folders
// dropped by a real drag, cards opened and closed, files cleaned with each
// switch, drops while the page is busy, "Leeren" during a read, and the
// update check. One window serves every step; each step starts from what
// the one before left.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { launchBlanko, paths } from "./lib/app.mjs";
import { dropOnBlanko } from "./lib/drag.mjs";
import { cliInvoke, makeBmp, makeDocx, makeJpeg, makePdf } from "./lib/fixtures.mjs";
import { sleep } from "./lib/processes.mjs";
import { click, promptText, screenshot, view, waitForView } from "./lib/page.mjs";

const longAgo = new Date("2020-01-01T12:00:00Z");
let app;
let root;
let fotos;

before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), "blanko-e2e-page-"));
  // Dropped as a folder: the drag offers the entries of "drop-fotos/".
  fotos = path.join(root, "drop-fotos", "Fotos");
  fs.mkdirSync(fotos, { recursive: true });
  makeJpeg(fotos, "urlaub.jpg", ["-Artist=Erika Mustermann", "-GPSLatitude=48.1",
    "-GPSLatitudeRef=N", "-Model=Kamera X", "-DateTimeOriginal=2023:07:14 10:00:00"]);
  makePdf(fotos, "bericht.pdf");
  makeDocx(fotos, "brief.docx");
  makeBmp(fotos, "leer.bmp");
  // A photo under an Office name: the Office road cannot open it, so it
  // fails with its reason and the file stays as it was.
  fs.renameSync(makeJpeg(fotos, "tarnung.jpg", ["-Artist=Erika Mustermann"]),
    path.join(fotos, "Tarnung.docx"));
  makeJpeg(fotos, "weg.jpg", ["-Model=Kamera Y"]);
  fs.writeFileSync(path.join(fotos, "notes.txt"), "nur Text\n");
  for (const name of fs.readdirSync(fotos)) fs.utimesSync(path.join(fotos, name), longAgo, longAgo);
  app = await launchBlanko();
});
after(async () => {
  await app?.close();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

const inFotos = (name) => path.join(fotos, name);
const head = (file) => `#list > .card[data-path="${file}"] > .card-head`;
const modified = (file) => fs.statSync(file).mtime.getTime();
const exifValue = (tag, file) =>
  execFileSync("exiftool", ["-q", "-s3", `-${tag}`, file], { encoding: "utf8" }).trim();

test("the empty page shows the drop zone and nothing of the list", async () => {
  const now = await view(app.session);
  assert.equal(now.empty, true);
  assert.deepEqual([now.listbar, now.list, now.actionbar], [false, false, false]);
  assert.deepEqual(await app.session.execute(`return [
    document.querySelector(".empty-title").textContent, document.querySelector(".empty-sub").textContent,
    document.getElementById("pick").textContent,
    ...[".topbar", ".brand", ".brand-text", "h1", ".update-btn"].map(
      (selector) => document.querySelector(selector).hasAttribute("data-window-drag"))]`),
  ["Dateien hierher ziehen", "Bilder · PDF · Video · Audio · Office · Web", "Dateien auswählen…",
    true, true, true, false, false]);
  await screenshot(app, "empty.png");
});

test("the update check says what it found and gives the button back", async () => {
  // Without a configured release address the check fails, and the page
  // shows the backend's own text.
  const { error } = await app.invoke("check_update");
  assert.equal(typeof error, "string");
  await click(app.session, "#update-btn");
  assert.equal(await promptText(app.session), `Update-Prüfung nicht möglich:\n${error}`);
  await app.session.command("POST", "/alert/accept", {});
  assert.deepEqual((await view(app.session)).update, { disabled: false, text: "Nach Updates suchen" });

  // The other answers come from a stand-in for the update commands, put
  // between the bridge and the window: it holds each call until the test
  // gives its answer.
  await app.session.execute(`
    const channel = window.webkit.messageHandlers.blanko;
    const post = channel.postMessage.bind(channel);
    window.updates = { calls: [], answer: null };
    channel.postMessage = (message) => {
      const { command } = JSON.parse(message);
      if (command !== "check_update" && command !== "install_update") return post(message);
      window.updates.calls.push(command);
      return new Promise((resolve) => { window.updates.answer = resolve; });
    };`);
  const answer = (value) => app.session.execute(
    "window.updates.answer(JSON.stringify({ value: arguments[0] }))", [value]);
  const calls = () => app.session.execute("return window.updates.calls");

  await click(app.session, "#update-btn");
  assert.deepEqual((await view(app.session)).update, { disabled: true, text: "Suche…" });
  await answer(null);
  assert.equal(await promptText(app.session), "Du bist auf dem aktuellen Stand.");
  await app.session.command("POST", "/alert/accept", {});
  assert.deepEqual((await view(app.session)).update, { disabled: false, text: "Nach Updates suchen" });

  await click(app.session, "#update-btn");
  await answer("2.1.0");
  assert.equal(await promptText(app.session), "Update auf Version 2.1.0 verfügbar. Jetzt installieren?");
  await app.session.command("POST", "/alert/dismiss", {});
  assert.deepEqual((await view(app.session)).update, { disabled: false, text: "Nach Updates suchen" });
  assert.deepEqual(await calls(), ["check_update", "check_update"], "declining installs nothing");

  await click(app.session, "#update-btn");
  await answer("2.1.0");
  await promptText(app.session);
  await app.session.command("POST", "/alert/accept", {});
  assert.deepEqual((await view(app.session)).update, { disabled: true, text: "Installiere…" });
  await answer(null);
  assert.equal(await promptText(app.session), "Update installiert. Bitte Blanko neu starten.");
  await app.session.command("POST", "/alert/accept", {});
  assert.deepEqual((await view(app.session)).update, { disabled: false, text: "Nach Updates suchen" });
  assert.deepEqual((await calls()).slice(-2), ["check_update", "install_update"]);
});

test("a dropped folder becomes one card per supported file, with chips, counts and summary",
  async () => {
    await dropOnBlanko(app, `${path.dirname(fotos)}/`);
    const now = await waitForView(app.session, (v) => v.cards.length > 0, "the cards");
    const reports = cliInvoke(paths.cli, "read_metadata", { paths: [fotos] });
    const names = ["Tarnung.docx", "bericht.pdf", "brief.docx", "leer.bmp", "urlaub.jpg", "weg.jpg"];
    assert.deepEqual(reports.map((report) => report.name), names, "notes.txt is not taken");
    assert.deepEqual(now.cards.map((card) => [card.path, card.name, card.kind, card.open, card.chevron]),
      names.map((name) => [inFotos(name), name, "inspected", false, "▸"]));
    assert.deepEqual(now.cards.map((card) => card.badge), reports.map((report) =>
      (report.private.length ? `${report.private.length} privat` : "sauber")));
    assert.deepEqual(Object.fromEntries(now.cards.map((card) => [card.name, card.chips])), {
      "Tarnung.docx": ["Ersteller"],
      "bericht.pdf": ["Ersteller", "Datum", "Software", "Text"],
      "brief.docx": ["Ersteller", "Text"],
      "leer.bmp": [],
      "urlaub.jpg": ["Standort", "Ersteller", "Gerät", "Datum"],
      "weg.jpg": ["Gerät"],
    });
    const privateCount = reports.reduce((sum, report) => sum + report.private.length, 0);
    assert.deepEqual(
      [now.empty, now.listbar, now.list, now.actionbar, now.count, now.toggleAll, now.summary, now.clean],
      [false, true, true, true, "6 Dateien", "Alle ausklappen",
        `6 Datei(en) · ${privateCount} private Metadaten`,
        { shown: true, disabled: false, text: "Alle Metadaten entfernen" }]);
    assert.equal(now.hover, false);
  });

test("cards open and close one by one and all together; the technical block on its own",
  async () => {
    const photo = inFotos("urlaub.jpg");
    const card = async (file) => (await view(app.session)).cards.find((c) => c.path === file);
    await click(app.session, head(photo));
    let now = await card(photo);
    assert.deepEqual([now.open, now.bodyShown, now.chevron, now.techOpen], [true, true, "▾", false]);
    assert.match(now.body, /Erika Mustermann/);

    // The summary line opens its own block; a click in the body changes nothing.
    await click(app.session, `${head(photo)} + .card-body details.tech > summary`);
    await click(app.session, `${head(photo)} + .card-body .meta-row`);
    now = await card(photo);
    assert.deepEqual([now.open, now.techOpen], [true, true]);
    assert.match(now.body, /technische Datei-Infos \(unbedenklich\)/);
    await screenshot(app, "open-card.png");

    // Opening another card leaves this one as it is; closing and opening it
    // again shows its technical block closed.
    await click(app.session, head(inFotos("leer.bmp")));
    assert.deepEqual([(await card(photo)).open, (await card(photo)).techOpen], [true, true]);
    const bmp = await card(inFotos("leer.bmp"));
    assert.match(bmp.body, /^Keine privaten Metadaten gefunden\./);
    await click(app.session, head(photo));
    await click(app.session, head(photo));
    assert.deepEqual([(await card(photo)).open, (await card(photo)).techOpen], [true, false]);

    await click(app.session, head(photo));
    await click(app.session, head(inFotos("leer.bmp")));
    assert.ok((await view(app.session)).cards.every((c) => !c.open && !c.bodyShown));

    await click(app.session, "#toggle-all");
    now = await view(app.session);
    assert.ok(now.cards.every((c) => c.open && c.chevron === "▾"));
    assert.ok(now.listed.every((c) => c.open), "the cards out of the document too");
    assert.equal(now.toggleAll, "Alle einklappen");
    await click(app.session, "#toggle-all");
    now = await view(app.session);
    assert.ok(now.cards.every((c) => !c.open));
    assert.ok(now.listed.every((c) => !c.open));
    assert.equal(now.toggleAll, "Alle ausklappen");
  });

test("a dropped file that is listed already is not read again; a new one beside it is",
  async () => {
    const before = await view(app.session);
    await dropOnBlanko(app, inFotos("urlaub.jpg"));
    await sleep(1000);
    assert.deepEqual(await view(app.session), before);

    // The folder's entries: six listed files and notes.txt, named directly.
    await dropOnBlanko(app, `${fotos}/`);
    const now = await waitForView(app.session, (v) => v.cards.length === 7, "the seventh card");
    assert.deepEqual(now.cards.at(-1), {
      ...now.cards.at(-1), name: "notes.txt", kind: "inspected", badge: "sauber", chips: [],
    });
    assert.equal(now.count, "7 Dateien");
  });

test("cleaning in place keeps the times, and every card shows its outcome closed", async () => {
  await click(app.session, head(inFotos("urlaub.jpg")));
  // A file that went away after it was listed fails on its own.
  fs.rmSync(inFotos("weg.jpg"));
  assert.deepEqual(await app.session.execute(
    "return [document.getElementById('preserve').checked, document.getElementById('copy').checked]"),
  [true, false]);

  await click(app.session, "#clean");
  const now = await waitForView(app.session, (v) => v.summary.startsWith("Fertig"), "the results");
  const outcome = Object.fromEntries(now.cards.map((card) => [card.name, [card.kind, card.badge]]));
  assert.deepEqual(outcome, {
    "Tarnung.docx": ["card-error", "Fehler"],
    "bericht.pdf": ["card-ok", "bereinigt"],
    "brief.docx": ["card-ok", "bereinigt"],
    "leer.bmp": ["card-ok", "bereinigt"],
    "urlaub.jpg": ["card-ok", "bereinigt"],
    "weg.jpg": ["card-error", "Fehler"],
    "notes.txt": ["card-ok", "bereinigt"],
  });
  const card = (name) => now.cards.find((c) => c.name === name);
  assert.equal(card("Tarnung.docx").middle, "⚠ Fehler");
  assert.match(card("Tarnung.docx").body,
    /^Nicht bereinigt, die Datei ist unverändert: das Dokument ist kein lesbares ZIP-Paket/);
  assert.equal(card("leer.bmp").middle, "✓ 0 Felder entfernt");
  assert.match(card("urlaub.jpg").middle, /^✓ \d+ Felder entfernt$/);
  assert.equal(card("urlaub.jpg").body,
    "Alle privaten Metadaten entfernt. Verbleibend: nur technische Datei-Infos (unbedenklich).");
  assert.equal(card("weg.jpg").middle, "⚠ Fehler");
  assert.match(card("weg.jpg").body, /^Metadaten nicht lesbar: /);
  assert.ok(now.listed.every((c) => !c.open), "cleaning closes every card");
  assert.equal(now.summary, "Fertig: 5 von 7 bereinigt");
  assert.equal(now.clean.shown, false);

  assert.equal(exifValue("Artist", inFotos("urlaub.jpg")), "");
  assert.equal(exifValue("Author", inFotos("bericht.pdf")), "");
  for (const name of ["urlaub.jpg", "bericht.pdf", "brief.docx", "leer.bmp"]) {
    assert.equal(modified(inFotos(name)), longAgo.getTime(), `${name} keeps its time`);
  }
  assert.deepEqual(fs.readdirSync(fotos).filter((name) => name.includes("_clean")), [],
    "no copy was made");

  // New files beside the finished ones: every kind of card at once.
  const neu = path.join(root, "drop-neu", "Neu");
  fs.mkdirSync(neu, { recursive: true });
  makeJpeg(neu, "neu.jpg", ["-GPSLatitude=52.5", "-GPSLatitudeRef=N", "-Artist=Erika Mustermann"]);
  await dropOnBlanko(app, `${path.dirname(neu)}/`);
  const mixed = await waitForView(app.session, (v) => v.cards.length === 8, "the new card");
  assert.deepEqual(mixed.cards.at(-1).chips, ["Standort", "Ersteller"]);
  assert.deepEqual(mixed.clean, { shown: true, disabled: false, text: "Alle Metadaten entfernen" });
  assert.match(mixed.summary, /^8 Datei\(en\) · [1-9]\d* private Metadaten$/);
  await screenshot(app, "every-kind.png");
});

test("a drop while the page reads is ignored, and Leeren empties the list at once", async () => {
  // A read that lasts many seconds however fast reading is: the number of
  // photos follows from how much longer sixty of them take here than ten
  // (the difference leaves out the start of the warm ExifTool sessions).
  const viele = path.join(root, "drop-viele", "Viele");
  fs.mkdirSync(viele, { recursive: true });
  const first = makeJpeg(viele, "bild-0000.jpg", ["-Artist=Erika Mustermann"]);
  const copyTo = (count) => {
    for (let i = fs.readdirSync(viele).length; i < count; ++i) {
      fs.copyFileSync(first, path.join(viele, `bild-${String(i).padStart(4, "0")}.jpg`));
    }
  };
  const readingTime = async (photos) => {
    copyTo(photos);
    const started = Date.now();
    await app.invoke("read_metadata", { paths: [viele] });
    return Date.now() - started;
  };
  const ten = await readingTime(10);
  const perPhoto = Math.max(1, (await readingTime(60)) - ten) / 50;
  // At least some thousand: the second drag takes seconds, and a read that
  // ends before "Leeren" is clicked leaves nothing to arrive afterwards.
  const count = Math.min(3000, Math.max(1500, Math.ceil(16000 / perPhoto)));
  copyTo(count);
  const andere = path.join(root, "drop-andere", "Andere");
  fs.mkdirSync(andere, { recursive: true });
  makeJpeg(andere, "anders.jpg", ["-Artist=X"]);

  await dropOnBlanko(app, `${path.dirname(viele)}/`);
  let now = await waitForView(app.session, (v) => v.clean.text === "Bereinige…", "the read");
  assert.equal(now.clean.disabled, true);

  await dropOnBlanko(app, `${path.dirname(andere)}/`);
  now = await view(app.session);
  assert.equal(now.clean.text, "Bereinige…", "the first read was still under way");
  assert.equal(now.hover, false, "the highlight went away all the same");

  await click(app.session, "#reset");
  now = await view(app.session);
  assert.deepEqual([now.empty, now.listbar, now.list, now.actionbar, now.cards.length],
    [true, false, false, false, 0]);

  // The reports that arrive afterwards are all that is listed.
  now = await waitForView(app.session, (v) => v.listed.length > 0, "the reports after Leeren",
    150000);
  assert.deepEqual(now.listed.map((card) => card.path),
    fs.readdirSync(viele).sort().map((name) => path.join(viele, name)));
  assert.deepEqual([now.count, now.clean],
    [`${count} Dateien`, { shown: true, disabled: false, text: "Alle Metadaten entfernen" }]);
});

test("with Original behalten a copy is cleaned and the original stays as it was", async () => {
  await click(app.session, "#reset");
  const kopie = path.join(root, "drop-kopie", "Kopie");
  fs.mkdirSync(kopie, { recursive: true });
  const photo = makeJpeg(kopie, "strand.jpg", ["-Artist=Erika Mustermann", "-Model=Kamera X"]);
  fs.utimesSync(photo, longAgo, longAgo);
  const original = fs.readFileSync(photo);
  await dropOnBlanko(app, `${path.dirname(kopie)}/`);
  await waitForView(app.session, (v) => v.cards.length === 1, "the card");
  // The switches, by the box and by the text beside it.
  await click(app.session, "#preserve");
  await click(app.session, "label.toggle:has(#copy)");
  assert.deepEqual(await app.session.execute(
    "return [document.getElementById('preserve').checked, document.getElementById('copy').checked]"),
  [false, true]);

  await click(app.session, "#clean");
  await waitForView(app.session, (v) => v.summary === "Fertig: 1 von 1 bereinigt", "the result");
  await click(app.session, head(photo));
  const [card] = (await view(app.session)).cards;
  assert.deepEqual([card.name, card.kind, card.middle], ["strand.jpg", "card-ok", "✓ 2 Felder entfernt"]);
  assert.equal(card.body, "Alle privaten Metadaten entfernt. Verbleibend: nur technische Datei-Infos " +
    "(unbedenklich).\nBereinigte Kopie gespeichert: strand_clean.jpg (Original unverändert).");

  assert.deepEqual(fs.readFileSync(photo), original, "the original is untouched");
  assert.equal(modified(photo), longAgo.getTime());
  const copy = path.join(kopie, "strand_clean.jpg");
  assert.equal(exifValue("Artist", copy), "");
  assert.notEqual(modified(copy), longAgo.getTime(), "without the first switch the time is new");
});

test("reading and cleaning a folder tell how far they have come", async () => {
  await click(app.session, "#reset");
  const folder = path.join(root, "drop-fortschritt", "Fortschritt");
  fs.mkdirSync(folder, { recursive: true });
  const count = 40;
  const first = makeJpeg(folder, "bild-00.jpg", ["-Artist=Erika Mustermann"]);
  for (let i = 1; i < count; ++i) {
    fs.copyFileSync(first, path.join(folder, `bild-${String(i).padStart(2, "0")}.jpg`));
  }
  // Every text the progress line of the empty list and the summary line
  // show, in order, however briefly.
  await app.session.execute(`
    window.shownTexts = [];
    const note = (id) => {
      const element = document.getElementById(id);
      const text = element.classList.contains("hidden") ? null : element.textContent;
      if (text && window.shownTexts.at(-1) !== text) window.shownTexts.push(text);
    };
    for (const id of ["progress", "summary"]) {
      new MutationObserver(() => note(id)).observe(document.getElementById(id),
        { childList: true, characterData: true, subtree: true, attributes: true });
    }`);

  await dropOnBlanko(app, `${path.dirname(folder)}/`);
  await waitForView(app.session, (v) => v.listed.length === count, "the cards");
  await click(app.session, "#clean");
  await waitForView(app.session, (v) => v.summary === `Fertig: ${count} von ${count} bereinigt`,
    "the results");

  const shown = await app.session.execute("return window.shownTexts");
  const counted = (verb) => shown.flatMap((text) => {
    const match = new RegExp(`^${verb} (\\d+) von (\\d+) …$`).exec(text);
    return match ? [[Number(match[1]), Number(match[2])]] : [];
  });
  for (const verb of ["Lese", "Bereinige"]) {
    const counts = counted(verb);
    assert.ok(counts.length > 0, `${verb}: ${JSON.stringify(shown)}`);
    assert.ok(counts.every(([done, total], i) => total === count &&
      (i === 0 || done >= counts[i - 1][0])), `${verb}: ${JSON.stringify(counts)}`);
    assert.equal(counts.at(-1)[0], count, `${verb} ends with all files`);
  }
  assert.ok(shown.indexOf("Lese …") < shown.findIndex((text) => text.startsWith("Lese 0")),
    `the read shows at once: ${JSON.stringify(shown)}`);
  assert.equal(shown.at(-1), `Fertig: ${count} von ${count} bereinigt`);
});
